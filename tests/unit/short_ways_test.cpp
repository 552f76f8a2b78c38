// The short ways of the console path against the general steps they stand for: a token read and
// stored as a double, a double formatted, a number line read, and a result line written. Where a
// short way takes a case, the bits, the flags, the bytes and the stream's state must be those of
// the general steps; where a case lies outside its range, it must decline.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

using testing::ReadStep;
using testing::RunFrame;
using testing::ScopedFakePlatform;

constexpr std::uint16_t kControl = kDefaultFloatControlWord;
// The flags a case starts from: none, and the precision flag already raised by an earlier step.
constexpr std::uint16_t kStartingFlags[] = {0, kFloatPrecision};

constexpr ModuleEntry kCoreOnly[] = {{CoreStartup, CoreShutdown}, {nullptr, ProgramModuleShutdown}};
constexpr ModuleTable kCoreOnlyTable{kCoreOnly, 2};

using Random = oracle::Entropy;

using ShortWaysTest = testing::DefaultFloatUnitTest;

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

// --- a token read and stored as a double ---

enum class Expect : std::uint8_t {
  kTakes,     // the short way takes it (and agrees)
  kDeclines,  // outside the short way's range, or malformed
  kAgrees,    // either, but when taken it agrees
};

struct TokenResult {
  bool accepted = false;
  bool must_decline = false;
};

// The decimal exponent (written exponent minus fraction digits) of a well-formed token, and the
// number of its exponent digits.
struct TokenShape {
  std::int64_t decimal_exponent = 0;
  std::size_t exponent_digits = 0;
  std::size_t mantissa_digits = 0;
};

TokenShape ShapeOf(std::string_view token) {
  TokenShape shape;
  std::size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
  bool fraction = false;
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    if (token[i] == '.') {
      fraction = true;
      continue;
    }
    ++shape.mantissa_digits;
    if (fraction) --shape.decimal_exponent;
  }
  if (i < token.size()) {
    ++i;
    const bool negative = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    std::int64_t written = 0;
    for (; i < token.size(); ++i, ++shape.exponent_digits) {
      if (written < 1000000) written = written * 10 + (token[i] - '0');
    }
    shape.decimal_exponent += negative ? -written : written;
  }
  return shape;
}

// Runs the short way on the token followed by `after` (all of it in a buffer of its own size, so
// that a read past its end shows) and the general way on the token: ParseReal, then the store as
// a double. Checks that they agree when the short way takes it and that it declines what lies
// outside its range.
TokenResult CheckToken(std::string_view token, std::string_view after, std::uint16_t flags) {
  SCOPED_TRACE(::testing::Message() << "token \"" << Printable(token) << "\" then \""
                                    << Printable(after) << "\" flags " << flags);
  std::vector<unsigned char> buffer(token.begin(), token.end());
  buffer.insert(buffer.end(), after.begin(), after.end());
  FloatEnv short_env{kControl, flags};
  double value = -1234.5;
  std::uint32_t length = 9999;
  TokenResult result;
  result.accepted =
      ShortTokenToDouble(buffer.data(), buffer.data() + buffer.size(), value, length, short_env);

  FloatEnv general_env{kControl, flags};
  const RealParse parsed = ParseReal(token, general_env);
  const double stored = ExtendedToDouble(parsed.value, general_env);
  const std::uint16_t raised = general_env.status & ~flags;

  const bool ends_at_blank =
      !after.empty() && static_cast<unsigned char>(after[0]) <= ' ' && token.size() <= 64;
  result.must_decline = !ends_at_blank || parsed.error_position != 0 ||
                        std::fpclassify(stored) == FP_SUBNORMAL || std::isinf(stored) ||
                        (raised & ~kFloatPrecision) != 0;
  if (!result.must_decline) {
    const TokenShape shape = ShapeOf(token);
    // An empty mantissa, five exponent digits or more, a decimal exponent of 512 or more in
    // magnitude.
    result.must_decline = shape.mantissa_digits == 0 || shape.exponent_digits > 4 ||
                          shape.decimal_exponent >= 512 || shape.decimal_exponent <= -512;
  }
  if (result.accepted) {
    EXPECT_FALSE(result.must_decline) << "taken outside the short way's range: value " << value;
    EXPECT_EQ(Bits(value), Bits(stored)) << value << " against " << stored;
    EXPECT_EQ(short_env.status, general_env.status);
    EXPECT_EQ(length, token.size());
  }
  return result;
}

TEST_F(ShortWaysTest, ShortTokenToDoubleAgreesOnTheEdgesAndDeclinesWhatItDoesNotCover) {
  struct Case {
    std::string token;
    std::string after;
    Expect expect;
  };
  const std::string sixty_four_digits =
      "1234567890123456789012345678901234567890123456789012345678901234";
  const Case cases[] = {
      // Plain numbers, ended by every kind of blank and by byte 26.
      {"1", " ", Expect::kTakes},
      {"-2.5", "\r\n", Expect::kTakes},
      {"0.005", "\n", Expect::kTakes},
      {"123456.789", "\t", Expect::kTakes},
      {"3.5", "\x1a", Expect::kTakes},
      {"3.5", std::string(1, '\0'), Expect::kTakes},
      {"7",
       "\x1a"
       "12",
       Expect::kTakes},
      {"+1.5", " ", Expect::kTakes},
      {"+.5", " ", Expect::kTakes},
      {"+0", " ", Expect::kTakes},
      {"+1e+2", " ", Expect::kTakes},
      {"1E5", " ", Expect::kTakes},
      {"1e-5", " ", Expect::kTakes},
      {"5.", " ", Expect::kTakes},
      {".5", " ", Expect::kTakes},
      {"-.5e1", " ", Expect::kTakes},
      {"-0", " ", Expect::kTakes},
      {"-000.000", " ", Expect::kTakes},
      {"007", " ", Expect::kTakes},
      {"0000000000000000000000000001.5", " ", Expect::kAgrees},
      {"1e0001", " ", Expect::kTakes},
      {"1e+0005", " ", Expect::kTakes},
      {"12345678901234567890", " ", Expect::kAgrees},
      {"18446744073709551615", " ", Expect::kAgrees},
      {"18446744073709551616", " ", Expect::kAgrees},
      {"18446744073709551617", " ", Expect::kAgrees},
      {"184467440737095516150", " ", Expect::kAgrees},
      {"0.1000000000000000055511151231257827021181583404541015625", " ", Expect::kAgrees},
      {"1.00000000000000011102230246251565404236316680908203125", " ", Expect::kAgrees},
      {"9007199254740993", " ", Expect::kTakes},  // a tie at the double rounding: to even
      {"9007199254740995", " ", Expect::kTakes},
      {"9007199254740993e-16", " ", Expect::kTakes},
      {"900719925474099.3e1", " ", Expect::kTakes},
      // The ends of the double range.
      {"2.2250738585072014e-308", " ", Expect::kTakes},
      {"2.2250738585072016e-308", " ", Expect::kTakes},
      {"2.2250738585072011e-308", " ", Expect::kAgrees},
      {"2.2250738585072012e-308", " ", Expect::kAgrees},
      {"2.225073858507201e-308", " ", Expect::kDeclines},
      {"4.9e-324", " ", Expect::kDeclines},
      {"1e-320", " ", Expect::kDeclines},
      {"1e-400", " ", Expect::kDeclines},
      {"-1e-400", " ", Expect::kDeclines},
      {"1.7976931348623157e308", " ", Expect::kTakes},
      {"1.7976931348623158e308", " ", Expect::kTakes},
      {"-1.7976931348623158e308", " ", Expect::kTakes},
      {"1.797693134862315807e308", " ", Expect::kAgrees},
      {"1.7976931348623159e308", " ", Expect::kDeclines},
      {"1e309", " ", Expect::kDeclines},
      {"-1e400", " ", Expect::kDeclines},
      // Decimal exponents around 512, zero mantissas among them.
      {"1e511", " ", Expect::kDeclines},
      {"1e-511", " ", Expect::kDeclines},
      {"0e511", " ", Expect::kAgrees},
      {"0e-511", " ", Expect::kAgrees},
      {"-0e511", " ", Expect::kAgrees},
      {"0.0e512", " ", Expect::kAgrees},
      {"0e512", " ", Expect::kDeclines},
      {"0e-512", " ", Expect::kDeclines},
      {"1e512", " ", Expect::kDeclines},
      {"1e-512", " ", Expect::kDeclines},
      {"1.5e512", " ", Expect::kDeclines},
      {"0.00000000000000000000000000000000000000000000000001e-461", " ", Expect::kDeclines},
      {"1e5120", " ", Expect::kDeclines},
      {"0e5120", " ", Expect::kDeclines},
      {"1e00001", " ", Expect::kDeclines},  // five exponent digits
      {"1e+00001", " ", Expect::kDeclines},
      {"1e99999", " ", Expect::kDeclines},
      // Malformed, and the empty mantissas that the short way leaves to the general one.
      {".", " ", Expect::kDeclines},
      {"-.", " ", Expect::kDeclines},
      {"+.", " ", Expect::kDeclines},
      {"e5", " ", Expect::kDeclines},
      {"-E2", " ", Expect::kDeclines},
      {".e1", " ", Expect::kDeclines},
      {"+", " ", Expect::kDeclines},
      {"-", " ", Expect::kDeclines},
      {"1e", " ", Expect::kDeclines},
      {"1e+", " ", Expect::kDeclines},
      {"1e-", "\r\n", Expect::kDeclines},
      {"1x", " ", Expect::kDeclines},
      {"1,5", " ", Expect::kDeclines},
      {"0x10", " ", Expect::kDeclines},
      {"--1", " ", Expect::kDeclines},
      {"+-1", " ", Expect::kDeclines},
      {"1.5.3", " ", Expect::kDeclines},
      {"1e5.5", " ", Expect::kDeclines},
      {"1e5e5", " ", Expect::kDeclines},
      {"1\x7f", " ", Expect::kDeclines},
      {"1\xe9", " ", Expect::kDeclines},
      {"12-", " ", Expect::kDeclines},
      // A token that runs to the end of the bytes, or on past them.
      {"1.5", "", Expect::kDeclines},
      {"1e", "", Expect::kDeclines},
      {"1", "x", Expect::kDeclines},
      // 64 characters and more.
      {sixty_four_digits, " ", Expect::kAgrees},
      {sixty_four_digits, "\x1a", Expect::kAgrees},
      {"1" + std::string(63, '0'), " ", Expect::kAgrees},
      {"0." + std::string(61, '0') + "7", " ", Expect::kAgrees},
      {"." + std::string(63, '9'), " ", Expect::kAgrees},
      {std::string(60, '9') + "e-10", " ", Expect::kAgrees},
      {sixty_four_digits + "5", " ", Expect::kDeclines},
      {std::string(65, '1'), "\r\n", Expect::kDeclines},
      {std::string(63, '1') + "x", " ", Expect::kDeclines},
  };
  for (const Case& c : cases) {
    for (const std::uint16_t flags : kStartingFlags) {
      const TokenResult result = CheckToken(c.token, c.after, flags);
      SCOPED_TRACE(::testing::Message() << "\"" << Printable(c.token) << "\" flags " << flags);
      switch (c.expect) {
        case Expect::kTakes:
          EXPECT_TRUE(result.accepted);
          break;
        case Expect::kDeclines:
          EXPECT_FALSE(result.accepted);
          EXPECT_TRUE(result.must_decline);
          break;
        case Expect::kAgrees:
          break;
      }
    }
  }
}

// A token of the random mix: signs, leading zeros, integer and fraction digits up to the whole
// 64 characters, exponents of one to five digits, now and then a character out of place.
std::string RandomToken(Random& random) {
  std::string token;
  if (random.Chance(3)) token += random.Chance(2) ? '-' : '+';
  if (random.Chance(8)) token.append(random.Below(6), '0');
  const unsigned integer_digits = random.Chance(5) ? random.Below(45) : random.Below(12);
  for (unsigned i = 0; i < integer_digits; ++i) {
    token += static_cast<char>('0' + (i == 0 ? 1 + random.Below(9) : random.Below(10)));
  }
  if (random.Chance(2)) {
    token += '.';
    const unsigned fraction_digits = random.Chance(5) ? random.Below(45) : random.Below(10);
    for (unsigned i = 0; i < fraction_digits; ++i)
      token += static_cast<char>('0' + random.Below(10));
  }
  if (random.Chance(2)) {
    token += random.Chance(2) ? 'e' : 'E';
    if (!random.Chance(3)) token += random.Chance(2) ? '-' : '+';
    unsigned magnitude;
    switch (random.Below(4)) {
      case 0:
        magnitude = random.Below(20);
        break;
      case 1:
        magnitude = 280 + random.Below(60);  // around the ends of the double range
        break;
      case 2:
        magnitude = 490 + random.Below(40);  // around the short way's bound
        break;
      default:
        magnitude = random.Below(100);
        break;
    }
    std::string digits = std::to_string(magnitude);
    if (random.Chance(6)) digits.insert(0, 1 + random.Below(4), '0');
    if (!random.Chance(40)) token += digits;
  }
  if (random.Chance(40) && !token.empty()) {
    static constexpr char kStrays[] = "x.+-eE,\x7f";
    token.insert(random.Below(static_cast<unsigned>(token.size()) + 1), 1,
                 kStrays[random.Below(sizeof kStrays - 1)]);
  }
  if (token.empty()) token = "0";
  if (token.size() > kRealTokenCapacity) token.resize(kRealTokenCapacity);
  return token;
}

// A token printed from a double: shortest, 17 digits, and many more, so that the value lies
// next to a double, on a tie between two, or at the ends of the range.
std::string PrintedToken(Random& random) {
  std::uint64_t bits;
  if (random.Chance(4)) {
    // Near the smallest normal and the largest doubles.
    bits = random.Chance(2) ? 0x0010000000000000ULL + random.Below(64) - 32
                            : 0x7FEFFFFFFFFFFFFFULL - random.Below(32);
  } else {
    bits = (random.Next() & 0x800FFFFFFFFFFFFFULL) |
           static_cast<std::uint64_t>(1 + random.Below(2046)) << 52;
  }
  const double value = std::bit_cast<double>(bits);
  // Now and then half-way to the next double, exactly: a tie at the double rounding.
  long double printed = value;
  if (random.Chance(3)) {
    const double next = std::nextafter(value, value * 2);
    if (std::isfinite(next)) printed += (static_cast<long double>(next) - value) / 2;
  }
  static constexpr const char* kFormats[] = {"%.17Lg", "%.16Lg", "%.25Lg",
                                             "%.40Lg", "%.20Le", "%.1Lf"};
  char text[5000];
  std::snprintf(text, sizeof text, kFormats[random.Below(6)], printed);
  std::string token = text;
  if (token.size() > kRealTokenCapacity) token.resize(kRealTokenCapacity);
  while (!token.empty() && (token.back() == 'e' || token.back() == '-' || token.back() == '+')) {
    token.pop_back();
  }
  return token;
}

// An integer beyond 19 digits whose accumulation rounds, now and then exactly half-way.
std::string LongIntegerToken(Random& random) {
  std::string token;
  const unsigned count = 20 + random.Below(45);
  for (unsigned i = 0; i < count; ++i) {
    token += static_cast<char>('0' + (i == 0 ? 1 + random.Below(9) : random.Below(10)));
  }
  if (random.Chance(2)) {
    // Trailing zeros make the ties inside the accumulation common.
    const unsigned zeros = random.Below(count);
    for (unsigned i = count - zeros; i < count; ++i) token[i] = '0';
  }
  if (random.Chance(2)) token.insert(1 + random.Below(count - 1), 1, '.');
  if (token.size() > kRealTokenCapacity) token.resize(kRealTokenCapacity);
  if (random.Chance(3)) {
    const std::string exponent = "e-" + std::to_string(random.Below(330));
    token.resize(std::min<std::size_t>(token.size(), kRealTokenCapacity - exponent.size()));
    token += exponent;
  }
  return token;
}

TEST_F(ShortWaysTest, ShortTokenToDoubleAgreesWithTheGeneralWayOnARandomMix) {
  static constexpr const char* kAfter[] = {" ", "\r\n", "\n", "\t", "\x1a", "\x01", "", "5"};
  Random random(0x5DEECE66DULL);
  int tokens = 0;
  int in_range = 0;        // those the short way is meant for
  int taken_in_range = 0;  // and took
  int taken = 0;
  int long_taken = 0;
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
    const TokenResult result = CheckToken(token, after, kStartingFlags[i & 1]);
    ++tokens;
    if (result.accepted) {
      ++taken;
      if (token.size() > 20) ++long_taken;
    }
    if (!result.must_decline) {
      ++in_range;
      if (result.accepted) ++taken_in_range;
    }
    if (::testing::Test::HasFailure()) break;  // the first disagreement is enough
  }
  std::printf(
      "[          ] %d tokens, %d in the short way's range, %d of those taken (%d over "
      "20 characters); %d taken in all\n",
      tokens, in_range, taken_in_range, long_taken, taken);
  EXPECT_GE(in_range, tokens / 2);
  // The short way must go on taking the numbers it is meant for.
  EXPECT_GE(taken_in_range, in_range * 90 / 100);
  EXPECT_GE(long_taken, tokens / 20);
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

TEST_F(ShortWaysTest, FormatDoubleShortAgreesOnTheEdgeValues) {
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

TEST_F(ShortWaysTest, FormatDoubleShortAgreesWithTheGeneralWayOnRandomDoubles) {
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

// --- a number line read ---

// What one statement left: the value, the pending error, the unit's flags, the next character
// and how many reads had been made.
struct Statement {
  std::uint64_t bits;
  std::int32_t pending;
  std::uint16_t status;
  int next;
  int reads;
  bool operator==(const Statement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Statement& s) {
  return out << "{bits " << std::hex << s.bits << std::dec << " pending " << s.pending << " status "
             << s.status << " next " << s.next << " reads " << s.reads << "}";
}

// The statement step by step: ReadReal, the store as a double through the unit (a finite value
// beyond the double range traps there), the rest of the line.
double NumberLineStepByStep() {
  const Extended value = ReadReal(ConsoleInput);
  FloatEnv& unit = FloatUnit();
  FloatEnv trial{unit.control, unit.status};
  const double stored = ExtendedToDouble(value, trial);
  if (UnmaskedFlags(trial) != 0) return FpuStoreDouble(value);
  unit.status = trial.status;
  DiscardLine(ConsoleInput);
  return stored;
}

std::vector<ReadStep> InChunks(const std::string& input, std::size_t chunk) {
  std::vector<ReadStep> reads;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    reads.push_back(ReadStep{input.substr(at, chunk)});
  }
  return reads;
}

// The statements on scripted reads, under a control word that masks every condition or the
// programs' own one (with input that does not trap).
std::vector<Statement> ReadLines(const std::vector<ReadStep>& reads, int statements, bool short_way,
                                 std::uint16_t control = kDefaultFloatControlWord) {
  ScopedFakePlatform fake;
  FloatControlWord = control;
  ResetFloatUnit();
  fake->input.reads.assign(reads.begin(), reads.end());
  std::vector<Statement> seen;
  for (int i = 0; i < statements; ++i) {
    PendingIoError = 0;
    FloatUnit().status = kStartingFlags[i % 3 == 0 ? 1 : 0];
    const double value = short_way ? ReadRealLine(ConsoleInput) : NumberLineStepByStep();
    Statement s{Bits(value), PendingIoError, FloatUnit().status, 0, 0};
    s.next = TakeChar(ConsoleInput);
    if (s.next != kEndOfInput) PutBackChar(ConsoleInput);
    s.reads = fake->input.read_calls;
    seen.push_back(s);
  }
  return seen;
}

// A line of the random mix: blanks, a number (now and then a malformed one, one over 64
// characters, or none at all), perhaps text after it, and a line end.
std::string RandomLine(Random& random) {
  static constexpr const char* kLeads[] = {"", "", "", " ", "  ", "\t", " \t ", "\x01"};
  static constexpr const char* kTails[] = {"",     "",  "",   " ",      "\t",
                                           " abc", "x", "\r", " 12 34", "\rq"};
  static constexpr const char* kEnds[] = {"\r\n", "\r\n", "\n", "\n", "\r\r\n", "\n\r\n"};
  std::string line = kLeads[random.Below(8)];
  switch (random.Below(12)) {
    case 0:
      break;  // an empty line or blanks only: the number is on a later line
    case 1:
      line += std::string(65 + random.Below(20), static_cast<char>('1' + random.Below(9)));
      break;
    case 2:
      line += LongIntegerToken(random);
      break;
    case 3:
      line += PrintedToken(random);
      break;
    default: {
      std::string token = RandomToken(random);
      // Nothing beyond the double range: that traps, and has its own test.
      const TokenShape shape = ShapeOf(token);
      if (shape.decimal_exponent > 250) token = "1";
      line += token;
      break;
    }
  }
  line += kTails[random.Below(10)];
  line += kEnds[random.Below(6)];
  return line;
}

TEST_F(ShortWaysTest, ReadRealLineAgreesWithTheStatementStepByStep) {
  Random random(0x9E3779B97F4A7C15ULL);
  int statements_compared = 0;
  for (int script = 0; script < 48; ++script) {
    std::string input;
    const int lines = 40;
    for (int i = 0; i < lines; ++i) input += RandomLine(random);
    switch (script % 4) {
      case 1:
        // A byte 26 in the data ends the input there.
        input.insert(random.Below(static_cast<unsigned>(input.size())), 1, '\x1a');
        break;
      case 2:
        // The input ends without a line end, perhaps inside a number.
        while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
        if (random.Chance(2)) input += "12.5";
        break;
      default:
        break;
    }
    for (const std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
      SCOPED_TRACE(::testing::Message() << "script " << script << " chunk " << chunk << " input \""
                                        << Printable(input) << "\"");
      const std::vector<Statement> short_way = ReadLines(InChunks(input, chunk), lines + 3, true);
      const std::vector<Statement> steps = ReadLines(InChunks(input, chunk), lines + 3, false);
      ASSERT_EQ(short_way.size(), steps.size());
      for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(short_way[i], steps[i]) << "statement " << i;
      }
      statements_compared += static_cast<int>(steps.size());
    }
  }
  EXPECT_EQ(statements_compared, 48 * 9 * 43);
}

TEST_F(ShortWaysTest, ReadRealLineAgreesOnHandPickedLines) {
  struct Case {
    std::string input;
  };
  const Case cases[] = {
      {"3.5\r\n-2\n7"},
      {"3.5"},
      {"3.5\r"},
      {"3.5\r\r\n4\n"},
      {"\r\n\r\n\n  \t 3.5 trailing text\r\n4"},
      {"1.5\x1a"
       "2.5\n"},
      {"\x1a"
       "1\n"},
      {"  \x1a"},
      {""},
      {"\n\n\n"},
      {"1x\n2\n"},
      {".\n-.\ne5\n+\n1e\n1e+\n"},
      {std::string(64, '2') + "\r\n" + std::string(70, '3') + "\n5\n"},
      {std::string(63, '1') + "x9\n"},
      {std::string(120, ' ') + "12.25\r\n"},
      {std::string(126, ' ') + "12.25\r\n"},
      {std::string(127, ' ') + "1\r\n2"},
      {std::string(125, ' ') + "0.1\r\n"},
      {std::string(124, ' ') + "0.1\r\n"},
      {"4.9e-324\n2.2250738585072011e-308\n-0\n0e600\n1e-400\n"},
      {"1.7976931348623157e308\n-1.7976931348623158e308\n"},
      {"12345678901234567890123456789\r\n0.000000000000000000000000000001\n"},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
      SCOPED_TRACE(::testing::Message()
                   << "chunk " << chunk << " input \"" << Printable(c.input) << "\"");
      EXPECT_EQ(ReadLines(InChunks(c.input, chunk), 8, true),
                ReadLines(InChunks(c.input, chunk), 8, false));
    }
  }
}

// Other control words: a lower precision or another rounding, all masked, where the short way
// must step aside or agree.
TEST_F(ShortWaysTest, ReadRealLineAgreesUnderOtherControlWords) {
  const std::uint16_t controls[] = {
      kDefaultFloatControlWord | kFloatAllExceptions,
      (kDefaultFloatControlWord & ~kPrecisionControlMask) | kPrecision53 | kFloatAllExceptions,
      (kDefaultFloatControlWord & ~kPrecisionControlMask) | kPrecision24 | kFloatAllExceptions,
      kDefaultFloatControlWord | kRoundTowardZero | kFloatAllExceptions,
      kDefaultFloatControlWord | kRoundUp | kFloatAllExceptions,
  };
  const std::string input =
      "0.1\r\n2.675\n1.7976931348623158e308\n1e400\n-1e400\n4.9e-324\n1e5000\n"
      "12345678901234567890123456789\r\n9007199254740993\n0.30000000000000004 x\n" +
      std::string(64, '7') + "\n";
  for (const std::uint16_t control : controls) {
    for (const std::size_t chunk : {1, 5, 13, 128}) {
      SCOPED_TRACE(::testing::Message()
                   << "control " << std::hex << control << std::dec << " chunk " << chunk);
      EXPECT_EQ(ReadLines(InChunks(input, chunk), 13, true, control),
                ReadLines(InChunks(input, chunk), 13, false, control));
    }
  }
}

// Failed reads among the chunks: the failed TakeChar gives the end of input, the code is
// pending, and the next read goes on with the data.
TEST_F(ShortWaysTest, ReadRealLineAgreesAcrossFailedReads) {
  struct Case {
    std::vector<ReadStep> reads;
  };
  const ReadStep failed{"", platform::kErrorAccessDenied};
  const ReadStep closed_pipe{"", platform::kErrorBrokenPipe};
  const Case cases[] = {
      {{ReadStep{"1.5\r\n2"}, failed, ReadStep{".5\n3\n"}}},
      {{ReadStep{"12"}, failed, ReadStep{"3\r\n4\n"}}},
      {{ReadStep{"12\r"}, failed, ReadStep{"\n4\n"}}},
      {{failed, ReadStep{"7\n"}, failed, failed, ReadStep{"8"}}},
      {{ReadStep{"  "}, failed, ReadStep{"9 x\n10\n"}}},
      {{ReadStep{"1e"}, failed, ReadStep{"5\n"}}},
      {{ReadStep{"6.25"}, closed_pipe, ReadStep{"never\n"}}},
      {{ReadStep{"6.25\r\n"}, ReadStep{""}, ReadStep{"never\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first read \"" << Printable(c.reads[0].bytes) << "\"");
    EXPECT_EQ(ReadLines(c.reads, 6, true), ReadLines(c.reads, 6, false));
  }
}

// A finite number beyond the double range traps at its store, before the rest of its line is
// read; a scaling beyond the extended range traps inside the read.
// Under a stricter control word an inexact step or an underflowing store traps as well.
TEST_F(ShortWaysTest, ReadRealLineTrapsWhereTheStatementStepByStepTraps) {
  constexpr std::uint16_t kStrict = kDefaultFloatControlWord & ~kFloatAllExceptions;
  constexpr std::uint16_t kUnderflowTraps = kDefaultFloatControlWord & ~kFloatUnderflow;
  struct Case {
    const char* input;
    std::uint16_t control;
    int status;  // the run-time error number that ends the run
  };
  const Case cases[] = {
      {"1.5\n1e400\n2\n", kDefaultFloatControlWord, 205},
      {"1.5\r\n-1e400 x\r\n2\n", kDefaultFloatControlWord, 205},
      {"1.8e308\n", kDefaultFloatControlWord, 205},
      {"1.7976931348623159e308\n", kDefaultFloatControlWord, 205},
      {"2\n1e5000\r\n3\n", kDefaultFloatControlWord, 205},
      {"1000000000000000000000000000000e300\n", kDefaultFloatControlWord, 205},
      {"1.5\n0.1\n2\n", kStrict, 207},
      {"1.5\n123456789012345678901234\n", kStrict, 207},
      {"1.5\n2.25\n-0\n", kStrict, 0},
      {"2\n1e-310\n3\n", kUnderflowTraps, 206},
      {"2\n2.2250738585072014e-308\n3\n", kUnderflowTraps, 0},
  };
  for (const Case& c : cases) {
    const char* const input = c.input;
    const std::uint16_t control = c.control;
    for (const std::size_t chunk : {1, 3, 7, 128}) {
      SCOPED_TRACE(::testing::Message() << "chunk " << chunk << " control " << std::hex << control
                                        << std::dec << " input \"" << Printable(input) << "\"");
      struct Run {
        int status;
        std::vector<std::uint64_t> values;
        std::uint32_t position;
        std::uint32_t end;
        int reads;
      };
      Run runs[2];
      for (int way = 0; way < 2; ++way) {
        ScopedFakePlatform fake;
        const std::vector<ReadStep> reads = InChunks(input, chunk);
        fake->input.reads.assign(reads.begin(), reads.end());
        Run& run = runs[way];
        run.status = RunFrame(kCoreOnlyTable, [&run, way, control] {
          FloatControlWord = control;
          ResetFloatUnit();
          for (int i = 0; i < 4; ++i) {
            run.values.push_back(
                Bits(way == 0 ? ReadRealLine(ConsoleInput) : NumberLineStepByStep()));
          }
        });
        run.position = ConsoleInput.position;
        run.end = ConsoleInput.end;
        run.reads = fake->input.read_calls;
      }
      EXPECT_EQ(runs[0].status, c.status);
      EXPECT_EQ(runs[0].status, runs[1].status);
      EXPECT_EQ(runs[0].values, runs[1].values);
      EXPECT_EQ(runs[0].position, runs[1].position);
      EXPECT_EQ(runs[0].end, runs[1].end);
      EXPECT_EQ(runs[0].reads, runs[1].reads);
    }
  }
}

// --- a result line written ---

struct LineCase {
  const char* name;
  std::vector<LinePiece> pieces;
};

// The line piece by piece: PutText, PutChar, the field as PutReal writes the double widened to
// extended, then the line end.
void PutLineStepByStep(const std::vector<LinePiece>& pieces) {
  for (const LinePiece& piece : pieces) {
    switch (piece.kind) {
      case LinePiece::Kind::kText:
        PutText(ConsoleOutput, piece.text);
        break;
      case LinePiece::Kind::kChar:
        PutChar(ConsoleOutput, piece.text[0]);
        break;
      case LinePiece::Kind::kField: {
        FloatEnv& unit = FloatUnit();
        FloatEnv load{unit.control, unit.status};
        const Extended value = ExtendedFromDouble(piece.field, load);
        unit.status = load.status;
        PutReal(ConsoleOutput, value, 5, 2);
        break;
      }
    }
  }
  PutLineEnd(ConsoleOutput);
}

// PutResultLine takes its pieces as a list written at the call.
void PutLineAtOnce(const std::vector<LinePiece>& p) {
  switch (p.size()) {
    case 0:
      PutResultLine({});
      break;
    case 1:
      PutResultLine({p[0]});
      break;
    case 2:
      PutResultLine({p[0], p[1]});
      break;
    case 3:
      PutResultLine({p[0], p[1], p[2]});
      break;
    case 4:
      PutResultLine({p[0], p[1], p[2], p[3]});
      break;
    case 6:
      PutResultLine({p[0], p[1], p[2], p[3], p[4], p[5]});
      break;
    case 10:
      PutResultLine({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
      break;
    default:
      FAIL() << "no list of " << p.size() << " pieces";
  }
}

constexpr char kPlus = '+';
constexpr char kEquals = '=';
constexpr char kBlank = ' ';
const std::string kLongText(100, 'w');
const std::string kLongestText(126, 'z');

std::vector<LineCase> LineCases() {
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"max", {LineText("max="), LineField(3.25)}},
      {"min", {LineText("min="), LineField(-0.005)}},
      {"mean", {LineText("srednee arifmeti4eskoe ravno: "), LineField(123456.789)}},
      {"two fields",
       {LineText("minimalnye po modulu elementy: "), LineField(0.125), LineText(", "),
        LineField(-0.0)}},
      {"sum",
       {LineText("summa minimalyh po modulu elementov: "), LineField(9.999), LineChar(kPlus),
        LineField(99.995), LineChar(kEquals), LineField(109.994)}},
      {"exponent form", {LineText("max="), LineField(1e300)}},
      {"infinity", {LineText("min="), LineField(-inf)}},
      {"nan", {LineField(std::numeric_limits<double>::quiet_NaN())}},
      {"twenty digits", {LineText("max="), LineField(1e20), LineChar(kBlank), LineField(1)}},
      {"subnormal", {LineText("min="), LineField(4.9e-324)}},
      {"empty", {}},
      {"char only", {LineChar(kEquals)}},
      {"long text", {LineText(kLongText), LineField(2.675), LineChar(kBlank), LineField(1.005)}},
      {"longest text", {LineText(kLongestText)}},
      {"ten fields",
       {LineField(1234567.891), LineField(-1234567.891), LineField(0.995), LineField(1e15),
        LineField(1e14), LineField(99999999999999.99), LineField(-2.5), LineField(0.015),
        LineField(1e17), LineField(12.5)}},
  };
}

struct Written {
  std::vector<std::string> writes;
  std::int32_t pending;
  std::uint16_t status;
  std::uint32_t position;
  bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Written& w) {
  out << "{pending " << w.pending << " status " << w.status << " position " << w.position
      << " writes";
  for (const std::string& write : w.writes) out << " [" << write.size() << "] \"" << write << "\"";
  return out << "}";
}

// A fill of `offset` bytes (none at all, not even the opening, for -1), the line, a second line
// "ok" and a flush.
Written WriteLine(const std::vector<LinePiece>& pieces, int offset, bool device, bool at_once,
                  std::uint16_t flags) {
  ScopedFakePlatform fake;
  FloatControlWord = kDefaultFloatControlWord;
  ResetFloatUnit();
  fake->output.file_type = device ? platform::kFileTypeChar : platform::kFileTypeDisk;
  if (offset >= 0) PutText(ConsoleOutput, std::string(static_cast<std::size_t>(offset), 'a'));
  FloatUnit().status = flags;
  if (at_once) {
    PutLineAtOnce(pieces);
  } else {
    PutLineStepByStep(pieces);
  }
  Written written{{}, PendingIoError, FloatUnit().status, ConsoleOutput.position};
  PutText(ConsoleOutput, "ok");
  PutLineEnd(ConsoleOutput);
  FlushStream(ConsoleOutput);
  written.writes = fake->output.writes;
  return written;
}

TEST_F(ShortWaysTest, PutResultLineWritesWhatThePiecesWriteAtEveryOffset) {
  int compared = 0;
  for (const LineCase& line : LineCases()) {
    for (const bool device : {false, true}) {
      for (int offset = -1; offset < static_cast<int>(kStreamBufferSize); ++offset) {
        const std::uint16_t flags = kStartingFlags[offset & 1];
        SCOPED_TRACE(::testing::Message() << line.name << " device " << device << " offset "
                                          << offset << " flags " << flags);
        const Written at_once = WriteLine(line.pieces, offset, device, true, flags);
        const Written steps = WriteLine(line.pieces, offset, device, false, flags);
        ASSERT_EQ(at_once, steps);
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 15 * 2 * 129);
}

// A line written in a program frame after `offset` bytes, at once (way 0) or piece by piece
// (way 1), then one more line; under `control`, and with the first write-out failing when asked.
// The exit status and what reached the handle; a report names the place of its check, which
// differs between the ways, so only its number is kept.
struct FrameOutcome {
  int status;
  std::vector<std::string> writes;
};

FrameOutcome WriteLineInFrame(const std::vector<LinePiece>& pieces, bool device, int offset,
                              int way, bool failing_write, std::uint16_t control) {
  ScopedFakePlatform fake;
  fake->output.file_type = device ? platform::kFileTypeChar : platform::kFileTypeDisk;
  // The fill writes nothing out: the first write-out is the line's.
  if (failing_write) fake->output.write_errors = {platform::kErrorDiskFull};
  FrameOutcome outcome;
  outcome.status = RunFrame(kCoreOnlyTable, [&pieces, offset, way, control] {
    PutText(ConsoleOutput, std::string(static_cast<std::size_t>(offset), 'a'));
    FloatControlWord = control;
    ResetFloatUnit();
    if (way == 0) {
      PutLineAtOnce(pieces);
    } else {
      PutLineStepByStep(pieces);
      CheckIo();
    }
    PutText(ConsoleOutput, "after");
    PutLineEnd(ConsoleOutput);
    CheckIo();
  });
  for (const std::string& write : fake->output.writes) {
    outcome.writes.push_back(write.rfind("Runtime error", 0) == 0 ? write.substr(0, 17) : write);
  }
  return outcome;
}

// The line written both ways in a frame: the two must end alike and leave the same bytes at the
// handle. Returns the exit status.
int BothWaysInFrame(const std::vector<LinePiece>& pieces, bool device, int offset,
                    bool failing_write, std::uint16_t control) {
  const FrameOutcome at_once = WriteLineInFrame(pieces, device, offset, 0, failing_write, control);
  const FrameOutcome in_pieces =
      WriteLineInFrame(pieces, device, offset, 1, failing_write, control);
  EXPECT_EQ(at_once.status, in_pieces.status);
  EXPECT_EQ(at_once.writes, in_pieces.writes);
  return at_once.status;
}

// The same with a failing write-out: the statement's CheckIo ends the run with the code, and what
// reached the handle before the report must be the same.
TEST_F(ShortWaysTest, PutResultLineWithAFailingWriteLeavesWhatThePiecesLeave) {
  int failed_runs = 0;
  for (const LineCase& line : LineCases()) {
    for (const bool device : {false, true}) {
      for (int offset = 0; offset < static_cast<int>(kStreamBufferSize); ++offset) {
        SCOPED_TRACE(::testing::Message()
                     << line.name << " device " << device << " offset " << offset);
        failed_runs +=
            BothWaysInFrame(line.pieces, device, offset, true, kDefaultFloatControlWord) != 0;
      }
    }
  }
  // Every device line fails at its line end; a file line only where it passes the buffer's end.
  EXPECT_GE(failed_runs, 15 * 128);
}

// Under a control word that leaves more conditions unmasked, a field that raises one traps: the
// short way must step aside and the line end where the pieces end it.
TEST_F(ShortWaysTest, PutResultLineTrapsWhereThePiecesTrap) {
  const std::uint16_t controls[] = {
      kDefaultFloatControlWord & ~kFloatAllExceptions, kDefaultFloatControlWord & ~kFloatPrecision,
      kDefaultFloatControlWord & ~kFloatUnderflow, kDefaultFloatControlWord & ~kFloatDenormal};
  int trapped = 0;
  for (const std::uint16_t control : controls) {
    for (const LineCase& line : LineCases()) {
      for (const bool device : {false, true}) {
        for (const int offset : {0, 1, 60, 100, 127}) {
          SCOPED_TRACE(::testing::Message()
                       << line.name << " control " << std::hex << control << std::dec << " device "
                       << device << " offset " << offset);
          trapped += BothWaysInFrame(line.pieces, device, offset, false, control) != 0;
        }
      }
    }
  }
  // Under the first two control words at least the lines with an inexact field trap: min, mean,
  // sum, exponent form, long text and ten fields, on both kinds of handle at every offset.
  EXPECT_GE(trapped, 2 * 6 * 2 * 5);
}

// A field made once is copied when its value comes again under the same control word; under
// another rounding or precision its text is made again, as the pieces make it, not copied.
TEST_F(ShortWaysTest, PutResultLineMakesAFieldAgainUnderAnotherControlWord) {
  // Just below 0.005: its digits round up to nearest, down when the rounding is directed down.
  const double below_half = std::nextafter(0.005, 0.0);
  const std::vector<LinePiece> line = {LineField(below_half),  LineChar(kBlank),
                                       LineField(-below_half), LineChar(kBlank),
                                       LineField(2.675),       LineField(1.0 / 3)};
  const std::uint16_t others[] = {kRoundUp, kRoundDown, kRoundTowardZero, kPrecision53,
                                  kPrecision24};
  int differing = 0;
  for (const std::uint16_t other : others) {
    const auto control = static_cast<std::uint16_t>(
        (kDefaultFloatControlWord & ~(kRoundingControlMask | kPrecisionControlMask)) |
        (other & kRoundingControlMask ? kPrecision64 | other : kRoundToNearest | other));
    SCOPED_TRACE(::testing::Message() << "control " << std::hex << control);
    ScopedFakePlatform fake;
    fake->output.file_type = platform::kFileTypeDisk;
    FloatControlWord = kDefaultFloatControlWord;
    ResetFloatUnit();
    PutLineAtOnce(line);
    PutLineAtOnce(line);  // the same values again: copied
    FloatControlWord = control;
    ResetFloatUnit();
    PutLineAtOnce(line);
    const std::uint16_t at_once_status = FloatUnit().status;
    ResetFloatUnit();
    PutLineStepByStep(line);
    EXPECT_EQ(FloatUnit().status, at_once_status);
    FlushStream(ConsoleOutput);
    std::string written;
    for (const std::string& write : fake->output.writes) written += write;
    std::vector<std::string> lines;
    for (std::size_t from = 0, end; (end = written.find("\r\n", from)) != std::string::npos;
         from = end + 2) {
      lines.push_back(written.substr(from, end - from));
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[3]);
    differing += lines[2] != lines[0];
  }
  // Rounding down or toward zero and the 24-bit precision change some of the digits.
  EXPECT_GE(differing, 3);
}

// PutLineInPlace on its own against PutText and PutLineEnd, with the first write-out failing.
TEST_F(ShortWaysTest, PutLineInPlaceWritesWhatPutTextAndPutLineEndWrite) {
  const std::string lines[] = {"",
                               "x",
                               "vvedite 10 elementov massiva",
                               "Exit?(y/n)",
                               std::string(100, 'q'),
                               std::string(125, 'r'),
                               std::string(126, 's'),
                               std::string(127, 't'),
                               std::string(200, 'u')};
  int taken = 0;
  for (const std::string& line : lines) {
    for (const bool device : {false, true}) {
      for (const bool failing : {false, true}) {
        for (int offset = -1; offset < static_cast<int>(kStreamBufferSize); ++offset) {
          SCOPED_TRACE(::testing::Message() << "line of " << line.size() << " device " << device
                                            << " failing " << failing << " offset " << offset);
          Written ways[2];
          for (int way = 0; way < 2; ++way) {
            ScopedFakePlatform fake;
            fake->output.file_type = device ? platform::kFileTypeChar : platform::kFileTypeDisk;
            if (offset >= 0) {
              PutText(ConsoleOutput, std::string(static_cast<std::size_t>(offset), 'a'));
            }
            if (failing) fake->output.write_errors = {platform::kErrorNoData};
            if (way == 0) {
              if (PutLineInPlace(ConsoleOutput, line.data(), line.size())) {
                ++taken;
              } else {
                PutText(ConsoleOutput, line);
                PutLineEnd(ConsoleOutput);
              }
            } else {
              PutText(ConsoleOutput, line);
              PutLineEnd(ConsoleOutput);
            }
            ways[way] = Written{{}, PendingIoError, 0, ConsoleOutput.position};
            PutText(ConsoleOutput, "ok");
            PutLineEnd(ConsoleOutput);
            FlushStream(ConsoleOutput);
            ways[way].writes = fake->output.writes;
          }
          ASSERT_EQ(ways[0], ways[1]);
        }
      }
    }
  }
  // A line and its end in the room left, with a byte to spare: taken at the offsets below
  // 126 - length, on an open stream.
  int expected = 0;
  for (const std::string& line : lines) {
    for (int offset = 0; offset < static_cast<int>(kStreamBufferSize); ++offset) {
      expected += line.size() + 2 < kStreamBufferSize - static_cast<std::size_t>(offset);
    }
  }
  EXPECT_EQ(taken, 4 * expected);
}

}  // namespace
}  // namespace tenreals
