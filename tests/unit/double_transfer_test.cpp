// A number stored as a double and loaded back, directly, against the conversions.
#include "support/x87/double_transfer.h"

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

using DoubleTransferTest = testing::DefaultFloatUnitTest;

// --- a number stored as a double and loaded back, directly ---

TEST_F(DoubleTransferTest, DirectDoubleTransfersGiveTheConversionsBitsAndFlags) {
  Random random;
  // The third word adds only the kRoundUp bits to the second, so a direct store that ignored the
  // rounding field would differ from the conversion, unless it declined.
  const std::uint16_t controls[] = {kDefaultFloatControlWord, kAllMasked,
                                    static_cast<std::uint16_t>(kAllMasked | kRoundUp)};
  int direct = 0;
  for (int round = 0; round < 200000; ++round) {
    // Around the double range and its ends, ties of the 53-bit rounding among them.
    const int where = static_cast<int>(random.Below(4));
    // The first case runs from -1022 down to -1091, past the smallest subnormal 2^-1074; the
    // second covers 1020 to 1023, where rounding up can overflow; the rest spread over -1050 to
    // 1049, beyond both ends.
    const int offset = where == 0   ? -1022 - static_cast<int>(random.Below(70))
                       : where == 1 ? 1023 - static_cast<int>(random.Below(4))
                                    : static_cast<int>(random.Below(2100)) - 1050;
    std::uint64_t significand = random.Next() | kExtendedIntegerBit;
    // A double keeps 53 of the 64 significand bits, so 0x400 in the low 11 is exactly half a unit
    // for a normal result.
    if (random.Below(4) == 0) significand = (significand & ~0x7FFULL) | 0x400;
    // Sets bits 0 to 62, and with the integer bit all 64 are ones: rounding up carries into the
    // next power of two, which at offset 1023 is out of range.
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
      // Comparing bits tells -0.0 from 0.0, which == would not.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(expected));
      ASSERT_EQ(env.status, expected_env.status);
      ++direct;
    } else {
      ASSERT_EQ(env.status, 0);  // declined before anything was raised
    }
    Extended loaded;
    FloatEnv load_env;
    const Extended expected_load = ExtendedFromDouble(expected, load_env);
    // Loads the conversion's result, since `stored` is still 0 after a declined store.
    if (LoadDoubleDirect(expected, loaded)) {
      ASSERT_EQ(loaded, expected_load);
      // LoadDoubleDirect gets no environment to raise flags in, so it may take only values whose
      // conversion raises none.
      ASSERT_EQ(load_env.status, 0);
    } else {
      // Zeros and normal doubles must be taken; only subnormals, infinities and NaNs may be
      // declined.
      ASSERT_FALSE(expected == 0 || std::isnormal(expected));
    }
  }
  // Declining passes the checks above, so this floor of 80000 in 200000 rounds keeps a store that
  // declines everything from passing.
  EXPECT_GT(direct, 80000);
}

}  // namespace
}  // namespace tenreals
