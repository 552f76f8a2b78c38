// From decimal text to the extended format: what each text converts to, the steps' rounding
// under every control word, and a token read by a number line and stored as a double against
// the general steps.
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

using DecimalToExtendedTest = testing::DefaultFloatUnitTest;

// --- the values texts convert to ---

struct ValueCase {
  const char* text;
  Extended value;
  std::int32_t error_position;
};

// ParseReal gives the case's value bit for bit and its error position.
void ExpectParses(const ValueCase& c) {
  SCOPED_TRACE(c.text);
  const RealParse parsed = ParseReal(c.text);
  EXPECT_EQ(parsed.error_position, c.error_position);
  EXPECT_EQ(parsed.value, c.value);
}

TEST_F(DecimalToExtendedTest, ParseRealGivesValueAndErrorPosition) {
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
TEST_F(DecimalToExtendedTest, ParseRealRoundsEveryStep) {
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
TEST_F(DecimalToExtendedTest, ParseRealRoundsTheDigitsAtThePrecisionInForce) {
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

TEST_F(DecimalToExtendedTest, ParseRealCountsAllDigitsAndTheWholeExponent) {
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

TEST_F(DecimalToExtendedTest, ParseRealOverflowRaisesTheOverflowFlag) {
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

TEST_F(DecimalToExtendedTest, ParseRealUnderAllConditionsUnmaskedRaisesInexactOnTenths) {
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

TEST_F(DecimalToExtendedTest, CheckedAndEnvironmentFormsAgree) {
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

// --- the short forms against the steps one by one ---

// A long digit string whose one digit past the first that is not 0 stands anywhere, before or
// after a point anywhere, and the same with that digit 0: past the wide digits only whether such
// a digit is there counts, so it must be seen at every position against the words it is read in.
TEST_F(DecimalToExtendedTest, ParseRealSeesTheLastDigitAboveZeroWhereverItStands) {
  int compared = 0;
  for (std::size_t count = 20; count <= 63; ++count) {
    for (std::size_t at = 1; at <= count; ++at) {
      for (const std::size_t point :
           {std::size_t{0}, std::size_t{1}, count / 2, count - 1, count}) {
        if (count + (point < count ? 1 : 0) > kRealTokenCapacity) continue;
        for (const char digit : {'7', '1', '9', '0'}) {
          std::string text = "1" + std::string(count - 1, '0');
          if (at < count) text[at] = digit;
          if (point > 0 && point < count) text.insert(point, 1, '.');
          SCOPED_TRACE(text);
          FloatEnv steps{kDefaultFloatControlWord, 0};
          const Extended expected = ParseStepByStep(text, steps);
          ResetFloatUnit();
          const RealParse parsed = ParseReal(text);
          ASSERT_EQ(parsed.error_position, 0);
          ASSERT_EQ(parsed.value, expected);
          ASSERT_EQ(FloatUnit().status, steps.status);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

TEST_F(DecimalToExtendedTest, ParseRealGivesTheStepsValuesAndFlagsUnderEveryControlWord) {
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

// --- a token read and stored as a double ---

// A number line over the token followed by `after`, in one read: the value the dialogue stores,
// the flags and the pending error, against the general steps on the characters the token is
// (up to its first blank, at most 64 of them): ParseReal, then the store as a double. Every
// condition is masked, so that a value beyond the double range stores as an infinity instead of
// trapping. Returns whether the token was well-formed.
bool CheckToken(std::string_view token, std::string_view after, std::uint16_t flags) {
  SCOPED_TRACE(::testing::Message() << "token \"" << Printable(token) << "\" then \""
                                    << Printable(after) << "\" flags " << flags);
  const std::string input = std::string(token) + std::string(after);
  std::size_t collected = 0;
  while (collected < input.size() &&
         collected<kRealTokenCapacity&& static_cast<unsigned char>(input[collected])> ' ') {
    ++collected;
  }
  constexpr std::uint16_t kMasked = kControl | kFloatAllExceptions;
  FloatEnv general_env{kMasked, flags};
  const RealParse parsed = ParseReal(std::string_view(input).substr(0, collected), general_env);
  const double stored = ExtendedToDouble(parsed.value, general_env);

  testing::ScopedFakePlatform fake;
  fake->input.reads = {testing::ReadStep{input}};
  FloatControlWord = kMasked;
  ResetFloatUnit();
  FloatUnit().status = flags;
  PendingIoError = 0;
  const double value = ReadRealLine(ConsoleInput);
  EXPECT_EQ(Bits(value), Bits(stored)) << value << " against " << stored;
  EXPECT_EQ(FloatUnit().status, general_env.status);
  EXPECT_EQ(PendingIoError, parsed.error_position != 0 ? kIoErrorInvalidNumber : 0);
  FloatControlWord = kControl;
  ResetFloatUnit();
  return parsed.error_position == 0;
}

// The edges of the conversions a number line takes: every kind of blank and byte 26 after the
// token, signs and points alone, long digit strings, the ends of the double range, decimal
// exponents around 512 (where the conversion's fast way ends), malformed tokens, tokens that run
// to the end of the data and tokens of 64 characters and more.
TEST_F(DecimalToExtendedTest, ANumberLineStoresTheTokensValueAsTheGeneralStepsOnTheEdges) {
  struct Case {
    std::string token;
    std::string after;
    bool well_formed;
  };
  const std::string sixty_four_digits =
      "1234567890123456789012345678901234567890123456789012345678901234";
  const Case cases[] = {
      // Plain numbers, ended by every kind of blank and by byte 26.
      {"1", " ", true},
      {"-2.5", "\r\n", true},
      {"0.005", "\n", true},
      {"123456.789", "\t", true},
      {"3.5", "\x1a", true},
      {"3.5", std::string(1, '\0'), true},
      {"7",
       "\x1a"
       "12",
       true},
      {"+1.5", " ", true},
      {"+.5", " ", true},
      {"+0", " ", true},
      {"+1e+2", " ", true},
      {"1E5", " ", true},
      {"1e-5", " ", true},
      {"5.", " ", true},
      {".5", " ", true},
      {"-.5e1", " ", true},
      {"-0", " ", true},
      {"-000.000", " ", true},
      {"007", " ", true},
      {"0000000000000000000000000001.5", " ", true},
      {"1e0001", " ", true},
      {"1e+0005", " ", true},
      {"12345678901234567890", " ", true},
      {"18446744073709551615", " ", true},
      {"18446744073709551616", " ", true},
      {"18446744073709551617", " ", true},
      {"184467440737095516150", " ", true},
      {"0.1000000000000000055511151231257827021181583404541015625", " ", true},
      {"1.00000000000000011102230246251565404236316680908203125", " ", true},
      {"9007199254740993", " ", true},  // a tie at the double rounding: to even
      {"9007199254740995", " ", true},
      {"9007199254740993e-16", " ", true},
      {"900719925474099.3e1", " ", true},
      // The ends of the double range.
      {"2.2250738585072014e-308", " ", true},
      {"2.2250738585072016e-308", " ", true},
      {"2.2250738585072011e-308", " ", true},
      {"2.2250738585072012e-308", " ", true},
      {"2.225073858507201e-308", " ", true},
      {"4.9e-324", " ", true},
      {"1e-320", " ", true},
      {"1e-400", " ", true},
      {"-1e-400", " ", true},
      {"1.7976931348623157e308", " ", true},
      {"1.7976931348623158e308", " ", true},
      {"-1.7976931348623158e308", " ", true},
      {"1.797693134862315807e308", " ", true},
      {"1.7976931348623159e308", " ", true},
      {"1e309", " ", true},
      {"-1e400", " ", true},
      // Decimal exponents around 512, zero mantissas among them.
      {"1e511", " ", true},
      {"1e-511", " ", true},
      {"0e511", " ", true},
      {"0e-511", " ", true},
      {"-0e511", " ", true},
      {"0.0e512", " ", true},
      {"0e512", " ", true},
      {"0e-512", " ", true},
      {"1e512", " ", true},
      {"1e-512", " ", true},
      {"1.5e512", " ", true},
      {"0.00000000000000000000000000000000000000000000000001e-461", " ", true},
      {"1e5120", " ", true},
      {"0e5120", " ", true},
      {"1e00001", " ", true},  // five exponent digits
      {"1e+00001", " ", true},
      {"1e99999", " ", true},
      // Malformed, and the empty mantissas that the short way leaves to the general one.
      {".", " ", true},
      {"-.", " ", true},
      {"+.", " ", true},
      {"e5", " ", true},
      {"-E2", " ", true},
      {".e1", " ", true},
      {"+", " ", false},
      {"-", " ", false},
      {"1e", " ", false},
      {"1e+", " ", false},
      {"1e-", "\r\n", false},
      {"1x", " ", false},
      {"1,5", " ", false},
      {"0x10", " ", false},
      {"--1", " ", false},
      {"+-1", " ", false},
      {"1.5.3", " ", false},
      {"1e5.5", " ", false},
      {"1e5e5", " ", false},
      {"1\x7f", " ", false},
      {"1\xe9", " ", false},
      {"12-", " ", false},
      // A token that runs to the end of the bytes, or on past them.
      {"1.5", "", true},
      {"1e", "", false},
      {"1", "x", false},
      // 64 characters and more.
      {sixty_four_digits, " ", true},
      {sixty_four_digits, "\x1a", true},
      {"1" + std::string(63, '0'), " ", true},
      {"0." + std::string(61, '0') + "7", " ", true},
      {"." + std::string(63, '9'), " ", true},
      {std::string(60, '9') + "e-10", " ", true},
      {sixty_four_digits + "5", " ", true},
      {std::string(65, '1'), "\r\n", true},
      {std::string(63, '1') + "x", " ", false},
  };
  for (const Case& c : cases) {
    for (const std::uint16_t flags : kStartingFlags) {
      EXPECT_EQ(CheckToken(c.token, c.after, flags), c.well_formed);
    }
  }
}

// Printed numbers, long digit strings and random tokens, with what follows them in the buffer.
TEST_F(DecimalToExtendedTest, ANumberLineStoresTheTokensValueAsTheGeneralStepsOnARandomMix) {
  static constexpr const char* kAfter[] = {" ", "\r\n", "\n", "\t", "\x1a", "\x01", "", "5"};
  Random random(0x5DEECE66DULL);
  int tokens = 0;
  int well_formed = 0;
  int long_well_formed = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    switch (random.Below(4)) {
      case 0:
        token = PrintedToken(random);
        break;
      case 1:
        token = LongIntegerToken(random);
        break;
      default:
        token = RandomToken(random);
        break;
    }
    std::string after = kAfter[random.Chance(4) ? random.Below(8) : random.Below(4)];
    if (!after.empty() && static_cast<unsigned char>(after[0]) <= ' ' && random.Chance(2)) {
      // More of the buffer after the blank: a reading of several characters at once must stop
      // at the blank whatever follows it (digits, a point, bytes below '0' or above '9').
      static constexpr char kTail[] = "0123456789.eE+-\x00/:\x7f\xff \n";
      for (unsigned n = random.Below(16); n > 0; --n) {
        after += kTail[random.Below(sizeof kTail - 1)];
      }
    }
    ++tokens;
    if (CheckToken(token, after, kStartingFlags[i & 1])) {
      ++well_formed;
      if (token.size() > 20) ++long_well_formed;
    }
    if (::testing::Test::HasFailure()) break;  // the first disagreement is enough
  }
  std::printf("[          ] %d tokens, %d of them well-formed (%d over 20 characters)\n", tokens,
              well_formed, long_well_formed);
  // The mix holds numbers of every length and malformed tokens.
  EXPECT_GE(well_formed, tokens / 2);
  EXPECT_LT(well_formed, tokens);
  EXPECT_GE(long_well_formed, tokens / 20);
}

}  // namespace
}  // namespace tenreals
