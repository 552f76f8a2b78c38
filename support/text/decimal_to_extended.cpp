// From decimal text to the extended format: the value of a scanned token (decimal_scan.h), by the
// general steps or, at 64-bit precision to nearest, by the fast ones, which give the same bits
// and flags and decline what they do not cover.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/text/decimal_scaling.h"
#include "support/text/decimal_scan.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/normal_arithmetic.h"

namespace tenreals {

using namespace decimal_scaling;

namespace {

constexpr Extended kDigitValues[10] = {ExtendedFromUnsigned(0), ExtendedFromUnsigned(1),
                                       ExtendedFromUnsigned(2), ExtendedFromUnsigned(3),
                                       ExtendedFromUnsigned(4), ExtendedFromUnsigned(5),
                                       ExtendedFromUnsigned(6), ExtendedFromUnsigned(7),
                                       ExtendedFromUnsigned(8), ExtendedFromUnsigned(9)};

// The largest integer that can take one more digit (x10, + 9) and still be represented exactly
// at the precision that `control` selects. Up to there the steps of the accumulation are exact
// and raise no flag, so gathering the digits as an integer gives their value and flags.
constexpr std::uint64_t ExactDigitLimit(std::uint16_t control) {
  switch (control & kPrecisionControlMask) {
    case kPrecision24:
      return ((1ULL << 24) - 10) / 10;
    case kPrecision53:
      return ((1ULL << 53) - 10) / 10;
    default:
      return (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
  }
}

// Up to this many digits the scanner's integer is their value, and at 64-bit precision every
// step of gathering them is exact.
constexpr std::uint32_t kExactDigits = 19;
static_assert(ExactDigitLimit(kPrecision64) >= kDecimalPowers[kExactDigits - 1]);

// The digits' value as the accumulation gives it, each step (x10, + digit) an extended operation:
// gathered as an integer while every step is exact at the precision in force, which gives the
// very value and flags of the extended steps; from there on in the wide form where it applies,
// then as operations.
template <class Arithmetic>
Extended Mantissa(const DecimalToken& token, const Arithmetic& arithmetic) {
  const std::uint64_t exact_limit = ExactDigitLimit(arithmetic.Control());
  const std::uint32_t count = token.DigitCount();
  // The integer's prefixes grow, so every step is exact when the last one starts within the
  // limit.
  if (count <= kExactDigits && token.whole / 10 <= exact_limit) {
    return ExtendedFromUnsigned(token.whole);
  }
  const bool wide_digits = Arithmetic::kFastForms && NormalArithmeticApplies(arithmetic.Control());
  std::uint64_t whole = 0;
  enum class Stage { kExact, kWide, kOperations } stage = Stage::kExact;
  WideDigits wide(1);
  Extended accumulator = kExtendedPositiveZero;
  auto leave_wide = [&] {
    if (wide.Inexact()) arithmetic.RaisePrecision();
    accumulator = wide.Value();
    stage = Stage::kOperations;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned digit = token.DigitAt(i);
    if (stage == Stage::kExact) {
      if (whole <= exact_limit) {
        whole = whole * 10 + digit;
        continue;
      }
      if (wide_digits) {
        stage = Stage::kWide;
        wide = WideDigits(whole);
      } else {
        stage = Stage::kOperations;
        accumulator = ExtendedFromUnsigned(whole);
      }
    }
    if (stage == Stage::kWide) {
      wide.TakeDigit(digit);
      if (wide.Large()) leave_wide();
      continue;
    }
    accumulator = arithmetic.Multiply(accumulator, kTen);
    accumulator = arithmetic.Add(accumulator, kDigitValues[digit]);
  }
  // The wide form hands over its flag once, when it is taken.
  if (stage == Stage::kWide) leave_wide();
  return stage == Stage::kExact ? ExtendedFromUnsigned(whole) : accumulator;
}

// The general steps: the mantissa, scaled, with its sign; on an error the mantissa of the digits
// before it.
template <class Arithmetic>
RealParse Convert(const DecimalToken& token, const Arithmetic& arithmetic) {
  const Extended mantissa = Mantissa(token, arithmetic);
  if (token.error_position != 0) return RealParse{mantissa, token.error_position};
  const Extended value = Scale(mantissa, token.decimal_exponent, arithmetic);
  return RealParse{token.negative ? Negate(value) : value, 0};
}

// A number taken the fast way: its sign, its value (zero, or significand and exponent of a normal
// extended number) and whether a step was inexact.
struct ShortNumber {
  bool negative = false;
  bool zero = false;
  Unpacked x{};
  bool inexact = false;
};

// The significand of a long digit string as ShortValue takes it: 0 for zero, otherwise normal
// (significand * 2^(exponent - 63)), and whether a step was inexact.
struct LongSignificand {
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  bool inexact = false;
};

// Whether one of the digits from d to end is not 0 (a point among them counts as a 0), where at
// least eight digits of the token lie before end. Eight at a time: a digit or the point plus
// 0x4F sets its byte's top bit exactly when it is a digit above 0, and carries into no other
// byte (all of them lie below 0x3A). The last word ends at end, its bytes before d dropped.
bool AnyDigitAboveZero(const unsigned char* d, const unsigned char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kAdded = 0x4F4F4F4F4F4F4F4FULL;
    constexpr std::uint64_t kTops = 0x8080808080808080ULL;
    std::uint64_t tops = 0;
    std::uint64_t word;
    for (; end - d >= 8; d += 8) {
      std::memcpy(&word, d, sizeof word);
      tops |= word + kAdded;
    }
    if (d != end) {
      std::memcpy(&word, end - 8, sizeof word);
      tops |= (word + kAdded) >> (8 * (8 - (end - d)));
    }
    return (tops & kTops) != 0;
  } else {
    bool nonzero = false;
    for (; d != end; ++d) nonzero |= *d != '0' && *d != '.';
    return nonzero;
  }
}

// The significand of a string of more than kExactDigits digits: gathered as an integer while
// every step is exact (the first kExactDigits always are), then in the wide form. Out of its
// caller's line, as such strings are few.
// (The token's parts come by value and the result goes back in registers, so that neither the
// token nor the caller's number has to stand in memory.)
[[gnu::noinline]] LongSignificand TakeLongSignificand(const unsigned char* digits,
                                                      const unsigned char* fraction,
                                                      std::uint32_t integer_digits,
                                                      std::uint32_t fraction_digits) {
  using decimal_scan::AppendDigits;
  constexpr std::uint64_t kExactLimit = ExactDigitLimit(kPrecision64);
  // The digits run on from the integer digits to the fraction digits, over the point if any.
  const std::uint32_t leading = std::min(integer_digits, kExactDigits);
  std::uint64_t whole = AppendDigits(0, digits, leading);
  const unsigned char* d = digits + leading;
  if (leading < kExactDigits) {
    whole = AppendDigits(whole, fraction, kExactDigits - leading);
    d = fraction + (kExactDigits - leading);
  }
  std::uint32_t left = integer_digits + fraction_digits - kExactDigits;
  for (; left > 0 && whole <= kExactLimit; --left) {
    if (*d == '.') ++d;
    whole = whole * 10 + (*d++ - '0');
  }
  if (whole == 0) return LongSignificand{};
  if (left == 0) {
    const int shift = std::countl_zero(whole);
    return LongSignificand{whole << shift, 63 - shift, false};
  }
  WideDigits wide(whole);
  for (; left > 0 && !wide.PastDigits(); --left) {
    if (*d == '.') ++d;
    wide.TakeDigit(*d++ - '0');
  }
  // Only whether one of the rest is not 0 still counts.
  if (left > 0) wide.TakeDigitsPast(left, AnyDigitAboveZero(d, fraction + fraction_digits));
  return LongSignificand{wide.Significand(), 63 + wide.Exponent(), wide.Inexact()};
}

// The one rule of what the short ways decline: a token of no digit or more than `most_digits`,
// an exponent of more than 4 digits or a decimal exponent of 512 or more in magnitude (a
// malformed token's lies outside too). Each condition is a count that is 0 when it holds, so
// that they make one test, the decimal exponent's range one unsigned comparison; 0 when the
// token lies in the short range.
inline std::uint32_t OutsideShortRange(const DecimalToken& token, std::uint32_t most_digits) {
  return static_cast<std::uint32_t>(token.DigitCount() - 1 >= most_digits) |
         static_cast<std::uint32_t>(token.exponent_digits > 4) |
         static_cast<std::uint32_t>(
             static_cast<std::uint32_t>(token.decimal_exponent + kShortExponentLimit - 1) >
             2 * static_cast<std::uint32_t>(kShortExponentLimit - 1));
}

// The value of a well-formed token of 1 to 64 digits in the short range, as the general steps
// take it at 64-bit precision to nearest; false for any other, a malformed one included.
[[gnu::always_inline]] inline bool ShortValue(const DecimalToken& token, ShortNumber& number) {
  if (OutsideShortRange(token, kRealTokenCapacity) != 0) return false;
  const std::uint32_t count = token.DigitCount();
  number.negative = token.negative;
  number.inexact = false;
  if (count > kExactDigits) [[unlikely]] {
    const LongSignificand long_significand = TakeLongSignificand(
        token.digits, token.fraction, token.integer_digits, token.fraction_digits);
    number.zero = long_significand.significand == 0;
    number.x = Unpacked{long_significand.significand, long_significand.exponent};
    number.inexact = long_significand.inexact;
  } else {
    // (Zero shifts by 63 and stays zero.)
    number.zero = token.whole == 0;
    const int shift = std::countl_zero(token.whole | 1);
    number.x = Unpacked{token.whole << shift, 63 - shift};
  }
  // (Zero is not scaled.)
  const std::int32_t exponent = number.zero ? 0 : token.decimal_exponent;
  if (exponent != 0) number.x = ScaleShort(number.x, exponent, number.inexact);
  return true;
}

// The value of a number taken the fast way, with its sign.
Extended ShortNumberValue(const ShortNumber& number) {
  // (A zero's significand is 0 already.)
  return MakeExtended(
      number.negative,
      number.zero ? 0 : static_cast<std::uint16_t>(number.x.exponent + kExtendedExponentBias),
      number.zero ? 0 : number.x.significand);
}

// The fast way on the process's unit: false when the token does not take it or when it would
// raise a condition the control word leaves unmasked.
[[gnu::always_inline]] inline bool ConvertShortOnUnit(const DecimalToken& token,
                                                      RealParse& parsed) {
  FloatEnv& unit = FloatUnit();
  if (!NormalArithmeticApplies(unit.control)) return false;
  ShortNumber number;
  if (!ShortValue(token, number)) return false;
  // An inexact value when the precision condition is unmasked takes the general steps, which
  // trap; otherwise the flag is raised without a branch on it, as it comes and goes.
  if (number.inexact & ((unit.control & kFloatPrecision) == 0)) return false;
  unit.status |= static_cast<std::uint16_t>(kFloatPrecision * number.inexact);
  parsed.error_position = 0;
  parsed.value = ShortNumberValue(number);
  return true;
}

// The general steps of ConvertOnUnit, out of its callers' line.
[[gnu::noinline]] RealParse ConvertInSteps(const DecimalToken& token) {
  RealParse parsed;
  if (ConvertedOnTrialCopy(
          [&](const EnvArithmetic& arithmetic) { parsed = Convert(token, arithmetic); })) {
    return parsed;
  }
  return Convert(token, UnitArithmetic{});
}

// The conversion on the process's unit: the fast way, or the general steps on a trial copy, or
// the checked operations one by one.
[[gnu::always_inline]] inline RealParse ConvertOnUnit(const DecimalToken& token) {
  RealParse parsed;
  if (ConvertShortOnUnit(token, parsed)) return parsed;
  return ConvertInSteps(token);
}

[[gnu::always_inline]] inline DecimalToken ScanText(std::string_view text) {
  const auto* first = reinterpret_cast<const unsigned char*>(text.data());
  return ScanDecimal<false>(first, first + text.size());
}

// The general steps for a text that the fast way declines, scanned once more: so the token of
// the fast way never has to stand in memory for a call.
[[gnu::noinline]] RealParse ConvertTextInSteps(std::string_view text) {
  return ConvertInSteps(ScanText(text));
}

}  // namespace

RealParse ParseReal(std::string_view text) {
  RealParse parsed;
  if (ConvertShortOnUnit(ScanText(text), parsed)) return parsed;
  return ConvertTextInSteps(text);
}
RealParse ParseRealStepwise(std::string_view text) {
  return Convert(ScanText(text), UnitArithmetic{});
}
RealParse ParseReal(std::string_view text, FloatEnv& env) {
  return Convert(ScanText(text), EnvArithmetic{env});
}

RealParse ConvertDecimalToken(const DecimalToken& token) {
  return ConvertOnUnit(token);
}

}  // namespace tenreals
