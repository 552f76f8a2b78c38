// What the tests of the conversions between text and the extended format share: the control
// words, the small helpers and the step-by-step reference of a conversion, one operation each.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/startup/module_table.h"
#include "support/startup/program_frame.h"
#include "support/text/power_of_ten.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/extended_print.h"

namespace tenreals::real_text_cases {

inline constexpr std::uint16_t kAllMasked = kDefaultFloatControlWord | kFloatAllExceptions;
inline constexpr std::uint16_t kTrappingFlags = kFloatInvalid | kFloatZeroDivide | kFloatOverflow;

inline Extended FromDouble(double value) {
  FloatEnv env;
  return ExtendedFromDouble(value, env);
}

// What a dialogue does with a number: stores the value read as a double and widens it back.
inline Extended StoredAsDouble(Extended value) {
  FloatEnv env;
  const double stored = ExtendedToDouble(value, env);
  return ExtendedFromDouble(stored, env);
}

// x < 10 for a finite, non-negative x.
inline bool IsBelowTenForTest(Extended x) {
  FloatEnv env;
  return Compare(x, ExtendedFromInt(10), env) == Ordering::kLess;
}

inline std::string Text(const RealText& text) {
  return std::string(text.view());
}

inline std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

// The control word of the short ways' cases.
inline constexpr std::uint16_t kControl = kDefaultFloatControlWord;
// The flags a case starts from: none, and the precision flag already raised by an earlier step.
inline constexpr std::uint16_t kStartingFlags[] = {0, kFloatPrecision};

inline constexpr ModuleEntry kCoreOnly[] = {{CoreStartup, CoreShutdown},
                                            {nullptr, ProgramModuleShutdown}};
inline constexpr ModuleTable kCoreOnlyTable{kCoreOnly, 2};

inline std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

inline std::string Printable(std::string_view text) {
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

// The significand of 1, and of every power of two.
inline constexpr std::uint64_t kOne = 1ULL << 63;

inline constexpr Extended Ext(std::uint16_t biased_exponent, std::uint64_t significand,
                              bool negative = false) {
  return MakeExtended(negative, biased_exponent, significand);
}

// A fixed sequence of pseudo-random numbers, the same on every run; or one from a seed of its
// own.
struct Random : oracle::Entropy {
  Random() : Entropy(0x9E3779B97F4A7C15ULL) {}
  explicit Random(std::uint64_t seed) : Entropy(seed) {}
};

// x * 10^n with the table factors, one operation each, as the scaling is described.
inline Extended ScaleStepByStep(Extended x, std::int32_t n, FloatEnv& env) {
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
inline Extended ParseStepByStep(const std::string& text, FloatEnv& env) {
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

inline std::string RandomNumberText(Random& random, unsigned largest_exponent) {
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

// The decimal exponent (written exponent minus fraction digits) of a well-formed token, and the
// number of its exponent digits.
struct TokenShape {
  std::int64_t decimal_exponent = 0;
  std::size_t exponent_digits = 0;
  std::size_t mantissa_digits = 0;
};

inline TokenShape ShapeOf(std::string_view token) {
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

// A token of the random mix: signs, leading zeros, integer and fraction digits up to the whole
// 64 characters, exponents of one to five digits, now and then a character out of place.
inline std::string RandomToken(Random& random) {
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
inline std::string PrintedToken(Random& random) {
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
inline std::string LongIntegerToken(Random& random) {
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

}  // namespace tenreals::real_text_cases
