// Scaling by powers of ten and the normalization that formatting starts from.
#include "support/text/decimal_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/dialogue/dialogue_frame.h"
#include "support/platform/platform.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/startup/program_frame.h"
#include "support/text/power_of_ten.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/extended_print.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/real_text_cases.h"

namespace tenreals {
namespace {

using namespace real_text_cases;

using DecimalScalingTest = testing::DefaultFloatUnitTest;

// --- scaling ---

// Each entry's wide reciprocal is ceil(2^191 / significand): its product with the significand,
// three words, lies in [2^191, 2^191 + significand). 10^0 has none.
TEST(DecimalScalingTableTest, TheWideReciprocalsAreTheEntriesReciprocalsRoundedUp) {
  // The significand of 10^0 is 2^63, so its reciprocal would be 2^191 / 2^63 = 2^128, one bit more
  // than two words hold. The entry stays zero, and the loop starts at 1.
  EXPECT_EQ(decimal_scaling::PowerOfTenWideReciprocals[0], WideInteger{});
  for (int index = 1; index < kPowerOfTenTableSize; ++index) {
    SCOPED_TRACE(index);
    const std::uint64_t significand = PowerOfTenTable[index].significand;
    const WideInteger wide = decimal_scaling::PowerOfTenWideReciprocals[index];
    // Long multiplication by words: the high half of the low product carries into the middle one,
    // so the full product reads middle.high, middle.low, low.low from the top. 2^191 is 2^63 in
    // the top word with zeros below it, and the excess from rounding up is left in low.low.
    const WideInteger low = MultiplyWords(wide.low, significand);
    const WideInteger middle = MultiplyWords(wide.high, significand) + WideFromWord(low.high);
    EXPECT_EQ(middle.high, 1ULL << 63);
    EXPECT_EQ(middle.low, 0U);
    EXPECT_LT(low.low, significand);
  }
}

TEST_F(DecimalScalingTest, ScaleByPowerOfTenSaturatesAndKeepsZeroExponent) {
  FloatEnv env;
  const Extended one = Ext(16383, kOne);
  const Extended weird = Ext(1, 0x8000000000000001ULL);
  EXPECT_EQ(ScaleByPowerOfTen(weird, 0, env), weird);
  // Saturation goes by the exponent alone: even zero becomes infinity at 5120.
  EXPECT_EQ(ScaleByPowerOfTen(kExtendedPositiveZero, 5120, env), kExtendedPositiveInfinity);
  EXPECT_EQ(ScaleByPowerOfTen(one, std::numeric_limits<std::int32_t>::max(), env),
            kExtendedPositiveInfinity);
  EXPECT_EQ(ScaleByPowerOfTen(one, -5120, env), kExtendedPositiveZero);
  // The least 32-bit integer has no positive counterpart, so the limit has to be applied before
  // the exponent is negated.
  EXPECT_EQ(ScaleByPowerOfTen(one, std::numeric_limits<std::int32_t>::min(), env),
            kExtendedPositiveZero);
  // Saturated results raise no flag at all, unlike an overflow met in the multiplications.
  EXPECT_EQ(env.status, 0);
  // One short of saturation, the factors do the work.
  ScaleByPowerOfTen(one, 5119, env);
  // 5119 = 31 + 32*15 + 512*9, and 10^5119 is far above the largest extended value, about
  // 1.19e4932. Only the flag is checked, not the value returned.
  EXPECT_NE(env.status & kFloatOverflow, 0);
}

TEST_F(DecimalScalingTest, ScaleByPowerOfTenTakesTheFactorsInOrder) {
  FloatEnv env;
  const Extended one = Ext(16383, kOne);
  // 10^n for n < 32 is the low entry itself; for multiples of 32 or 512 the low factor is 10^0.
  for (int n = 0; n < 32; ++n) EXPECT_EQ(ScaleByPowerOfTen(one, n, env), PowerOfTenLow(n));
  EXPECT_EQ(ScaleByPowerOfTen(one, 480, env), PowerOfTenMiddle(15));
  EXPECT_EQ(ScaleByPowerOfTen(one, 4608, env), PowerOfTenHigh(9));
  // 4932 = 4 + 32*10 + 512*9: low, middle, high, each product rounded.
  EXPECT_EQ(ScaleByPowerOfTen(one, 4932, env), Ext(32766, 0xD72CB2A95C7EF6CDULL));
  // Dividing: 1e-300 is 1 / 10^12 / 10^288.
  EXPECT_EQ(ScaleByPowerOfTen(one, -300, env), Ext(15386, 0xAB70FE17C79AC6CBULL));
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

TEST_F(DecimalScalingTest, ScaleByPowerOfTenUnderflowsQuietly) {
  FloatEnv env;
  const Extended one = Ext(16383, kOne);
  // 10^-4940 lies between the smallest denormal, about 3.6e-4951, and the smallest normal value,
  // about 3.4e-4932.
  const Extended tiny = ScaleByPowerOfTen(one, -4940, env);
  EXPECT_EQ(BiasedExponent(tiny), 0);  // a denormal
  EXPECT_NE(tiny.significand, 0U);
  // -5000 is still inside the limit of 5120, so this zero comes from dividing by the factors and
  // not from saturation.
  EXPECT_EQ(ScaleByPowerOfTen(one, -5000, env), kExtendedPositiveZero);
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

// --- normalizing ---

TEST_F(DecimalScalingTest, NormalizeDecimalBringsValuesIntoOneToSixteen) {
  struct Case {
    double value;
    std::int32_t k;
  };
  // The value is x * 10^k. As [1, 16) is wider than a decade, two k can fit: 1e300 is expected as
  // 10 with k 299, though 1 with k 300 would also be in range. For 1.7976931348623157e308, k 307
  // would leave about 17.98, so it must be 308.
  const Case cases[] = {
      {1.0, 0},      {12.5, 0},    {15.99, 0},     {16.0, 1},        {123456.789, 4},
      {0.5, -1},     {1e300, 299}, {1e-300, -301}, {4.9e-324, -324}, {1.7976931348623157e308, 308},
      {1.33e36, 36}, {1e35, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FloatEnv env;
    const NormalizedDecimal normalized = NormalizeDecimal(FromDouble(c.value), env);
    EXPECT_EQ(normalized.k, c.k);
    // A binary exponent from 0 to 3 means 1 <= x < 16.
    const std::int32_t e = BiasedExponent(normalized.x) - kExtendedExponentBias;
    EXPECT_GE(e, 0);
    EXPECT_LE(e, 3);
  }
  FloatEnv env;
  const NormalizedDecimal zero = NormalizeDecimal(kExtendedPositiveZero, env);
  EXPECT_EQ(zero.k, 0);
  EXPECT_EQ(zero.x, kExtendedPositiveZero);
  // 12.5 stays as it is.
  EXPECT_EQ(NormalizeDecimal(FromDouble(12.5), env).x, FromDouble(12.5));
  // The smallest denormal and the largest finite extended value.
  const NormalizedDecimal smallest = NormalizeDecimal(Ext(0, 1), env);
  // 2^-16445 is about 3.6e-4951. The scale 10^4951 is itself beyond the extended range, so it
  // cannot be applied as one factor.
  EXPECT_EQ(smallest.k, -4951);
  const NormalizedDecimal largest = NormalizeDecimal(Ext(32766, ~0ULL), env);
  // About 1.19e4932, which k 4931 brings to 11.9.
  EXPECT_EQ(largest.k, 4931);
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

// --- the short forms against the steps one by one ---

TEST_F(DecimalScalingTest, ScaleByPowerOfTenGivesTheFactorsProductsAcrossTheRange) {
  Random random;
  for (int round = 0; round < 100000; ++round) {
    // Exponents across the range, many of them next to its ends.
    const unsigned where = random.Below(4);
    // A quarter of the rounds take the lowest 80 exponents, a quarter the highest 80, the rest any
    // from 1 to 32766. Zero, denormals, infinities and NaNs are never drawn as input.
    const std::uint16_t biased = static_cast<std::uint16_t>(where == 0   ? 1 + random.Below(80)
                                                            : where == 1 ? 32766 - random.Below(80)
                                                                         : 1 + random.Below(32766));
    const Extended x = Ext(biased, random.Next() | kExtendedIntegerBit);
    // Half the exponents are small, -25 to 25; the others run from -5120 to 5120, both saturating
    // ends included.
    const auto n = random.Below(2) != 0 ? static_cast<std::int32_t>(random.Below(51)) - 25
                                        : static_cast<std::int32_t>(random.Below(10241)) - 5120;
    SCOPED_TRACE(::testing::Message() << x << " n=" << n);
    // With everything masked, overflow and underflow give a value to compare. Both environments
    // start clear in each round, so the whole status must match, inexact results included.
    FloatEnv steps{kAllMasked, 0};
    FloatEnv env{kAllMasked, 0};
    ASSERT_EQ(ScaleByPowerOfTen(x, n, env), ScaleStepByStep(x, n, steps));
    ASSERT_EQ(env.status, steps.status);
  }
}

}  // namespace
}  // namespace tenreals
