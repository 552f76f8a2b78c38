// Moving a number between the extended type and a double without the general conversions, for
// the values where nothing but the rounding of the significand is at stake: a double store
// rounding to nearest of zero or of a normal value whose result stays a normal double, and the
// load of zero or of a normal double. Each gives the bits and flags of the conversion it stands
// for (ExtendedToDouble, ExtendedFromDouble) and declines every other case, which the caller
// then hands to the conversion itself.
#pragma once

#include <bit>
#include <cstdint>

#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/normal_arithmetic.h"
#include "support/x87/rounding.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

namespace double_store {

// A significand (its top bit set) rounded to the 53 bits of a double, to nearest with ties to
// even: from 2^52 to 2^53, a round-up to 2^53 carrying into the exponent.
inline std::uint64_t RoundTo53Bits(std::uint64_t significand) {
  const std::uint64_t kept = significand >> 11;
  return kept + RoundsUpToNearest(kept, significand << 53);
}

// The bits of the normal double sign * kept * 2^(biased - 1075) (kept from 2^52 to 2^53): the
// bit 2^52 of kept adds one to the exponent field below it.
inline std::uint64_t NormalDoubleBits(bool negative, std::int32_t biased, std::uint64_t kept) {
  return (static_cast<std::uint64_t>(negative) << 63) |
         ((static_cast<std::uint64_t>(biased - 1) << 52) + kept);
}

}  // namespace double_store

// The store of a normal value sign * significand * 2^(exponent - 63) (its top bit set) as a
// double, to nearest: false when the double would not be normal.
inline bool StoreNormalDouble(bool negative, std::int32_t exponent, std::uint64_t significand,
                              double& stored, FloatEnv& env) {
  const std::int32_t biased = exponent + 1023;
  // 53 of the 64 significand bits are kept.
  const std::uint64_t kept = double_store::RoundTo53Bits(significand);
  const std::int32_t rounded = biased + static_cast<std::int32_t>(kept >> 53);
  // The double's exponent before rounding: from 1 on the value is not tiny, whatever the
  // rounding; after it, beyond 2046 the value is beyond the largest double.
  if ((static_cast<std::uint32_t>(biased - 1) > 2045) | (rounded > 2046)) return false;
  env.status |= static_cast<std::uint16_t>(kFloatPrecision * ((significand & 0x7FF) != 0));
  stored = std::bit_cast<double>(double_store::NormalDoubleBits(negative, biased, kept));
  return true;
}

// The store as a double, to nearest, of the quotient a / b of two significands (top bits set,
// exponents as QuotientByReciprocal takes them, b's DivisorReciprocal with it) rounded to 64
// bits on its way: the bits and flags of QuotientByReciprocal and then StoreNormalDouble, for a
// quotient that is not exact, whose 64-bit form a * 2^64 / b (or half of it when a >= b) lies
// at least 2^-40 away from every integer, as a dividend of at most 27 significant bits divided
// by the significand of 10^f, 1 <= f <= 7, does when 5^f does not divide it, and whose double
// is normal whatever the rounding (its exponent from -1021 to 1022).
// The product with the reciprocal, without its correction, is then at most two below the
// rounded quotient: where the bits the store cuts are not within that of half its last bit it
// rounds the estimate as it would round the quotient, and the quotient itself is taken only
// for the rest, about one case in 256. The precision flag is raised.
inline double InexactQuotientToDouble(bool negative, std::uint64_t a, std::int32_t a_exponent,
                                      std::uint64_t b, std::int32_t b_exponent,
                                      std::uint64_t reciprocal, FloatEnv& env) {
  // a * (2^64 + reciprocal), a little below a * 2^128 / b; at 2^128 or more (a carry out of the
  // upper word) exactly when a >= b, the quotient being so far from 1.
  const std::uint64_t upper = MultiplyWords(a, reciprocal).high + a;
  const auto above = static_cast<std::uint64_t>(upper < a);
  std::uint64_t significand = upper >> above | above << 63;
  std::int32_t exponent = a_exponent - b_exponent - 1 + static_cast<std::int32_t>(above);
  // The cut bits of the estimate and of the two above it all on one side of half a step.
  if (((significand - 0x3FC) & 0x7FF) < 8) [[unlikely]] {
    const Rounded64 quotient = QuotientByReciprocal(a, a_exponent, b, b_exponent, reciprocal);
    significand = quotient.significand;
    exponent = quotient.exponent;
  }
  env.status |= kFloatPrecision;
  return std::bit_cast<double>(double_store::NormalDoubleBits(
      negative, exponent + 1023, double_store::RoundTo53Bits(significand)));
}

inline bool StoreDoubleDirect(Extended value, double& stored, FloatEnv& env) {
  if ((env.control & kRoundingControlMask) != kRoundToNearest) return false;
  const std::int32_t biased = BiasedExponent(value);
  if (biased == 0 && value.significand == 0) {
    // a zero keeps its sign and raises nothing
    stored = std::bit_cast<double>(SignBit(value) ? 1ULL << 63 : 0);
    return true;
  }
  if (biased == 0 || biased == kExtendedExponentMask ||
      (value.significand & kExtendedIntegerBit) == 0) {
    return false;
  }
  return StoreNormalDouble(SignBit(value), biased - kExtendedExponentBias, value.significand,
                           stored, env);
}

inline bool LoadDoubleDirect(double value, Extended& loaded) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto exponent = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  if (exponent == 0 && fraction == 0) {
    loaded = MakeExtended(negative, 0, 0);
    return true;
  }
  if (exponent == 0 || exponent == 0x7FF) return false;  // denormals, infinities and NaNs
  loaded =
      MakeExtended(negative, static_cast<std::uint16_t>(exponent - 1023 + kExtendedExponentBias),
                   (fraction | 1ULL << 52) << 11);
  return true;
}

// The conversions of a double store and load on an environment, taking the direct forms above
// where they apply.
inline double StoreDoubleOn(Extended value, FloatEnv& env) {
  double stored;
  if (StoreDoubleDirect(value, stored, env)) return stored;
  return ExtendedToDouble(value, env);
}

inline Extended LoadDoubleOn(double value, FloatEnv& env) {
  Extended loaded;
  if (LoadDoubleDirect(value, loaded)) return loaded;
  return ExtendedFromDouble(value, env);
}

}  // namespace tenreals
