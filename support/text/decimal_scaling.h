// Scaling by powers of ten, and the arithmetic the conversions between text and the extended
// format take for it: either the checked operations on the process's unit, which deliver what its
// control word leaves unmasked, or the plain operations on an environment, with the fast forms
// of support/x87/normal_arithmetic.h where they apply. For the files of support/text/ only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/text/decimal_scan.h"
#include "support/text/power_of_ten.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/normal_arithmetic.h"

namespace tenreals::decimal_scaling {

inline constexpr Extended kTen =
    MakeExtended(false, kExtendedExponentBias + 3, 0xA000000000000000ULL);
static_assert(kTen == ExtendedFromUnsigned(10));

struct UnitArithmetic {
  // Every step is a checked operation: this is the path that delivers a trap at its operation.
  static constexpr bool kFastForms = false;
  std::uint16_t Control() const { return FloatUnit().control; }
  void RaisePrecision() const {}
  Extended Multiply(Extended a, Extended b) const { return FpuMultiply(a, b); }
  Extended Divide(Extended a, Extended b) const { return FpuDivide(a, b); }
  Extended DivideByEntry(Extended a, int index) const {
    return FpuDivide(a, PowerOfTenTable[index]);
  }
  Extended Add(Extended a, Extended b) const { return FpuAdd(a, b); }
  Extended RoundToInteger(Extended x) const { return FpuRoundToInteger(x); }
};

struct EnvArithmetic {
  // The accumulation of digits past the exact range, the products and quotients of normal
  // numbers and the product with 10^17 may take the fast forms, at 64-bit precision to nearest.
  static constexpr bool kFastForms = true;
  FloatEnv& env;
  bool fast = NormalArithmeticApplies(env.control);
  std::uint16_t Control() const { return env.control; }
  void RaisePrecision() const { env.status |= kFloatPrecision; }
  Extended Multiply(Extended a, Extended b) const {
    Extended result;
    if (fast && MultiplyNormal(a, b, result, env)) return result;
    return tenreals::Multiply(a, b, env);
  }
  Extended Divide(Extended a, Extended b) const {
    Extended result;
    if (fast && DivideNormal(a, b, result, env)) return result;
    return tenreals::Divide(a, b, env);
  }
  // A quotient by the table's entry `index`, which has its reciprocal.
  Extended DivideByEntry(Extended a, int index) const {
    Extended result;
    if (fast && DivideNormalByReciprocal(a, PowerOfTenTable[index],
                                         PowerOfTenReciprocals[static_cast<std::size_t>(index)],
                                         result, env)) {
      return result;
    }
    return tenreals::Divide(a, PowerOfTenTable[index], env);
  }
  Extended Add(Extended a, Extended b) const { return tenreals::Add(a, b, env); }
  Extended RoundToInteger(Extended x) const { return tenreals::RoundToInteger(x, env); }
};

// A conversion runs first on a trial copy of the unit's environment with the plain operations.
// When that raises nothing the control word leaves unmasked, its flags become the unit's and its
// result stands: the checked operations would have given the same, one by one. Otherwise the
// conversion runs again from the unit's own state with the checked operations, so that the
// condition arrives at the operation that raised it.
template <class Run>
bool ConvertedOnTrialCopy(Run run) {
  FloatEnv trial = TrialCopyOfUnit();
  run(EnvArithmetic{trial});
  return AcceptTrial(trial);
}

// x * 10^n for a finite, non-negative x: +infinity for n >= 5120, +0 for n <= -5120, otherwise
// at most three table factors, each product or quotient rounded.
template <class Arithmetic>
Extended Scale(Extended x, std::int32_t n, const Arithmetic& arithmetic) {
  if (n == 0) return x;
  if (n >= kDecimalExponentLimit) return kExtendedPositiveInfinity;
  if (n <= -kDecimalExponentLimit) return kExtendedPositiveZero;
  const std::int32_t m = n < 0 ? -n : n;
  const int low = m % 32;
  const int middle = (m / 32) % 16;
  const int high = m / 512;
  if (n > 0) {
    x = arithmetic.Multiply(x, PowerOfTenLow(low));
    if (middle != 0) x = arithmetic.Multiply(x, PowerOfTenMiddle(middle));
    if (high != 0) x = arithmetic.Multiply(x, PowerOfTenHigh(high));
  } else {
    x = arithmetic.DivideByEntry(x, low);
    if (middle != 0) x = arithmetic.DivideByEntry(x, kPowerOfTenLowCount + middle - 1);
    if (high != 0) {
      x = arithmetic.DivideByEntry(x, kPowerOfTenLowCount + kPowerOfTenMiddleCount + high - 1);
    }
  }
  return x;
}

// (k, x') with x' in [1, 16) and x close to x' * 10^k: each step divides by the power of ten
// that the binary exponent calls for.
template <class Arithmetic>
std::int32_t Normalize(Extended& x, const Arithmetic& arithmetic) {
  std::int32_t k = 0;
  // A NaN or infinity (only ever met outside the contract) stops the loop.
  while (!IsZero(x) && !IsSpecial(x)) {
    const std::int32_t biased = BiasedExponent(x);
    const std::int32_t e = biased == 0 ? -16383 : biased - kExtendedExponentBias;
    // floor(e * 19728 / 65536): the shift of a negative product rounds toward minus infinity.
    const std::int32_t d = (e * 19728) >> 16;
    if (d == 0) break;
    x = Scale(x, -d, arithmetic);
    k += d;
  }
  return k;
}

// The fast scaling of a positive normal number at 64-bit precision to nearest, as Scale takes it
// with the fast forms, for decimal exponents below this in magnitude: the operands and results
// then stay far from either end of the range.
inline constexpr std::int32_t kShortExponentLimit = 512;

// The wide reciprocal of each entry's significand (WideReciprocal), for the quotients of the
// short scaling; none for 10^0, a power of two, by which no step divides.
inline constexpr auto PowerOfTenWideReciprocals = [] {
  std::array<WideInteger, kPowerOfTenTableSize> reciprocals{};
  for (int i = 1; i < kPowerOfTenTableSize; ++i) {
    reciprocals[static_cast<std::size_t>(i)] = WideReciprocal(PowerOfTenTable[i].significand);
  }
  return reciprocals;
}();

// One scaling step by the table's entry `index`, as MultiplyNormal and DivideNormalByReciprocal
// take it. (Its result comes back in registers: where the step is not inlined, no flag of the
// caller's has to stand in memory for it.)
template <bool kMultiply>
Rounded64 ScaleStep(Unpacked x, int index) {
  const PowerOfTenFactor& f = PowerOfTenFactors[static_cast<std::size_t>(index)];
  if constexpr (kMultiply) {
    return RoundProduct(x.significand, f.significand, x.exponent + f.exponent - 126);
  } else {
    // (The quotient's exponents are differences, so the unbiased ones serve as the biased.)
    // Mostly the product with the wide reciprocal decides; the rare quotient it does not decide
    // takes the reciprocal.
    Rounded64 quotient;
    if (QuotientByWideReciprocal(x.significand, x.exponent, f.exponent,
                                 PowerOfTenWideReciprocals[static_cast<std::size_t>(index)],
                                 quotient)) [[likely]] {
      return quotient;
    }
    return QuotientByReciprocal(x.significand, x.exponent, f.significand, f.exponent, f.reciprocal);
  }
}

// x * 10^m or x / 10^m, 0 < m < 512: the low factor, then the middle one.
template <bool kMultiply>
Unpacked ScaleShortBy(Unpacked x, std::int32_t m, bool& inexact) {
  // (m is positive: its sections as an unsigned number's.)
  const auto low = static_cast<int>(static_cast<std::uint32_t>(m) % 32);
  const auto middle = static_cast<int>(static_cast<std::uint32_t>(m) / 32);
  // A factor of 1 changes nothing and raises nothing.
  if (low != 0) {
    const Rounded64 r = ScaleStep<kMultiply>(x, low);
    inexact |= r.inexact;
    x = Unpacked{r.significand, r.exponent};
  }
  if (middle != 0) {
    const Rounded64 r = ScaleStep<kMultiply>(x, kPowerOfTenLowCount + middle - 1);
    inexact |= r.inexact;
    x = Unpacked{r.significand, r.exponent};
  }
  return x;
}

// x * 10^n, 0 < |n| < 512, as Scale takes it.
inline Unpacked ScaleShort(Unpacked x, std::int32_t n, bool& inexact) {
  return n > 0 ? ScaleShortBy<true>(x, n, inexact) : ScaleShortBy<false>(x, -n, inexact);
}

}  // namespace tenreals::decimal_scaling
