// The products and quotients of normal numbers at 64-bit precision to nearest, in 64-bit words:
// the fast forms of Multiply and Divide that the conversions between text and the extended
// format take, for the results well inside the normal range. Each is the exact wide result
// rounded once by the decision every operation takes (rounding.h), so it gives the bits and the
// precision flag of the operation it stands for; what it does not cover (a zero, a denormal or
// special operand, a result near either end of the range, another control word) it leaves to that
// operation.
//
// Also here: the accumulation of decimal digits past the range where it is exact (WideDigits),
// each step (x10, + digit) the exact wide result rounded once as the multiplication and the
// addition round it.
#pragma once

#include <bit>
#include <cstdint>

#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/rounding.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

// Whether the fast forms apply under a control word: 64-bit precision, to nearest.
constexpr bool NormalArithmeticApplies(std::uint16_t control) {
  return (control & (kPrecisionControlMask | kRoundingControlMask)) ==
         (kPrecision64 | kRoundToNearest);
}

// A positive value significand * 2^(exponent - 63), the top bit of the significand set, rounded
// once from an exact wide result to 64 significant bits, to nearest with ties to even.
struct Rounded64 {
  std::uint64_t significand;
  std::int32_t exponent;
  bool inexact;
};

// A positive normal number on its way through a chain of such steps: significand *
// 2^(exponent - 63), the top bit of the significand set.
struct Unpacked {
  std::uint64_t significand;
  std::int32_t exponent;
};

inline Unpacked UnpackNormal(const Extended& x) {
  return Unpacked{x.significand, BiasedExponent(x) - kExtendedExponentBias};
}

// a * b * 2^scale for two significands with their top bits set: the product has 127 or 128 bits,
// so 63 or 64 of them are cut, to nearest with ties to even.
inline Rounded64 RoundProduct(std::uint64_t a, std::uint64_t b, std::int32_t scale) {
  const WideInteger product = MultiplyWords(a, b);
  // One place more is cut when the top bit is clear; without a branch.
  const std::uint64_t shift = (product.high >> 63) ^ 1;
  std::uint64_t kept = product.high << shift | (product.low >> 63 & shift);
  // The bits cut, aligned at the top of a word.
  const std::uint64_t lost = product.low << shift;
  std::int32_t exponent = scale + 127 - static_cast<std::int32_t>(shift);
  kept += RoundsUpToNearest(kept, lost);
  if (kept == 0) {
    kept = kExtendedIntegerBit;
    ++exponent;
  }
  return Rounded64{kept, exponent, lost != 0};
}

// a / b for the significands of two normal numbers (top bits set) and their exponents, rounded by
// the remainder of one wide division, which `divide` makes (dividend, remainder) -> quotient.
template <class Divide>
inline Rounded64 QuotientBy(std::uint64_t a, std::int32_t a_exponent, std::uint64_t b,
                            std::int32_t b_exponent, Divide divide) {
  // The quotient of the two significands lies in (1/2, 2): it is taken with 64 bits.
  // (Whether a is above comes and goes with the operands: no branch on it.)
  const auto above = static_cast<std::uint64_t>(a >= b);
  // The dividend's upper word is below b, whose top bit is set: the quotient fits in 64 bits.
  const WideInteger dividend{a >> above, (a & above) << 63};
  std::int32_t exponent = a_exponent - b_exponent - 1 + static_cast<std::int32_t>(above);
  std::uint64_t remainder = 0;
  std::uint64_t quotient = divide(dividend, remainder);
  quotient += QuotientRoundsUpToNearest(quotient, remainder, b);
  if (quotient == 0) {
    quotient = kExtendedIntegerBit;
    ++exponent;
  }
  return Rounded64{quotient, exponent, remainder != 0};
}

inline Rounded64 Quotient(std::uint64_t a, std::int32_t a_exponent, std::uint64_t b,
                          std::int32_t b_exponent) {
  return QuotientBy(a, a_exponent, b, b_exponent,
                    [b](WideInteger dividend, std::uint64_t& remainder) {
                      return DivideWords(dividend, b, remainder);
                    });
}

// The quotient by a significand b whose reciprocal (DivisorReciprocal(b)) stands in for the
// division.
inline Rounded64 QuotientByReciprocal(std::uint64_t a, std::int32_t a_exponent, std::uint64_t b,
                                      std::int32_t b_exponent, std::uint64_t reciprocal) {
  return QuotientBy(a, a_exponent, b, b_exponent,
                    [&](WideInteger dividend, std::uint64_t& remainder) {
                      return DivideWordsByReciprocal(dividend, b, reciprocal, remainder);
                    });
}

// The reciprocal of a divisor b with its top bit set that is not a power of two, to 128 bits:
// ceil(2^191 / b), which lies in (2^127, 2^128), for QuotientByWideReciprocal.
constexpr WideInteger WideReciprocal(std::uint64_t b) {
  // floor((2^191 - 1) / b) + 1, word by word: 2^63 - 1, the top word, is below b.
  std::uint64_t remainder = 0;
  const std::uint64_t high =
      wide_portable::DivideWords(WideInteger{(1ULL << 63) - 1, ~0ULL}, b, remainder);
  const std::uint64_t low = wide_portable::DivideWords(WideInteger{remainder, ~0ULL}, b, remainder);
  return WideInteger{high + (low == ~0ULL ? 1U : 0U), low + 1};
}

// QuotientByReciprocal with the quotient's bits taken from the product of a and b's wide
// reciprocal r (WideReciprocal(b); the scaling's table of them is decimal_scaling.h's): its two
// multiplications go side by side, where QuotientByReciprocal's second waits for the first. The
// product's top two words are a * 2^191 / b within less than 2^64 either way (the reciprocal's
// excess times a is below 2^64, and so is the lowest word left out), so they decide the rounding
// unless their bits below the 64 kept are all 0 (an exact quotient, or one as close to it) or all
// 0 but the half bit: false then, with nothing taken. (a = b gives 2^191 there, which declines.)
// Otherwise the quotient is inexact, with the bits and exponent QuotientByReciprocal gives.
inline bool QuotientByWideReciprocal(std::uint64_t a, std::int32_t a_exponent,
                                     std::int32_t b_exponent, WideInteger r, Rounded64& quotient) {
  const WideInteger upper = MultiplyWords(a, r.high);
  const std::uint64_t lower = MultiplyWords(a, r.low).high;
  // The product's top two words: a/b lies in (1/2, 2), so the product in (2^190, 2^192).
  const std::uint64_t middle = upper.low + lower;
  const std::uint64_t top = upper.high + (middle < lower ? 1U : 0U);
  // One place more is kept when the top bit is clear (a below b); without a branch.
  const std::uint64_t shift = (top >> 63) ^ 1;
  std::uint64_t kept = top << shift | (middle >> 63 & shift);
  // The bits below the kept ones, but for the product's lowest word, aligned at the top.
  const std::uint64_t rest = middle << shift;
  if ((rest << 1) == 0) [[unlikely]] {
    return false;
  }
  std::int32_t exponent = a_exponent - b_exponent - static_cast<std::int32_t>(shift);
  kept += rest >> 63;
  if (kept == 0) {
    kept = kExtendedIntegerBit;
    ++exponent;
  }
  quotient = Rounded64{kept, exponent, true};
  return true;
}

// The rounded product or quotient of a and b as the result, when its exponent is well inside the
// normal range, raising the precision flag as the operation does; false where the operation has
// more to decide. The smallest normal exponent is left to the operation, which decides what is
// tiny.
inline bool TakeNormal(Extended a, Extended b, const Rounded64& rounded, Extended& result,
                       FloatEnv& env) {
  const std::int32_t biased = rounded.exponent + kExtendedExponentBias;
  if (biased < 2 || biased >= kExtendedExponentMask) return false;
  if (rounded.inexact) env.status |= kFloatPrecision;
  result = MakeExtended(SignBit(a) != SignBit(b), static_cast<std::uint16_t>(biased),
                        rounded.significand);
  return true;
}

// Multiply(a, b, env) and Divide(a, b, env) for two normal operands, under a control word for
// which NormalArithmeticApplies: false, with nothing changed, where the operation itself must be
// taken.
inline bool MultiplyNormal(Extended a, Extended b, Extended& result, FloatEnv& env) {
  if (!IsNormal(a) || !IsNormal(b)) return false;
  const std::int32_t exponents = BiasedExponent(a) + BiasedExponent(b) - 2 * kExtendedExponentBias;
  return TakeNormal(a, b, RoundProduct(a.significand, b.significand, exponents - 126), result, env);
}

inline bool DivideNormal(Extended a, Extended b, Extended& result, FloatEnv& env) {
  if (!IsNormal(a) || !IsNormal(b)) return false;
  return TakeNormal(a, b,
                    Quotient(a.significand, BiasedExponent(a), b.significand, BiasedExponent(b)),
                    result, env);
}

// Divide(a, b, env) by a normal b with the reciprocal of its significand.
inline bool DivideNormalByReciprocal(Extended a, Extended b, std::uint64_t reciprocal,
                                     Extended& result, FloatEnv& env) {
  if (!IsNormal(a)) return false;
  return TakeNormal(a, b,
                    QuotientByReciprocal(a.significand, BiasedExponent(a), b.significand,
                                         BiasedExponent(b), reciprocal),
                    result, env);
}

// The nearest integer to a positive value below 2^61 taken from such a step, ties to even, as
// the rounding to an integer takes it; `inexact` is set when the rounding loses anything.
inline std::uint64_t NearestInteger(const Rounded64& value, bool& inexact) {
  // 3 or more of its bits lie below the unit.
  const std::int32_t cut = 63 - value.exponent;
  if (cut > 64) {
    inexact = true;
    return 0;  // below one half
  }
  if (cut == 64) {
    // [1/2, 1): exactly one half goes to the even 0.
    inexact = true;
    return value.significand > kExtendedIntegerBit ? 1 : 0;
  }
  std::uint64_t integer = value.significand >> cut;
  const std::uint64_t lost = value.significand << (64 - cut);
  integer += RoundsUpToNearest(integer, lost);
  inexact = value.inexact || lost != 0;
  return integer;
}

// The accumulation of digits past the range where it is exact, at 64-bit precision rounding to
// nearest: the accumulator is significand * 2^exponent with the top bit of the significand set,
// and each step (x10, + digit) is the exact wide result rounded once to 64 significant bits, as
// the extended multiplication and addition round it. Only positive integral values are met here,
// so nothing can be tiny, and the caller leaves this form long before the exponent could
// overflow.
class WideDigits {
 public:
  // Starts from an exact integer of at least 1.
  explicit WideDigits(std::uint64_t whole) : significand_(whole) {
    const int shift = std::countl_zero(whole);
    significand_ <<= shift;
    exponent_ = -shift;
  }

  void TakeDigit(unsigned digit) {
    inexact_ |= TimesTen() != 0;
    if (digit == 0) return;  // adding +0 changes nothing and raises nothing
    if (exponent_ >= 5) {
      // The digit is below half a step of the last kept bit (16 or more): the sum rounds back.
      inexact_ = true;
      return;
    }
    // Exact: an integral accumulator below 2^64 when its exponent is negative, or below 2^69
    // otherwise.
    const WideInteger sum = (exponent_ < 0 ? WideFromWord(significand_ >> -exponent_)
                                           : ShiftLeft(WideFromWord(significand_), exponent_)) +
                            WideFromWord(digit);
    const int length = BitLength(sum);
    exponent_ = 0;
    if (length <= 64) {
      const int shift = 64 - length;
      significand_ = sum.low << shift;
      exponent_ = -shift;
      return;
    }
    RoundCut(sum, length - 64);
  }

  // From here on the digits added are below half a step of the last kept bit: each step is
  // the rounded product with 10, and a digit other than 0 only makes it inexact.
  bool PastDigits() const { return exponent_ >= 5; }
  void TakeDigitsPast(std::uint32_t count, bool nonzero) {
    std::uint64_t lost = 0;
    for (; count > 0; --count) lost |= TimesTen();
    inexact_ |= nonzero | (lost != 0);
  }
  std::uint64_t Significand() const { return significand_; }
  std::int32_t Exponent() const { return exponent_; }

  // Once the exponent passes this, the steps go on as operations.
  bool Large() const { return exponent_ > 16000; }
  bool Inexact() const { return inexact_; }
  Extended Value() const {
    return MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + 63 + exponent_),
                        significand_);
  }

 private:
  // x10, rounded: the significand s has its top bit set, so the exact product (one 64-by-64-bit
  // multiplication) has 67 or 68 bits, of which 3 or 4 are cut; the bits cut come back aligned at
  // the top of a word.
  std::uint64_t TimesTen() {
    const WideInteger product = MultiplyWords(significand_, 10);
    // 68 bits when the upper word reaches 8.
    const int cut = 3 + static_cast<int>(product.high >> 3);
    std::uint64_t kept = product.low >> cut | product.high << (64 - cut);
    const std::uint64_t lost = product.low << (64 - cut);
    kept += RoundsUpToNearest(kept, lost);
    if (kept == 0) [[unlikely]] {
      // All ones rounded up: the next power of two.
      kept = 1ULL << 63;
      exponent_ += 1;
    }
    significand_ = kept;
    exponent_ += cut;
    return lost;
  }

  // value * 2^exponent_ with value of exactly 64 + cut bits (cut 1 to 63), rounded to 64
  // significant bits, to nearest with ties to even.
  void RoundCut(WideInteger value, int cut) {
    std::uint64_t kept = ShiftRight(value, cut).low;
    // The bits cut, aligned at the top of a word.
    const std::uint64_t lost = value.low << (64 - cut);
    inexact_ |= lost != 0;
    kept += RoundsUpToNearest(kept, lost);
    if (kept == 0) {
      // All ones rounded up: the next power of two.
      kept = 1ULL << 63;
      ++cut;
    }
    significand_ = kept;
    exponent_ += cut;
  }

  std::uint64_t significand_;
  int exponent_;
  bool inexact_ = false;
};

}  // namespace tenreals
