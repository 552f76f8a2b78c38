// The commonest numbers of a number line in one word: a token of an optional minus sign and
// digits with at most one point, which ends, with the blank after it, within the eight
// characters after the sign. Whether a token is one is the scanner's rule (ScanWord,
// decimal_scan.h); its value is the one the general steps give it at 64-bit precision to
// nearest, stored as a double: an integer of up to eight digits exactly, a fraction W / 10^f
// exactly where 5^f divides W, otherwise with the bits and flags of the quotient by the table's
// 10^f rounded to 64 bits and then to 53 (InexactQuotientToDouble).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "support/text/decimal_scan.h"
#include "support/text/power_of_ten.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/normal_arithmetic.h"

namespace tenreals {

// The control bits that decide whether a word number may be taken, and the only setting that
// lets it: 64-bit precision, to nearest, the precision condition masked. (It raises the
// precision flag and nothing else.)
inline constexpr std::uint16_t kWordNumberControlMask =
    kPrecisionControlMask | kRoundingControlMask | kFloatPrecision;
inline constexpr std::uint16_t kWordNumberControl =
    kPrecision64 | kRoundToNearest | kFloatPrecision;

namespace word_number {

// For each count of fraction digits f: the odd part of 10^f, 5^f, for a test whether it divides
// a whole (a whole below 2^64 is a multiple of 5^f when its product with the inverse of 5^f
// modulo 2^64 is at most (2^64 - 1) / 5^f, and that product is then the quotient), and the
// table's 10^f with its reciprocal.
struct Fraction {
  std::uint64_t inverse;
  std::uint64_t largest_quotient;
  std::uint64_t significand;
  std::uint64_t reciprocal;
  std::int32_t exponent;
};
inline constexpr auto kFractions = [] {
  std::array<Fraction, 8> fractions{};
  std::uint64_t power = 1;
  for (std::size_t f = 0; f < fractions.size(); ++f) {
    // Newton's iteration doubles the bits of the inverse that are right: 3 of an odd number's
    // are its own inverse's.
    std::uint64_t inverse = power;
    for (int i = 0; i < 5; ++i) inverse *= 2 - power * inverse;
    const Extended& ten = PowerOfTenTable[f];
    fractions[f] = Fraction{inverse, ~0ULL / power, ten.significand, PowerOfTenReciprocals[f],
                            BiasedExponent(ten) - kExtendedExponentBias};
    power *= 5;
  }
  return fractions;
}();
static_assert(kFractions[7].inverse * 78125 == 1 &&
              kFractions[7].largest_quotient == ~0ULL / 78125);

}  // namespace word_number

// The value of the digits of a token without an exponent, `whole` / 10^`fraction_digits`
// (fraction_digits below 8, whole below 10^8), as the general steps give it at 64-bit precision
// to nearest (the digits gathered exactly, one quotient by the table's 10^f rounded to 64 bits)
// stored as a double (rounded to 53 bits), with its sign: the precision flag in `raised` when a
// rounding lost bits.
[[gnu::always_inline]] inline double DecimalFractionToDouble(bool negative, std::uint64_t whole,
                                                             std::uint32_t fraction_digits,
                                                             std::uint16_t& raised) {
  raised = 0;
  const std::uint64_t sign = static_cast<std::uint64_t>(negative) << 63;
  if ((fraction_digits == 0) | (whole == 0)) {
    // Exact as a double, an integer below 2^53 (zero with its sign).
    const double exact = static_cast<double>(static_cast<std::int64_t>(whole));
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(exact) | sign);
  }
  const word_number::Fraction& fraction = word_number::kFractions[fraction_digits];
  if (whole * fraction.inverse <= fraction.largest_quotient) {
    // An exact quotient, (whole / 5^f) / 2^f, below 2^27 and above 2^-7: a normal double.
    const double exact = static_cast<double>(static_cast<std::int64_t>(whole * fraction.inverse));
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(exact) -
                                  (static_cast<std::uint64_t>(fraction_digits) << 52)) |
                                 sign);
  }
  // An inexact quotient by a low entry of the table, as ScaleShort takes it and the double store
  // rounds it; from 10^-7 to 10^8 its double is normal.
  const int shift = std::countl_zero(whole);
  FloatEnv env{kDefaultFloatControlWord, 0};
  const double value =
      InexactQuotientToDouble(negative, whole << shift, 63 - shift, fraction.significand,
                              fraction.exponent, fraction.reciprocal, env);
  raised = env.status;
  return value;
}

// The token at the start of `word`, the bytes from a reader's position on (the first in the low
// byte), when it is an optional '-' (`negative`) and then a number in one word by the scanner's
// rule (ScanWord), whose ending blank lies among the `available` bytes from the position on:
// `length`, the index of that blank, its byte and the one after it (`ending`, 0 for the one
// after when it lies past the word), and the value stored as a double with the flags its
// roundings raise, as DecimalFractionToDouble gives them. `word` holds the eight bytes after the
// sign when there is one. False for any other token.
struct WordNumber {
  double value;
  std::uint32_t length;
  std::uint32_t ending;
  std::uint16_t raised;
};
[[gnu::always_inline]] inline bool TakeWordNumber(std::uint64_t word, std::uint32_t negative,
                                                  std::uint32_t available, WordNumber& number) {
  using namespace decimal_scan;
  const WordToken token = ScanWord(word);
  const WordRuns runs = token.runs;
  const std::uint32_t after_runs = token.after_runs;
  // One branch: the scanner's rule, and the blank lies among the bytes there.
  if (!(token.ends & (negative + after_runs < available))) return false;
  const std::uint32_t integer_digits = LowestByte(runs.stop);
  const std::uint32_t fraction_digits = runs.point != 0 ? after_runs - integer_digits - 1 : 0;
  number.length = negative + after_runs;
  number.ending = static_cast<std::uint32_t>(word >> (8 * after_runs) & 0xFFFF);
  number.value = DecimalFractionToDouble(negative != 0, RunsValue(runs, after_runs),
                                         fraction_digits, number.raised);
  return true;
}

}  // namespace tenreals
