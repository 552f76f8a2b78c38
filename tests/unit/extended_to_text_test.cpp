// From the extended format to decimal text: digit strings, the fixed and the exponent form in
// their field, and the short way of a double formatted against the general steps.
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

using ExtendedToTextTest = testing::DefaultFloatUnitTest;

// --- digit strings ---

TEST_F(ExtendedToTextTest, MakeDigitStringRoundsHalfUpOnTheEighteenDigits) {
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

// All 18 digits of a digit string are those of round(x * 10^17), the product and the rounding
// to an integer each one operation: values of every significand below 16, and products whose
// digits are all 9s, all 0s or change at every position.
TEST_F(ExtendedToTextTest, MakeDigitStringWritesEveryDigitOfTheRoundedProduct) {
  const Extended ten_power_17 = ExtendedFromUnsigned(100000000000000000ULL);
  Random random;
  std::vector<Extended> values;
  for (int round = 0; round < 20000; ++round) {
    values.push_back(Ext(static_cast<std::uint16_t>(kExtendedExponentBias - 60 + random.Below(64)),
                         random.Next() | kExtendedIntegerBit));
  }
  for (const std::uint64_t integer :
       {1ULL, 9ULL, 10ULL, 99999999ULL, 100000000ULL, 999999999999999999ULL, 1000000000000000000ULL,
        1234567890123456789ULL, 1999999999999999999ULL, 1000000010000000100ULL,
        909090909090909090ULL}) {
    FloatEnv env;
    values.push_back(Divide(ExtendedFromUnsigned(integer), ten_power_17, env));
  }
  for (const Extended& x : values) {
    SCOPED_TRACE(::testing::Message() << x);
    FloatEnv steps;
    const std::uint64_t product =
        IntegralValue(RoundToInteger(Multiply(x, ten_power_17, steps), steps));
    ASSERT_LT(product, 2000000000000000000ULL);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%019llu%s", static_cast<unsigned long long>(product),
                  "000");
    FloatEnv env;
    ASSERT_EQ(MakeDigitString(x, 21, env).view(), expected);
    ASSERT_EQ(MakeDigitString(x, 18, env).view(), std::string_view(expected, 19));
    ASSERT_EQ(env.status, steps.status);
  }
}

TEST_F(ExtendedToTextTest, MakeDigitStringLengthFollowsTheRequest) {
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

TEST_F(ExtendedToTextTest, FormatRealHonoursWidthAndDecimals) {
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

TEST_F(ExtendedToTextTest, FormatRealOnExtremeExtendedValues) {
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

TEST_F(ExtendedToTextTest, FormatRealLongestTextFitsItsBuffer) {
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

TEST_F(ExtendedToTextTest, FormatRealNeverTrapsUnderTheProgramsControlWord) {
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

// --- the short forms against the steps one by one ---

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

// The exponent form the same way: the digit string of the normalized value with its first
// character after the lead shown before the point, and the exponent in four digits.
std::string ExponentFormFromDigitString(Extended value, std::int32_t width) {
  const NormalizedDecimal normalized = NormalizeDecimal(Abs(value), FloatUnit());
  std::int32_t k = normalized.k;
  const std::int32_t n = std::min(width < 10 ? 2 : width - 8, 18);
  const DigitString digits = MakeDigitString(normalized.x, n, FloatUnit());
  std::int32_t from = 1;
  if (digits.chars[0] == '1') {
    ++k;
    from = 0;
  }
  std::string text = SignBit(value) ? "-" : " ";
  text += digits.chars[from];
  text += '.';
  text.append(digits.chars + from + 1, static_cast<std::size_t>(n - 1));
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%04d", k < 0 ? '-' : '+', k < 0 ? -k : k);
  text += exponent;
  if (static_cast<std::int32_t>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

TEST_F(ExtendedToTextTest, FormatRealGivesTheDigitStringsTextAndFlags) {
  Random random;
  int fixed = 0;
  int exponent_forms = 0;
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
    if (decimals < 0) {
      ResetFloatUnit();
      ASSERT_EQ(stepwise, ExponentFormFromDigitString(value, width));
      ++exponent_forms;
    }
  }
  EXPECT_GT(fixed, 20000);
  EXPECT_GT(exponent_forms, 3000);
}

// Where the fields change how their digits are laid out: around 10^17 and 10^18, where the
// fixed form's 18 digits or more start and where its point passes the digit string's digits,
// around 10^35 and 10^36, where the exponent form takes over, and values whose digit string
// rounds up to a lead "1"; each a few steps of the last bit either side, both signs, every count
// of decimals up to 20 and widths that reach the longest exponent form.
TEST_F(ExtendedToTextTest, FormatRealLaysOutTheDigitStringAtEachBoundaryOfTheForms) {
  FloatEnv env;
  int compared = 0;
  for (const char* center :
       {"1e17", "1e18", "1e19", "9.9999999999999999999e17", "9.99999999999999999999e18", "1e35",
        "1e36", "9.9999999999999999999e35", "5.5e18", "1.5e36", "1e100"}) {
    const Extended base = ParseReal(center, env).value;
    for (int step = -3; step <= 3; ++step) {
      const Extended x = MakeExtended(false, BiasedExponent(base),
                                      base.significand + static_cast<std::uint64_t>(step));
      for (const Extended value : {x, Negate(x)}) {
        for (std::int32_t decimals = -1; decimals <= 20; ++decimals) {
          for (const std::int32_t width : {0, 5, 9, 10, 17, 26, 30}) {
            SCOPED_TRACE(::testing::Message() << center << " " << step << " " << value << " "
                                              << width << " " << decimals);
            ResetFloatUnit();
            const std::string formatted = Text(FormatReal(value, width, decimals));
            ResetFloatUnit();
            FloatEnv scratch;
            const bool exponent_form = decimals < 0 || NormalizeDecimal(Abs(value), scratch).k > 35;
            if (exponent_form) {
              ASSERT_EQ(formatted, ExponentFormFromDigitString(value, width));
            } else {
              ASSERT_EQ(formatted, FixedFormFromDigitString(value, width, decimals));
            }
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 20000);
}

// --- a double formatted ---

struct FormatResult {
  bool accepted = false;
  // Zero or normal, 0..16 decimals, a width and a text of at most kShortFieldCapacity.
  bool in_range = false;
  std::string general;
};

FormatResult CheckFormat(double value, std::int32_t width, std::int32_t decimals,
                         std::uint16_t flags) {
  SCOPED_TRACE(::testing::Message()
               << "value " << value << " (bits " << std::hex << Bits(value) << std::dec
               << ") width " << width << " decimals " << decimals << " flags " << flags);
  constexpr char kUntouched = '\x7f';
  char out[2 * kShortFieldCapacity];
  std::memset(out, kUntouched, sizeof out);
  FloatEnv short_env{kControl, flags};
  const std::uint32_t length = FormatDoubleShort(value, width, decimals, short_env, out);

  FloatEnv general_env{kControl, flags};
  const RealText text =
      FormatReal(ExtendedFromDouble(value, general_env), width, decimals, general_env);
  FormatResult result;
  result.accepted = length != 0;
  result.general = std::string(text.view());
  // Zero or normal, 0..16 decimals, and a width and a text of at most kShortFieldCapacity.
  const int kind = std::fpclassify(value);
  result.in_range = (kind == FP_ZERO || kind == FP_NORMAL) && decimals >= 0 && decimals <= 16 &&
                    width <= static_cast<std::int32_t>(kShortFieldCapacity) &&
                    text.length <= kShortFieldCapacity;
  if (result.accepted) {
    EXPECT_TRUE(result.in_range) << "taken outside the short way's range";
    EXPECT_LE(length, kShortFieldCapacity);
    EXPECT_EQ(std::string_view(out, std::min<std::size_t>(length, sizeof out)), text.view());
    EXPECT_EQ(short_env.status, general_env.status);
    for (std::size_t i = length; i < sizeof out; ++i) {
      EXPECT_EQ(out[i], kUntouched) << "written beyond the text at " << i;
    }
  }
  return result;
}

TEST_F(ExtendedToTextTest, FormatDoubleShortAgreesOnTheEdgeValues) {
  struct Case {
    double value;
    const char* field;  // width 5 with 2 decimals, the dialogues' field
  };
  const Case cases[] = {
      {0, " 0.00"},
      {-0.0, "-0.00"},
      {1, " 1.00"},
      {-1, "-1.00"},
      {0.005, " 0.01"},
      {0.015, " 0.02"},
      {2.675, " 2.67"},
      {1.005, " 1.00"},
      {0.995, " 1.00"},
      {0.125, " 0.13"},
      {-0.005, "-0.01"},
      {12.5, "12.50"},
      {-12.345, "-12.35"},
      {9.999, "10.00"},
      {99.995, "100.00"},
      {123456.789, "123456.79"},
      {-0.001, "-0.00"},
      {1e-300, " 0.00"},
      {2.2250738585072014e-308, " 0.00"},
      {1e14, "100000000000000.00"},
      {99999999999999.99, nullptr},
      {-99999999999999.99, nullptr},
      {99999999999999.995, nullptr},
      {999999999999999.9, nullptr},
      {1e15, "1000000000000000.00"},
      {1e15 - 1, nullptr},
      {1e17, "100000000000000000.00"},
      {0.5, " 0.50"},
      {2.5, " 2.50"},
      {123.456, "123.46"},
      {0.1, " 0.10"},
      {1e20, "100000000000000000000.00"},
      {1.3e36, "1300000000000000070000000000000000000.00"},
      {1.33e36, " 1.3E+0036"},
      {1.06e37, " 1.0E+0037"},
      {1e300, " 1.0E+0300"},
      {1.7976931348623157e308, " 1.8E+0308"},
  };
  int taken_field = 0;
  int in_range_field = 0;
  for (const Case& c : cases) {
    for (const std::uint16_t flags : kStartingFlags) {
      const FormatResult field = CheckFormat(c.value, 5, 2, flags);
      if (c.field != nullptr) {
        EXPECT_EQ(field.general, c.field) << c.value;
      }
      taken_field += field.accepted;
      in_range_field += field.in_range;
      for (std::int32_t width = -1; width <= 10; ++width) {
        for (std::int32_t decimals = -1; decimals <= 18; ++decimals) {
          CheckFormat(c.value, width, decimals, flags);
        }
      }
      for (const std::int32_t width : {31, 32, 33, 40}) CheckFormat(c.value, width, 2, flags);
    }
  }
  // Every dialogue field of the table within the short way's range takes it.
  EXPECT_EQ(taken_field, in_range_field);
  EXPECT_GE(in_range_field, 2 * (static_cast<int>(std::size(cases)) - 3));
}

// The fixed form's digits are cut from round(x * 10^17) and rounded half-up on the first digit
// cut, for every count of digits from 1 to 17: exact ties (multiples of 1/8 with an odd last
// eighth), their neighbours a step away, and the largest and smallest values of each count,
// with the decimals from 0 to 16, against the general way.
TEST_F(ExtendedToTextTest, FormatDoubleShortRoundsLikeTheGeneralWayAtEveryDigitCount) {
  Random random(0x9E3779B97F4A7C15ULL);
  int taken = 0;
  for (std::int32_t integer_digits = 1; integer_digits <= 17; ++integer_digits) {
    for (std::int32_t decimals = 0; integer_digits + decimals <= 17; ++decimals) {
      const double low = integer_digits == 1 ? 0 : std::pow(10.0, integer_digits - 1);
      const double high = std::pow(10.0, integer_digits);
      std::vector<double> values = {low, std::nextafter(high, 0.0), std::nextafter(low, high)};
      for (int i = 0; i < 24; ++i) {
        // A multiple of 1/8 (exact below 2^50), or of a smaller power of two.
        const double eighths = std::floor(
            (low + (high - low) * (static_cast<double>(random.Next() >> 11) * 0x1p-53)) * 8);
        const double tie = (eighths + (std::fmod(eighths, 2) == 0 ? 1 : 0)) / 8;
        const double fine = std::ldexp(std::floor(std::ldexp(tie, 20)) + 1, -20);
        for (const double value :
             {tie, std::nextafter(tie, 0.0), std::nextafter(tie, high), fine}) {
          if (value >= low && value < high) values.push_back(value);
        }
      }
      for (const double value : values) {
        for (const double signed_value : {value, -value}) {
          const FormatResult result =
              CheckFormat(signed_value, 5, decimals, kStartingFlags[random.Below(2)]);
          EXPECT_EQ(result.accepted, result.in_range) << signed_value << " " << decimals;
          taken += result.accepted;
        }
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 10000);
}

TEST_F(ExtendedToTextTest, FormatDoubleShortAgreesWithTheGeneralWayOnRandomDoubles) {
  Random random(0x2545F4914F6CDD1DULL);
  int cases = 0;
  int in_range = 0;
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    double value;
    switch (random.Below(5)) {
      case 0: {
        // Any bits of a finite double, subnormals among them.
        const std::uint64_t exponent = random.Below(2047);
        value = std::bit_cast<double>((random.Next() & 0x800FFFFFFFFFFFFFULL) | exponent << 52);
        break;
      }
      case 1:
        // Few decimals: the ties of the half-up rounding.
        value = static_cast<double>(random.Below(2000000)) / (random.Chance(2) ? 1000 : 200);
        break;
      case 2:
        value = -0.0;
        if (!random.Chance(4)) value = static_cast<double>(random.Below(100000)) / 8;
        break;
      default: {
        // Every magnitude from 1e-300 to 1e307.
        const double mantissa = 1 + static_cast<double>(random.Next() >> 11) * 0x1p-53 * 9;
        value = mantissa * std::pow(10.0, static_cast<int>(random.Below(608)) - 300);
        break;
      }
    }
    if (random.Chance(2)) value = -value;
    const std::int32_t width = random.Chance(8) ? static_cast<std::int32_t>(random.Below(40)) - 4
                                                : static_cast<std::int32_t>(random.Below(11));
    const std::int32_t decimals = random.Chance(6) ? static_cast<std::int32_t>(random.Below(20)) - 1
                                                   : static_cast<std::int32_t>(random.Below(5));
    const FormatResult result = CheckFormat(value, width, decimals, kStartingFlags[i & 1]);
    ++cases;
    if (result.in_range) {
      ++in_range;
      taken += result.accepted;
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[          ] %d formats, %d in the short way's range, %d of those taken\n", cases,
              in_range, taken);
  EXPECT_GE(in_range, cases / 2);
  EXPECT_GE(taken, in_range * 95 / 100);
}

}  // namespace
}  // namespace tenreals
