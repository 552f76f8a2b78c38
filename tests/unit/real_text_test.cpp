// Real numbers as text: what each typed text converts to, and the exact characters written.
#include "support/text/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/startup/program_frame.h"
#include "support/text/power_of_ten.h"
#include "support/x87/double_transfer.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/extended_print.h"
#include "tests/testlib/fake_platform.h"

// Every allocation of the test program is counted, so that a test can show that the
// conversions make none.
namespace {
std::size_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace tenreals {
namespace {

using testing::ReadStep;
using testing::RunFrame;
using testing::ScopedFakePlatform;

constexpr std::uint16_t kAllMasked = kDefaultFloatControlWord | kFloatAllExceptions;
constexpr std::uint16_t kTrappingFlags = kFloatInvalid | kFloatZeroDivide | kFloatOverflow;

using RealTextTest = testing::DefaultFloatUnitTest;

Extended FromDouble(double value) {
  FloatEnv env;
  return ExtendedFromDouble(value, env);
}

// What a dialogue does with a number: stores the value read as a double and widens it back.
Extended StoredAsDouble(Extended value) {
  FloatEnv env;
  const double stored = ExtendedToDouble(value, env);
  return ExtendedFromDouble(stored, env);
}

// x < 10 for a finite, non-negative x.
bool IsBelowTenForTest(Extended x) {
  FloatEnv env;
  return Compare(x, ExtendedFromInt(10), env) == Ordering::kLess;
}

std::string Text(const RealText& text) {
  return std::string(text.view());
}

std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

// --- typed on a line, printed by a dialogue at width 5 with 2 decimals ---

struct TypedCase {
  const char* typed;
  const char* printed;  // including the blanks before it
};

TEST_F(RealTextTest, TypedNumbersPrintAsTheDialoguesShowThem) {
  const TypedCase cases[] = {
      {"0", " 0.00"},
      {"1", " 1.00"},
      {"-1", "-1.00"},
      {"0.005", " 0.01"},  // a tie on the digit string rounds up
      {"0.015", " 0.02"},  // the double is below 0.015, its digit string is not
      {"2.675", " 2.67"},
      {"1.005", " 1.00"},
      {"0.995", " 1.00"},
      {"0.125", " 0.13"},  // an exact tie rounds up, not to even
      {"-0.005", "-0.01"},
      {"12.5", "12.50"},
      {"-12.345", "-12.35"},
      {"9.999", "10.00"},
      {"99.995", "100.00"},
      {"123456.789", "123456.79"},
      {"-0.001", "-0.00"},
      {"-0", "-0.00"},
      {"1e-300", " 0.00"},
      {"4.9e-324", " 0.00"},
      {"1e17", "100000000000000000.00"},
      {"1e18", "1000000000000000000.00"},
      {"1e19", "10000000000000000000.00"},
      {"12345678901234567890", "12345678901234567170.00"},
      {"1e35", "99999999999999996900000000000000000.00"},
      {"1.3e36", "1300000000000000070000000000000000000.00"},
      {"1.33e36", " 1.3E+0036"},
      {"1.06e37", " 1.0E+0037"},  // normalized 10.6: the digits shown are cut
      {"1e300", " 1.0E+0300"},
      {"1.7976931348623157e308", " 1.8E+0308"},
      {"1e5120", " +Inf"},
      {"-1e5120", " -Inf"},
      {"0e5120", " +Inf"},
      {"-1e-5120", "-0.00"},
      {".", " 0.00"},
      {"e5", " 0.00"},
      {"-.", "-0.00"},
      {"+7", " 7.00"},
      {"   3.25", " 3.25"},
      {"1e99999999999999999999999", " +Inf"},
      {"5e-99999999999999999999999", " 0.00"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const RealParse parsed = ParseReal(c.typed);
    ASSERT_EQ(parsed.error_position, 0);
    EXPECT_EQ(Text(FormatReal(StoredAsDouble(parsed.value), 5, 2)), c.printed);
    EXPECT_EQ(FloatUnit().status & kTrappingFlags, 0);
  }
}

TEST_F(RealTextTest, SixtyFourDigitsPrintInTheExponentForm) {
  std::string digits;
  for (int i = 0; i < 64; ++i) digits += static_cast<char>('0' + (i + 1) % 10);
  const RealParse parsed = ParseReal(digits);
  ASSERT_EQ(parsed.error_position, 0);
  EXPECT_EQ(Text(FormatReal(StoredAsDouble(parsed.value), 5, 2)), " 1.2E+0063");
}

// --- the values texts convert to ---

struct ValueCase {
  const char* text;
  Extended value;
  std::int32_t error_position;
};

constexpr Extended Ext(std::uint16_t biased_exponent, std::uint64_t significand,
                       bool negative = false) {
  return MakeExtended(negative, biased_exponent, significand);
}

// ParseReal gives the case's value bit for bit and its error position.
void ExpectParses(const ValueCase& c) {
  SCOPED_TRACE(c.text);
  const RealParse parsed = ParseReal(c.text);
  EXPECT_EQ(parsed.error_position, c.error_position);
  EXPECT_EQ(parsed.value, c.value);
}

constexpr std::uint64_t kOne = 1ULL << 63;

TEST_F(RealTextTest, ParseRealGivesValueAndErrorPosition) {
  const ValueCase cases[] = {
      {"12", Ext(16386, 0xC000000000000000ULL), 0},
      {"-0.5", Ext(16382, kOne, true), 0},
      {"+1.5E+3", Ext(16393, 0xBB80000000000000ULL), 0},
      {"5.", Ext(16385, 0xA000000000000000ULL), 0},
      {".", kExtendedPositiveZero, 0},
      {"e5", kExtendedPositiveZero, 0},
      {"-E2", Ext(0, 0, true), 0},
      {"   7", Ext(16385, 0xE000000000000000ULL), 0},
      {"", kExtendedPositiveZero, 1},
      {"+", kExtendedPositiveZero, 2},
      {"E", kExtendedPositiveZero, 2},
      {"1x", Ext(16383, kOne), 2},
      {"1,5", Ext(16383, kOne), 2},
      {"0x10", kExtendedPositiveZero, 2},
      {"--1", kExtendedPositiveZero, 2},
      {"-12x", Ext(16386, 0xC000000000000000ULL), 4},
      {"12.5x", Ext(16389, 0xFA00000000000000ULL), 5},
      {"1e", Ext(16383, kOne), 3},
      {"1e+", Ext(16383, kOne), 4},
      {"1.5.3", Ext(16386, 0xF000000000000000ULL), 4},
      {"1e5.5", Ext(16383, kOne), 4},
      // More of the same rules.
      {"   ", kExtendedPositiveZero, 4},
      {"-", kExtendedPositiveZero, 2},
      {"- 1", kExtendedPositiveZero, 2},  // a space after the sign
      {"\t1", kExtendedPositiveZero, 1},  // only spaces are skipped
      {"1 ", Ext(16383, kOne), 2},
      {"1e-", Ext(16383, kOne), 4},
      {"1ex", Ext(16383, kOne), 3},
      {"1e5x", Ext(16383, kOne), 4},
      {"1e+-5", Ext(16383, kOne), 4},
      {"1E5e", Ext(16383, kOne), 4},
      {"inf", kExtendedPositiveZero, 1},
      {"NaN", kExtendedPositiveZero, 1},
      {"2\xC3", Ext(16384, kOne), 2},  // codes above 127 are never part of a number
      {"-1.e2", Ext(16389, 0xC800000000000000ULL, true), 0},
      {"00012", Ext(16386, 0xC000000000000000ULL), 0},
      {"1E-0", Ext(16383, kOne), 0},
  };
  for (const ValueCase& c : cases) ExpectParses(c);
}

// Values that take rounded steps: each accumulation step and each table factor rounds on its
// own, so the results differ in places from the correctly rounded value of the text.
TEST_F(RealTextTest, ParseRealRoundsEveryStep) {
  const ValueCase cases[] = {
      {"0.1", Ext(16379, 0xCCCCCCCCCCCCCCCDULL), 0},
      {"0.7", Ext(16382, 0xB333333333333333ULL), 0},
      {"123456.789", Ext(16399, 0xF12064FDF3B645A2ULL), 0},
      {"1e300", Ext(17379, 0xBF21E44003ACDD2CULL), 0},
      {"1e-300", Ext(15386, 0xAB70FE17C79AC6CBULL), 0},
      {"4.9e-324", Ext(15308, 0xFDE4B4FB194FCED9ULL), 0},
      {"1.7976931348623157e308", Ext(17406, 0xFFFFFFFFFFFFF7ACULL), 0},
      {"1e4932", Ext(32766, 0xD72CB2A95C7EF6CDULL), 0},
      // 20 digits still fit in 64 bits exactly.
      {"12345678901234567890", Ext(16446, 0xAB54A98CEB1F0AD2ULL), 0},
      // The 21st digit: x10 is a tie that goes to even, then +1 rounds back down; the correctly
      // rounded value would end in ...87.
      {"123456789012345678901", Ext(16449, 0xD629D3F025E6CD86ULL), 0},
      {"-123456789012345678901", Ext(16449, 0xD629D3F025E6CD86ULL, true), 0},
  };
  for (const ValueCase& c : cases) ExpectParses(c);
}

// Under a reduced precision every accumulation step rounds to 53 or 24 bits, so the digits are
// only exact while the integer gathered so far fits that precision. Each case is checked in
// both forms and against the steps themselves, x10 and + digit from zero.
TEST_F(RealTextTest, ParseRealRoundsTheDigitsAtThePrecisionInForce) {
  constexpr std::uint16_t kMasked53 = 0x127F;    // 53 bits, nearest, all masked
  constexpr std::uint16_t kMasked53Up = 0x1A7F;  // 53 bits, toward plus infinity
  constexpr std::uint16_t kMasked24 = 0x107F;    // 24 bits, nearest
  constexpr std::uint16_t P = kFloatPrecision;
  struct Case {
    std::uint16_t control;
    const char* text;
    Extended value;
    std::uint16_t flags;
  };
  const Case cases[] = {
      // 2^53 is still exact; 2^53 + 1 is a tie that goes to the even 2^53, 2^53 + 3 one that
      // goes to the even 2^53 + 4; upward, 2^53 + 1 becomes 2^53 + 2.
      {kMasked53, "9007199254740992", Ext(16436, kOne), 0},
      {kMasked53, "9007199254740993", Ext(16436, kOne), P},
      {kMasked53, "9007199254740995", Ext(16436, 0x8000000000001000ULL), P},
      {kMasked53Up, "9007199254740993", Ext(16436, 0x8000000000000800ULL), P},
      {kMasked53, "123456789012345678", Ext(16439, 0xDB4DA5D31879B000ULL), P},
      {kMasked53, "12345678901234567890", Ext(16446, 0xAB54A98CEB1F1000ULL), P},
      // The same at 24 bits, from 2^24 on; fraction digits are digits like any other.
      {kMasked24, "16777216", Ext(16407, kOne), 0},
      {kMasked24, "16777217", Ext(16407, kOne), P},
      {kMasked24, "1677721.7e1", Ext(16407, kOne), P},
      {kMasked24, "123456789012345678", Ext(16439, 0xDB4DA80000000000ULL), P},
      {kMasked24, "12345678901234567890", Ext(16446, 0xAB54AB0000000000ULL), P},
      // At 64 bits these 20 digits are exact.
      {kAllMasked, "12345678901234567890", Ext(16446, 0xAB54A98CEB1F0AD2ULL), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.control);
    FloatEnv env{c.control, 0};
    const RealParse plain = ParseReal(c.text, env);
    EXPECT_EQ(plain.error_position, 0);
    EXPECT_EQ(plain.value, c.value);
    EXPECT_EQ(env.status, c.flags);

    FloatControlWord = c.control;
    ResetFloatUnit();
    const RealParse checked = ParseReal(c.text);
    EXPECT_EQ(checked.error_position, 0);
    EXPECT_EQ(checked.value, c.value);
    EXPECT_EQ(FloatUnit().status, c.flags);

    FloatEnv steps{c.control, 0};
    Extended accumulator = kExtendedPositiveZero;
    for (const char* p = c.text; *p != '\0' && *p != 'e'; ++p) {
      if (*p == '.') continue;
      accumulator = Multiply(accumulator, ExtendedFromInt(10), steps);
      accumulator = Add(accumulator, ExtendedFromInt(*p - '0'), steps);
    }
    EXPECT_EQ(accumulator, c.value);
    EXPECT_EQ(steps.status, c.flags);
  }
}

TEST_F(RealTextTest, ParseRealCountsAllDigitsAndTheWholeExponent) {
  struct Case {
    std::string text;
    Extended value;
  };
  const std::string zeros(300, '0');
  const Case cases[] = {
      // Leading zeros of the fraction move the decimal point however many there are.
      {"0." + zeros + "1e301", Ext(16383, kOne)},
      // Trailing zeros of the integer part are digits too: 10^27 is gathered exactly...
      {"1" + std::string(27, '0') + "e-27", Ext(16383, kOne)},
      // ...while 10^300 gathered digit by digit has rounded on the way.
      {"1" + zeros + "e-300", Ext(16383, kOne | 2)},
      // A long exponent is still counted by its value.
      {"1e" + std::string(40, '0') + "2", Ext(16389, 0xC800000000000000ULL)},
      {"1e" + std::string(40, '9'), kExtendedPositiveInfinity},
      {"-1e" + std::string(40, '9'), Negate(kExtendedPositiveInfinity)},
      {"5e-" + std::string(40, '9'), kExtendedPositiveZero},
      {"-5e-" + std::string(40, '9'), Ext(0, 0, true)},
      {"1" + zeros + "e-" + std::string(30, '9'), kExtendedPositiveZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const RealParse parsed = ParseReal(c.text);
    EXPECT_EQ(parsed.error_position, 0);
    EXPECT_EQ(parsed.value, c.value);
  }
}

TEST_F(RealTextTest, ParseRealOverflowRaisesTheOverflowFlag) {
  struct Case {
    const char* text;
    bool overflows;
  };
  const Case cases[] = {
      {"1e5000", true},  {"1.2e4932", true}, {"-1e5119", true},  {"1e4932", false},
      {"0e5000", false}, {"1e5120", false},  {"1e-5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FloatEnv env;  // the programs' control word: overflow unmasked
    const RealParse parsed = ParseReal(c.text, env);
    EXPECT_EQ(parsed.error_position, 0);
    EXPECT_EQ((env.status & kFloatOverflow) != 0, c.overflows);
    EXPECT_EQ(env.status & (kFloatInvalid | kFloatZeroDivide), 0);
  }
  // With the overflow masked, the product becomes infinity.
  FloatEnv masked{kAllMasked, 0};
  EXPECT_EQ(ParseReal("1e5000", masked).value, kExtendedPositiveInfinity);
  EXPECT_EQ(ParseReal("-1e5000", masked).value, Negate(kExtendedPositiveInfinity));
}

TEST_F(RealTextTest, ParseRealUnderAllConditionsUnmaskedRaisesInexactOnTenths) {
  // Under a control word that leaves everything unmasked, reading 0.1 meets an inexact
  // quotient, which the programs would take as a trap; 1.5 is exact.
  FloatEnv strict{static_cast<std::uint16_t>(kDefaultFloatControlWord & ~kFloatAllExceptions), 0};
  ParseReal("0.1", strict);
  EXPECT_NE(strict.status & kFloatPrecision, 0);
  FloatEnv exact{static_cast<std::uint16_t>(kDefaultFloatControlWord & ~kFloatAllExceptions), 0};
  ParseReal("1.5", exact);
  ParseReal("123456789", exact);
  EXPECT_EQ(exact.status, 0);
}

TEST_F(RealTextTest, CheckedAndEnvironmentFormsAgree) {
  const char* texts[] = {"0.1", "123456.789", "1e-4940", "9.999", "1e300", "-2.5e-7"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ResetFloatUnit();
    FloatEnv env;
    const RealParse checked = ParseReal(text);
    const RealParse plain = ParseReal(text, env);
    EXPECT_EQ(checked.value, plain.value);
    EXPECT_EQ(FloatUnit().status, env.status);
    for (std::int32_t decimals : {-1, 2, 20}) {
      ResetFloatUnit();
      FloatEnv format_env;
      EXPECT_EQ(Text(FormatReal(plain.value, 12, decimals)),
                Text(FormatReal(plain.value, 12, decimals, format_env)));
      EXPECT_EQ(FloatUnit().status, format_env.status);
    }
  }
}

// --- scaling ---

TEST_F(RealTextTest, ScaleByPowerOfTenSaturatesAndKeepsZeroExponent) {
  FloatEnv env;
  const Extended one = Ext(16383, kOne);
  const Extended weird = Ext(1, 0x8000000000000001ULL);
  EXPECT_EQ(ScaleByPowerOfTen(weird, 0, env), weird);
  EXPECT_EQ(ScaleByPowerOfTen(kExtendedPositiveZero, 5120, env), kExtendedPositiveInfinity);
  EXPECT_EQ(ScaleByPowerOfTen(one, std::numeric_limits<std::int32_t>::max(), env),
            kExtendedPositiveInfinity);
  EXPECT_EQ(ScaleByPowerOfTen(one, -5120, env), kExtendedPositiveZero);
  EXPECT_EQ(ScaleByPowerOfTen(one, std::numeric_limits<std::int32_t>::min(), env),
            kExtendedPositiveZero);
  EXPECT_EQ(env.status, 0);
  // One short of saturation, the factors do the work.
  ScaleByPowerOfTen(one, 5119, env);
  EXPECT_NE(env.status & kFloatOverflow, 0);
}

TEST_F(RealTextTest, ScaleByPowerOfTenTakesTheFactorsInOrder) {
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

TEST_F(RealTextTest, ScaleByPowerOfTenUnderflowsQuietly) {
  FloatEnv env;
  const Extended one = Ext(16383, kOne);
  const Extended tiny = ScaleByPowerOfTen(one, -4940, env);
  EXPECT_EQ(BiasedExponent(tiny), 0);  // a denormal
  EXPECT_NE(tiny.significand, 0U);
  EXPECT_EQ(ScaleByPowerOfTen(one, -5000, env), kExtendedPositiveZero);
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

// --- normalizing ---

TEST_F(RealTextTest, NormalizeDecimalBringsValuesIntoOneToSixteen) {
  struct Case {
    double value;
    std::int32_t k;
  };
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
  EXPECT_EQ(smallest.k, -4951);
  const NormalizedDecimal largest = NormalizeDecimal(Ext(32766, ~0ULL), env);
  EXPECT_EQ(largest.k, 4931);
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

// --- digit strings ---

TEST_F(RealTextTest, MakeDigitStringRoundsHalfUpOnTheEighteenDigits) {
  struct Case {
    double value;
    std::int32_t n;
    const char* digits;
  };
  const Case cases[] = {
      {1.25, 2, "013"},
      {1.25, 1, "01"},
      {0.125, 3, "0013"},  // exact tie: up
      {9.999, 3, "1000"},  // carry into the lead character
      {9.96, 1, "10"},
      {12.5, 1, "13"},
      {12.5, 2, "125"},
      {0.0, 3, "0000"},
      {0.1, 20, "001000000000000000100"},
      {0.1, 18, "0010000000000000001"},
      {0.1, 17, "001000000000000000"},
      {15.999999999999998, 17, "159999999999999982"},
      {2.675, 3, "0267"},  // 2.67499999999999982: the digit after is 4
      {0.995, 3, "0100"},  // the double is below 0.995; 10^17 times it rounds to ...500
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " n=" << c.n);
    FloatEnv env;
    const DigitString digits = MakeDigitString(FromDouble(c.value), c.n, env);
    EXPECT_EQ(digits.view(), c.digits);
  }
}

TEST_F(RealTextTest, MakeDigitStringLengthFollowsTheRequest) {
  FloatEnv env;
  const Extended pi = FromDouble(3.141592653589793);
  for (std::int32_t n : {1, 2, 17, 18, 19, 100, 252}) {
    const DigitString digits = MakeDigitString(pi, n, env);
    EXPECT_EQ(digits.length, static_cast<std::uint32_t>(n + 1));
    EXPECT_EQ(digits.view().substr(0, 4), n >= 3 ? "0314" : std::string("0314").substr(0, n + 1));
    if (n > 18) {
      EXPECT_EQ(digits.view().substr(19), std::string(static_cast<std::size_t>(n - 18), '0'));
    }
  }
  EXPECT_EQ(MakeDigitString(pi, 0, env).length, 2U);
  EXPECT_EQ(MakeDigitString(pi, -7, env).length, 2U);
  EXPECT_EQ(MakeDigitString(pi, 100000, env).length, kDigitStringCapacity);
}

// --- formatting with other arguments ---

struct FormatCase {
  double value;
  std::int32_t width;
  std::int32_t decimals;
  std::string text;  // including the blanks before it
};

TEST_F(RealTextTest, FormatRealHonoursWidthAndDecimals) {
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {0.5, 0, 0, "1"},
      {2.5, 0, 0, "3"},
      {12.5, 0, 0, "13"},
      {-1, 0, 0, "-1"},
      {1, 8, 3, "   1.000"},
      {123.456, 0, 1, "123.5"},
      {-123.456, 10, 1, "    -123.5"},
      {0.1, 0, 20, "0.10000000000000001000"},
      {1, 0, 300, "1." + std::string(216, '0')},
      {1, 10, -1, " 1.0E+0000"},
      {1, 12, -1, " 1.000E+0000"},
      {1, 30, -1, Blanks(4) + " 1.00000000000000000E+0000"},
      {-1, 10, -1, "-1.0E+0000"},
      {0, 10, -1, " 0.0E+0000"},
      {1.25, 10, -1, " 1.3E+0000"},
      {12.5, 10, -1, " 1.2E+0001"},
      {1.06, 10, -1, " 1.1E+0000"},
      {10.6, 10, -1, " 1.0E+0001"},
      {9.96, 10, -1, " 1.0E+0001"},
      {1e-300, 12, -1, " 1.000E-0300"},
      {inf, 8, 2, "    +Inf"},
      {inf, 3, -1, "+Inf"},
      {-inf, 5, 0, " -Inf"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 2, "  Nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 0, 2, "Nan"},
      // Widths.
      {1, 300, 2, Blanks(251) + "1.00"},
      {1, -5, 2, "1.00"},
      {-1.5, 4, 1, "-1.5"},
      {1, 300, -1, Blanks(229) + " 1.00000000000000000E+0000"},  // width taken as 255
      {-2.5, -3, -1, "-2.5E+0000"},
      {1, std::numeric_limits<std::int32_t>::min(), -1, " 1.0E+0000"},
      {1, std::numeric_limits<std::int32_t>::min(), 2, "1.00"},
      {1, std::numeric_limits<std::int32_t>::max(), -1, Blanks(229) + " 1.00000000000000000E+0000"},
      {-2, 5, std::numeric_limits<std::int32_t>::max(), "-2." + std::string(216, '0')},
      {-2, 5, std::numeric_limits<std::int32_t>::min(), "-2.0E+0000"},
      // Exponent-form digits and exponents.
      {123456.789, 26, -1, " 1.23456789000000004E+0005"},
      {125000, 26, -1, " 1.25000000000000000E+0005"},
      {-0.0, 10, -1, "-0.0E+0000"},
      {-0.0, 0, 2, "-0.00"},
      {0.001, 10, -1, " 1.0E-0003"},
      {9.999, 9, -1, " 1.0E+0001"},
      // Fixed form from 10 on and at the 2^120 bound.
      {99.995, 0, 2, "100.00"},
      {1329227995784915872903807060280344576.0, 0, 0, " 1.3E+0036"},  // 2^120
      {1329227995784915725329854470603931648.0, 0, 0,                 // 2^120 - 2^67
       "1329227995784915725000000000000000000"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.value << " width=" << c.width << " decimals=" << c.decimals);
    FloatEnv env;
    EXPECT_EQ(Text(FormatReal(FromDouble(c.value), c.width, c.decimals, env)), c.text);
    EXPECT_EQ(env.status & kTrappingFlags, 0);
  }
}

TEST_F(RealTextTest, FormatRealOnExtremeExtendedValues) {
  struct Case {
    Extended value;
    std::int32_t width;
    std::int32_t decimals;
    const char* text;
  };
  const Case cases[] = {
      {Ext(32766, ~0ULL), 10, -1, " 1.1E+4932"},       // the largest: normalized 11.9, cut
      {Ext(32766, ~0ULL, true), 10, 2, "-1.1E+4932"},  // fixed form asked, too large for it
      {Ext(0, 1), 10, -1, " 3.6E-4951"},               // the smallest denormal
      {Ext(0, 1), 5, 2, " 0.00"},
      {Ext(1, kOne), 12, -1, " 3.362E-4932"},              // the smallest normal
      {Ext(0x7FFF, 0), 5, 2, "  Nan"},                     // pseudo-infinity
      {Ext(0x7FFF, kOne | 1), 5, 2, "  Nan"},              // signalling NaN
      {Ext(16383, 0x4000000000000000ULL), 5, 2, "  Nan"},  // unnormal: no number in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FloatEnv env;
    EXPECT_EQ(Text(FormatReal(c.value, c.width, c.decimals, env)), c.text);
    EXPECT_EQ(env.status & kTrappingFlags, 0);
  }
}

TEST_F(RealTextTest, FormatRealLongestTextFitsItsBuffer) {
  // Just below 2^120 with 216 decimals: sign, 37 integer digits, ".", 216 decimals.
  const Extended largest_fixed = Ext(16383 + 119, ~0ULL, true);
  FloatEnv env;
  const RealText text = FormatReal(largest_fixed, 0, 1000, env);
  ASSERT_EQ(text.length, kRealTextCapacity);
  const std::string_view view = text.view();
  EXPECT_EQ(view.substr(0, 5), "-1329");
  EXPECT_EQ(view[38], '.');
  EXPECT_EQ(view.substr(39), std::string(216, '0'));
  EXPECT_EQ(env.status & kTrappingFlags, 0);
}

TEST_F(RealTextTest, FormatRealNeverTrapsUnderTheProgramsControlWord) {
  // The checked form on the process's unit, over the whole range of doubles.
  const double values[] = {0.0,     1e-320, 2.2250738585072014e-308, 0.3, 7.5, 10.0, 1e20, 1.3e36,
                           1.33e36, 1e200,  1.7976931348623157e308};
  for (double value : values) {
    for (std::int32_t decimals : {-1, 0, 2, 216}) {
      ResetFloatUnit();
      const RealText text = FormatReal(FromDouble(-value), 5, decimals);
      EXPECT_GT(text.length, 0U);
      EXPECT_EQ(FloatUnit().status & kTrappingFlags, 0);
    }
  }
}

// --- reading from and writing to the console streams ---

constexpr ModuleEntry kCoreOnly[] = {{CoreStartup, CoreShutdown}, {nullptr, ProgramModuleShutdown}};
constexpr ModuleTable kCoreOnlyTable{kCoreOnly, 2};

TEST_F(RealTextTest, ReadRealTakesTokensAcrossBlanksAndLineEnds) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{"  3.5\r\n\t-2"}, ReadStep{"5 7"}, ReadStep{"\n\n \x01 1e1\r\n"}};
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(3.5));
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(-25));  // a token split between two reads
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(7));
  EXPECT_EQ(TakeChar(ConsoleInput), '\n');  // the ending blank was put back
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(10));
  EXPECT_EQ(PendingIoError, 0);
  // At the end of input: +0, and again, without an error.
  for (int i = 0; i < 3; ++i) {
    const Extended value = ReadReal(ConsoleInput);
    EXPECT_EQ(value, kExtendedPositiveZero);
    EXPECT_EQ(PendingIoError, 0);
  }
}

TEST_F(RealTextTest, ReadRealEndsATokenAtTheEndOfInput) {
  struct Case {
    std::string input;
    double value;
  };
  const Case cases[] = {{"12", 12},
                        {"-4\x1A"
                         "5",
                         -4},
                        {"  ", 0},
                        {"\x1A"
                         "9",
                         0},
                        {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    PendingIoError = 2;  // an earlier error stays as it was
    EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(c.value));
    EXPECT_EQ(PendingIoError, 2);
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  }
}

TEST_F(RealTextTest, ReadRealMalformedTokenLeaves106AndStandsAfterIt) {
  struct Case {
    std::string input;
    double value;  // the accumulated mantissa
    int next;      // what the next TakeChar gives
  };
  const Case cases[] = {
      {"1x 5\r\n", 1, ' '},   {"12.5x\r\n", 125, '\r'}, {"+\t", 0, '\t'},
      {"1e", 1, kEndOfInput}, {"1.5.3\n", 15, '\n'},    {"--1 2", 0, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    PendingIoError = 2;  // replaced
    EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(c.value));
    EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
    EXPECT_EQ(TakeChar(ConsoleInput), c.next);
  }
}

TEST_F(RealTextTest, ReadRealCutsATokenAtSixtyFourCharacters) {
  std::string digits;
  for (int i = 0; i < 65; ++i) digits += static_cast<char>('0' + (i + 1) % 10);
  {
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{digits + "\r\n"}};
    const Extended value = ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(value, ParseReal(digits.substr(0, 64)).value);
    EXPECT_EQ(TakeChar(ConsoleInput), '5');  // the 65th character stays for the next read
    PutReal(ConsoleOutput, StoredAsDouble(value), 5, 2);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), " 1.2E+0063");
  }
  {
    // Exactly 64 characters followed by a blank: nothing more is taken.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{digits.substr(0, 64) + " x"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(TakeChar(ConsoleInput), ' ');
  }
  {
    // The cut happens before the fault is seen: 63 digits and "x" are malformed, the rest waits.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{std::string(63, '1') + "x9"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
    EXPECT_EQ(TakeChar(ConsoleInput), '9');
  }
  {
    // 64 valid characters, then a character that would have made the token malformed.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{std::string(64, '1') + "x"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(TakeChar(ConsoleInput), 'x');
  }
}

// However the input arrives, in reads of any size, every number reads as its token parses, the
// error code follows the token, and the stream stands where the character-by-character reading
// leaves it: the numbers read in the buffer, the ones read in the same pass as their end, and the
// ones that run into a refill all agree.
TEST_F(RealTextTest, ReadRealGivesTheTokensValuesWhereverTheReadsEnd) {
  const std::string tokens[] = {"3.5",
                                "-12.375",
                                "0.005",
                                "1234.56",
                                "-7",
                                "1.5e10",
                                "-2.25E-7",
                                "6e300",
                                "+.5",
                                "-.",
                                "1x",
                                "1e",
                                "+",
                                "12345678901234567890123",
                                "9e-4950",
                                "1e5120",
                                "e5",
                                std::string(63, '1') + "x9",
                                std::string(64, '2'),
                                std::string(70, '3'),
                                "1.5.3",
                                "0e99"};
  std::string input;
  for (std::size_t i = 0; i < std::size(tokens); ++i) {
    input += (i % 3 == 0 ? "  " : "\t") + tokens[i] + (i % 2 == 0 ? "\r\n" : " \n");
  }
  for (std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
    SCOPED_TRACE(chunk);
    ScopedFakePlatform fake;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      fake->input.reads.push_back(ReadStep{input.substr(at, chunk)});
    }
    for (const std::string& token : tokens) {
      SCOPED_TRACE(token);
      PendingIoError = 0;
      const Extended value = ReadReal(ConsoleInput);
      const std::string cut = token.substr(0, kRealTokenCapacity);
      ResetFloatUnit();
      const RealParse expected = ParseReal(cut);
      EXPECT_EQ(value, expected.value);
      EXPECT_EQ(PendingIoError, expected.error_position != 0 ? kIoErrorInvalidNumber : 0);
      // What is left of the line: a blank, or the rest of a token cut at 64 characters.
      const int next = TakeChar(ConsoleInput);
      if (token.size() > kRealTokenCapacity) {
        EXPECT_EQ(next, token[kRealTokenCapacity]);
      } else {
        EXPECT_TRUE(next == ' ' || next == '\r' || next == '\t') << next;
      }
      DiscardLine(ConsoleInput);
    }
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  }
}

TEST_F(RealTextTest, PutRealWritesTheTextWithTheWidthAsFieldWidth) {
  struct Case {
    double value;
    std::int32_t width;
    std::int32_t decimals;
    std::string written;
  };
  const Case cases[] = {
      {1, 300, 2, Blanks(296) + "1.00"},  // the stream completes what FormatReal leaves
      {1, 255, 2, Blanks(251) + "1.00"},
      {-12.345, 5, 2, "-12.35"},
      {0.5, 5, 2, " 0.50"},
      {std::numeric_limits<double>::infinity(), 5, 2, " +Inf"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 2, "  Nan"},
      {1e300, 5, 2, " 1.0E+0300"},
      {2, 262, -1, Blanks(236) + " 2.00000000000000000E+0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " width=" << c.width);
    ScopedFakePlatform fake;
    PutReal(ConsoleOutput, FromDouble(c.value), c.width, c.decimals);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), c.written);
    EXPECT_EQ(PendingIoError, 0);
  }
}

// A product beyond the extended range while reading reaches the top-level trap as the
// floating-point overflow; with the failure hooks empty that is run-time error 205.
TEST_F(RealTextTest, ReadRealDeliversTheOverflowOfItsScaling) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{"1e5000\r\n"}};
  bool returned = false;
  const int status = RunFrame(kCoreOnlyTable, [&returned] {
    ReadReal(ConsoleInput);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(status, 205);
  ASSERT_FALSE(fake->output.writes.empty());
  EXPECT_EQ(fake->output.writes[0].substr(0, 17), "Runtime error 205");
}

TEST_F(RealTextTest, ReadRealUnderAStrictControlWordTrapsOnAnInexactTenth) {
  struct Case {
    const char* input;
    int status;
  };
  const Case cases[] = {{"0.1\r\n", 207}, {"1.5\r\n", 0}, {"1e5120\r\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    const int status = RunFrame(kCoreOnlyTable, [] {
      FloatControlWord = kDefaultFloatControlWord & ~kFloatAllExceptions;
      ResetFloatUnit();
      ReadReal(ConsoleInput);
    });
    EXPECT_EQ(status, c.status);
  }
}

// --- the short forms against the steps one by one ---

// A fixed sequence of pseudo-random numbers, the same on every run.
struct Random : oracle::Entropy {
  Random() : Entropy(0x9E3779B97F4A7C15ULL) {}
};

// x * 10^n with the table factors, one operation each, as the scaling is described.
Extended ScaleStepByStep(Extended x, std::int32_t n, FloatEnv& env) {
  if (n == 0) return x;
  if (n >= kDecimalExponentLimit) return kExtendedPositiveInfinity;
  if (n <= -kDecimalExponentLimit) return kExtendedPositiveZero;
  const std::int32_t m = n < 0 ? -n : n;
  const Extended factors[3] = {PowerOfTenLow(m % 32),
                               (m / 32) % 16 != 0 ? PowerOfTenMiddle((m / 32) % 16) : Ext(0, 0),
                               m / 512 != 0 ? PowerOfTenHigh(m / 512) : Ext(0, 0)};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && IsZero(factors[i])) continue;
    x = n > 0 ? Multiply(x, factors[i], env) : Divide(x, factors[i], env);
  }
  return x;
}

// A valid number text: the digits x10 and + digit from zero, one operation each, then scaled.
Extended ParseStepByStep(const std::string& text, FloatEnv& env) {
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') ++i;
  Extended accumulator = kExtendedPositiveZero;
  std::int64_t exponent = 0;
  for (bool fraction = false; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      fraction = true;
      continue;
    }
    accumulator = Multiply(accumulator, ExtendedFromInt(10), env);
    accumulator = Add(accumulator, ExtendedFromInt(text[i] - '0'), env);
    if (fraction) --exponent;
  }
  if (i < text.size()) exponent += std::stoll(text.substr(i + 1));
  if (exponent > kDecimalExponentLimit) exponent = kDecimalExponentLimit;
  if (exponent < -kDecimalExponentLimit) exponent = -kDecimalExponentLimit;
  const Extended value = ScaleStepByStep(accumulator, static_cast<std::int32_t>(exponent), env);
  return negative ? Negate(value) : value;
}

std::string RandomNumberText(Random& random, unsigned largest_exponent) {
  std::string text;
  if (random.Below(3) == 0) text += random.Below(2) != 0 ? '-' : '+';
  // Mostly short mantissas, some of them past the exact 19 or 20 digits.
  const unsigned count = random.Below(4) == 0 ? random.Below(45) : random.Below(12);
  const unsigned point = random.Below(count + 2);
  for (unsigned i = 0; i < count; ++i) {
    if (i == point) text += '.';
    text += static_cast<char>('0' + random.Below(10));
  }
  if (random.Below(2) != 0) {
    text += random.Below(2) != 0 ? 'e' : 'E';
    const unsigned magnitude =
        random.Below(3) == 0 ? random.Below(largest_exponent + 1) : random.Below(30);
    text += random.Below(2) != 0 ? "-" : (random.Below(2) != 0 ? "+" : "");
    text += std::to_string(magnitude);
  }
  return text.size() > 64 ? text.substr(text.size() - 64) : text;
}

TEST_F(RealTextTest, ParseRealGivesTheStepsValuesAndFlagsUnderEveryControlWord) {
  const std::uint16_t all_masked_64 = kAllMasked;
  struct Case {
    std::uint16_t control;
    unsigned largest_exponent;  // the programs' control word traps an overflow: kept below it
  };
  const Case settings[] = {
      {kDefaultFloatControlWord, 4800},
      {all_masked_64, 5200},
      {static_cast<std::uint16_t>((kAllMasked & ~kPrecisionControlMask) | kPrecision53), 5200},
      {static_cast<std::uint16_t>((kAllMasked & ~kPrecisionControlMask) | kPrecision24), 5200},
      {static_cast<std::uint16_t>(kAllMasked | kRoundUp), 5200},
      {static_cast<std::uint16_t>(kAllMasked | kRoundTowardZero), 5200},
  };
  Random random;
  int compared = 0;
  for (const auto& setting : settings) {
    for (int round = 0; round < 20000; ++round) {
      std::string text = RandomNumberText(random, setting.largest_exponent);
      if (text.find_first_of("0123456789") == std::string::npos) continue;
      SCOPED_TRACE(text);
      SCOPED_TRACE(setting.control);
      FloatEnv steps{setting.control, 0};
      const Extended expected = ParseStepByStep(text, steps);

      FloatEnv env{setting.control, 0};
      const RealParse plain = ParseReal(text, env);
      ASSERT_EQ(plain.error_position, 0);
      ASSERT_EQ(plain.value, expected);
      ASSERT_EQ(env.status, steps.status);

      FloatControlWord = setting.control;
      ResetFloatUnit();
      ASSERT_EQ(ParseReal(text).value, expected);
      ASSERT_EQ(FloatUnit().status, steps.status);
      ResetFloatUnit();
      ASSERT_EQ(ParseRealStepwise(text).value, expected);
      ASSERT_EQ(FloatUnit().status, steps.status);
      ++compared;
    }
  }
  EXPECT_GT(compared, 100000);
}

TEST_F(RealTextTest, ScaleByPowerOfTenGivesTheFactorsProductsAcrossTheRange) {
  Random random;
  for (int round = 0; round < 100000; ++round) {
    // Exponents across the range, many of them next to its ends.
    const unsigned where = random.Below(4);
    const std::uint16_t biased = static_cast<std::uint16_t>(where == 0   ? 1 + random.Below(80)
                                                            : where == 1 ? 32766 - random.Below(80)
                                                                         : 1 + random.Below(32766));
    const Extended x = Ext(biased, random.Next() | kExtendedIntegerBit);
    const auto n = random.Below(2) != 0 ? static_cast<std::int32_t>(random.Below(51)) - 25
                                        : static_cast<std::int32_t>(random.Below(10241)) - 5120;
    SCOPED_TRACE(::testing::Message() << x << " n=" << n);
    FloatEnv steps{kAllMasked, 0};
    FloatEnv env{kAllMasked, 0};
    ASSERT_EQ(ScaleByPowerOfTen(x, n, env), ScaleStepByStep(x, n, steps));
    ASSERT_EQ(env.status, steps.status);
  }
}

// The fixed form from the digit string and the normalization as they are described, both taken
// on the process's unit.
std::string FixedFormFromDigitString(Extended value, std::int32_t width, std::int32_t decimals) {
  const bool negative = SignBit(value);
  Extended x = Abs(value);
  std::int32_t k = 0;
  if (!IsBelowTenForTest(x)) {
    const NormalizedDecimal normalized = NormalizeDecimal(x, FloatUnit());
    k = normalized.k;
    x = normalized.x;
  }
  std::int32_t integer_digits = k + 1;
  const DigitString digits = MakeDigitString(x, integer_digits + decimals, FloatUnit());
  std::int32_t from = 1;
  if (digits.chars[0] == '1') {
    ++integer_digits;
    from = 0;
  }
  std::string text = negative ? "-" : "";
  text.append(digits.chars + from, static_cast<std::size_t>(integer_digits));
  if (decimals > 0) {
    text += '.';
    text.append(digits.chars + from + integer_digits, static_cast<std::size_t>(decimals));
  }
  if (static_cast<std::int32_t>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

TEST_F(RealTextTest, FormatRealGivesTheDigitStringsTextAndFlags) {
  Random random;
  int fixed = 0;
  for (int round = 0; round < 60000; ++round) {
    // Doubles as the dialogues hand them over, and extended values of every significand, from
    // the tiny to 2^125; exact ties of the product with 10^17 among them (odd multiples of 2^-18).
    Extended value;
    switch (random.Below(4)) {
      case 0: {
        const double d = static_cast<double>(random.Next() >> random.Below(64)) /
                         static_cast<double>(1ULL << random.Below(64));
        value = FromDouble(random.Below(2) != 0 ? -d : d);
        break;
      }
      case 1:
        value = Ext(static_cast<std::uint16_t>(kExtendedExponentBias - 70 + random.Below(196)),
                    random.Next() | kExtendedIntegerBit, random.Below(2) != 0);
        break;
      case 2:
        value = FromDouble(static_cast<double>(2 * random.Below(1 << 20) + 1) / (1 << 18));
        break;
      default:
        value = Ext(static_cast<std::uint16_t>(random.Below(32767)),
                    random.Next() | kExtendedIntegerBit);
        break;
    }
    const auto width = static_cast<std::int32_t>(random.Below(31));
    const std::int32_t choices[] = {-1, 0, 1, 2, 2, 2, 3, 5, 10, 16, 17, 20};
    const std::int32_t decimals = choices[random.Below(12)];
    SCOPED_TRACE(::testing::Message() << value << " " << width << " " << decimals);

    ResetFloatUnit();
    const std::string stepwise = Text(FormatRealStepwise(value, width, decimals));
    const std::uint16_t stepwise_flags = FloatUnit().status;
    ResetFloatUnit();
    ASSERT_EQ(Text(FormatReal(value, width, decimals)), stepwise);
    ASSERT_EQ(FloatUnit().status, stepwise_flags);
    FloatEnv env;
    ASSERT_EQ(Text(FormatReal(value, width, decimals, env)), stepwise);
    ASSERT_EQ(env.status, stepwise_flags);
    if (decimals >= 0 && BiasedExponent(value) < kExtendedExponentBias + 120) {
      ResetFloatUnit();
      ASSERT_EQ(stepwise, FixedFormFromDigitString(value, width, decimals));
      ++fixed;
    }
  }
  EXPECT_GT(fixed, 20000);
}

// --- a number stored as a double and loaded back, directly ---

TEST_F(RealTextTest, DirectDoubleTransfersGiveTheConversionsBitsAndFlags) {
  Random random;
  const std::uint16_t controls[] = {kDefaultFloatControlWord, kAllMasked,
                                    static_cast<std::uint16_t>(kAllMasked | kRoundUp)};
  int direct = 0;
  for (int round = 0; round < 200000; ++round) {
    // Around the double range and its ends, ties of the 53-bit rounding among them.
    const int where = static_cast<int>(random.Below(4));
    const int offset = where == 0   ? -1022 - static_cast<int>(random.Below(70))
                       : where == 1 ? 1023 - static_cast<int>(random.Below(4))
                                    : static_cast<int>(random.Below(2100)) - 1050;
    std::uint64_t significand = random.Next() | kExtendedIntegerBit;
    if (random.Below(4) == 0) significand = (significand & ~0x7FFULL) | 0x400;
    if (random.Below(8) == 0) significand |= 0x7FF | (~0ULL << 11 >> 1);
    const Extended value = random.Below(16) == 0
                               ? Ext(0, 0, random.Below(2) != 0)
                               : Ext(static_cast<std::uint16_t>(kExtendedExponentBias + offset),
                                     significand, random.Below(2) != 0);
    const std::uint16_t control = controls[random.Below(3)];
    SCOPED_TRACE(::testing::Message() << value << " control " << control);
    FloatEnv env{control, 0};
    FloatEnv expected_env{control, 0};
    const double expected = ExtendedToDouble(value, expected_env);
    double stored = 0;
    if (StoreDoubleDirect(value, stored, env)) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(expected));
      ASSERT_EQ(env.status, expected_env.status);
      ++direct;
    } else {
      ASSERT_EQ(env.status, 0);  // declined before anything was raised
    }
    Extended loaded;
    FloatEnv load_env;
    const Extended expected_load = ExtendedFromDouble(expected, load_env);
    if (LoadDoubleDirect(expected, loaded)) {
      ASSERT_EQ(loaded, expected_load);
      ASSERT_EQ(load_env.status, 0);
    } else {
      ASSERT_FALSE(expected == 0 || std::isnormal(expected));
    }
  }
  EXPECT_GT(direct, 80000);
}

// PutReal hands the operating system the very writes that PutText of the formatted text makes:
// the same bytes in the same 128-byte blocks, whatever the buffer held before, the texts that
// end exactly at the buffer's end and the ones wider than the field among them.
TEST_F(RealTextTest, PutRealWritesAsPutTextOfItsText) {
  struct Field {
    double value;
    std::int32_t width;
    std::int32_t decimals;
  };
  Field fields[400];
  Random random;
  const double values[] = {0.5, -12.345, 123456.789, 1e300, -1e17, 9.999, -0.0, 3.25};
  for (Field& field : fields) {
    const std::int32_t widths[] = {0, 5, 5, 5, 9, -3, 40, 300};
    const std::int32_t decimals[] = {2, 2, 2, 0, 7, -1};
    field = Field{values[random.Below(8)], widths[random.Below(8)], decimals[random.Below(6)]};
  }
  // Each write-out as its length and bytes.
  auto writes = [](const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& call : calls) all += std::to_string(call.size()) + ":" + call + "|";
    return all;
  };
  std::string expected;
  std::size_t expected_calls = 0;
  {
    ScopedFakePlatform fake;
    for (const Field& f : fields) {
      const RealText text = FormatReal(FromDouble(f.value), f.width, f.decimals);
      PutText(ConsoleOutput, text.view(), f.width);
    }
    FlushStream(ConsoleOutput);
    expected = writes(fake->output.writes);
    expected_calls = fake->output.writes.size();
  }
  ScopedFakePlatform fake;
  for (const Field& f : fields) PutReal(ConsoleOutput, FromDouble(f.value), f.width, f.decimals);
  FlushStream(ConsoleOutput);
  EXPECT_EQ(writes(fake->output.writes), expected);
  EXPECT_GT(expected_calls, 20U);
  EXPECT_EQ(PendingIoError, 0);
}

TEST_F(RealTextTest, ConversionsAllocateNothing) {
  ScopedFakePlatform fake;
  // The fake platform itself allocates when a stream opens and when a buffer is written out:
  // both streams are opened first, and what is written stays below the buffer size.
  fake->input.reads = {ReadStep{"0\r\n  -123456.789e-3\r\n1x\r\n" + std::string(70, '7') + "\r\n"}};
  ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  PutReal(ConsoleOutput, kExtendedPositiveZero, 5, 2);
  const Extended one = FromDouble(1);
  std::size_t length = 0;

  const std::size_t before = g_allocations;
  const Extended first = ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  ReadReal(ConsoleInput);
  PutReal(ConsoleOutput, first, 5, 2);
  PutReal(ConsoleOutput, one, 30, -1);
  length += FormatReal(FromDouble(-1.3e36), 300, 216).length;
  length += FormatReal(one, 0, -1).length;
  length += ParseReal(std::string_view("1.5e300")).error_position;
  length += MakeDigitString(one, 252, FloatUnit()).length;
  length += static_cast<std::size_t>(NormalizeDecimal(FromDouble(1e-300), FloatUnit()).k + 1000);
  const std::size_t after = g_allocations;

  EXPECT_EQ(after, before);
  EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
  EXPECT_EQ(length, 255U + 10U + 0U + 253U + 699U);
  FlushStream(ConsoleOutput);
  EXPECT_EQ(fake->output.Written(), " 0.00-123.46" + Blanks(4) + " 1.00000000000000000E+0000");
  // The counter does see allocations.
  const std::string probe(100, 'p');
  EXPECT_GT(g_allocations, after);
}

}  // namespace
}  // namespace tenreals
