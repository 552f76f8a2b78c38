// The extended real: the x87 double-extended format, computed in software so that every platform
// gives the same bits.
//
// Layout: sign (bit 15 of sign_exponent), a 15-bit exponent biased by 16383 (bits 0-14) and a
// 64-bit significand with an explicit integer bit (bit 63). Zeros of both signs, denormals,
// infinities and NaNs exist as on the x87, and operands that the x87 treats as unsupported
// (unnormals, pseudo-infinities, pseudo-NaNs) are treated the same way.
//
// Every operation rounds at the precision and in the direction that the environment's control
// word selects and raises its exception flags in the environment exactly as the x87 does: the
// flags are sticky and are only ever added. The pure operations below never trap; the checked
// `Fpu*` operations at the end act on the process's unit and deliver unmasked conditions.
#pragma once

#include <bit>
#include <cstdint>

#include "support/base/place.h"
#include "support/x87/float_unit.h"

namespace tenreals {

struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;

  friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

inline constexpr std::uint16_t kExtendedExponentBias = 16383;
inline constexpr std::uint16_t kExtendedExponentMask = 0x7FFF;
inline constexpr std::uint16_t kExtendedSignBit = 0x8000;
inline constexpr std::uint64_t kExtendedIntegerBit = 1ULL << 63;

constexpr Extended MakeExtended(bool negative, std::uint16_t biased_exponent,
                                std::uint64_t significand) {
  return Extended{significand,
                  static_cast<std::uint16_t>((negative ? kExtendedSignBit : 0) |
                                             (biased_exponent & kExtendedExponentMask))};
}

constexpr bool SignBit(Extended x) {
  return (x.sign_exponent & kExtendedSignBit) != 0;
}
constexpr std::uint16_t BiasedExponent(Extended x) {
  return x.sign_exponent & kExtendedExponentMask;
}
constexpr bool IsZero(Extended x) {
  return BiasedExponent(x) == 0 && x.significand == 0;
}
// Infinity: exponent all ones and significand exactly the integer bit.
constexpr bool IsInfinity(Extended x) {
  return BiasedExponent(x) == kExtendedExponentMask && x.significand == kExtendedIntegerBit;
}
// Any value whose exponent field is all ones other than an infinity (pseudo-forms included).
constexpr bool IsNaN(Extended x) {
  return BiasedExponent(x) == kExtendedExponentMask && x.significand != kExtendedIntegerBit;
}
// Infinity or NaN: the exponent field is all ones.
constexpr bool IsSpecial(Extended x) {
  return BiasedExponent(x) == kExtendedExponentMask;
}
// A normal encoding: the integer bit set under an exponent field neither zero nor all ones.
constexpr bool IsNormal(Extended x) {
  return static_cast<unsigned>(BiasedExponent(x) - 1) < kExtendedExponentMask - 1u &&
         (x.significand & kExtendedIntegerBit) != 0;
}
// An encoding that the x87 does not take as a number (an unnormal, a pseudo-infinity or a
// pseudo-NaN): a non-zero exponent field without the integer bit. A zero field (zeros, denormals
// and pseudo-denormals) is always supported.
constexpr bool IsUnsupported(Extended x) {
  return BiasedExponent(x) != 0 && (x.significand & kExtendedIntegerBit) == 0;
}

inline constexpr Extended kExtendedPositiveZero = MakeExtended(false, 0, 0);
inline constexpr Extended kExtendedPositiveInfinity =
    MakeExtended(false, kExtendedExponentMask, kExtendedIntegerBit);

// The exact value of an unsigned 64-bit integer.
constexpr Extended ExtendedFromUnsigned(std::uint64_t value) {
  if (value == 0) return kExtendedPositiveZero;
  const int shift = std::countl_zero(value);
  return MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + 63 - shift),
                      value << shift);
}

// Exact conversion of a small integer.
Extended ExtendedFromInt(std::int32_t value);

// Loads a double as the x87 loads a 64-bit operand: exact; a denormal raises the denormal flag,
// a signalling NaN the invalid flag (and becomes quiet).
Extended ExtendedFromDouble(double value, FloatEnv& env);
// Loads a float the same way.
Extended ExtendedFromFloat(float value, FloatEnv& env);

// Stores as a double: rounded in the control word's direction, with overflow, underflow,
// precision and invalid raised as an x87 store raises them (masked results: infinity, denormal
// or zero, the quiet NaN).
double ExtendedToDouble(Extended value, FloatEnv& env);

Extended Add(Extended a, Extended b, FloatEnv& env);
Extended Subtract(Extended a, Extended b, FloatEnv& env);
Extended Multiply(Extended a, Extended b, FloatEnv& env);
Extended Divide(Extended a, Extended b, FloatEnv& env);
// Rounds to an integer in the control word's direction, as frndint.
Extended RoundToInteger(Extended x, FloatEnv& env);

// The comparison of fcom: any NaN operand (or an unsupported one) is unordered and raises the
// invalid flag; a denormal operand raises the denormal flag.
enum class Ordering { kLess, kEqual, kGreater, kUnordered };
Ordering Compare(Extended a, Extended b, FloatEnv& env);

// Sign changes, as fabs and fchs: no flags, NaNs included.
constexpr Extended Abs(Extended x) {
  return Extended{x.significand, static_cast<std::uint16_t>(x.sign_exponent & ~kExtendedSignBit)};
}
constexpr Extended Negate(Extended x) {
  return Extended{x.significand, static_cast<std::uint16_t>(x.sign_exponent ^ kExtendedSignBit)};
}

// The value of a non-negative integral x below 2^64, exactly. The caller ensures both.
std::uint64_t IntegralValue(Extended x);

// --- checked operations on the process's floating-point unit ---
// Each acts on FloatUnit() and, when it raises a flag that the control word leaves unmasked,
// delivers the platform fault with the place just after its own call (CheckFloatTraps).
Extended FpuAdd(Extended a, Extended b TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuSubtract(Extended a, Extended b TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuMultiply(Extended a, Extended b TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuDivide(Extended a, Extended b TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuRoundToInteger(Extended x TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuLoadDouble(double value TENREALS_AND_CALLER_SITE_DEFAULT);
Extended FpuLoadFloat(float value TENREALS_AND_CALLER_SITE_DEFAULT);
double FpuStoreDouble(Extended value TENREALS_AND_CALLER_SITE_DEFAULT);
Ordering FpuCompare(Extended a, Extended b TENREALS_AND_CALLER_SITE_DEFAULT);

}  // namespace tenreals
