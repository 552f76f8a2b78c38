// What the files of the software extended real share: the decoded operand, the one rounding step
// (RoundAndPack) and the fast paths that the pure and the checked operations both take. For the
// files of support/x87/ only.
#pragma once

#include <bit>
#include <cstdint>

#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/rounding.h"
#include "support/x87/wide_integer.h"

namespace tenreals::extended_internal {

inline constexpr std::uint64_t kQuietBit = 1ULL << 62;
inline constexpr int kExtendedMinExponent = 1 - kExtendedExponentBias;  // -16382
inline constexpr int kExtendedMaxExponent = kExtendedExponentBias;      // 16383

// The x87's default NaN ("real indefinite").
inline constexpr Extended kDefaultNaN =
    MakeExtended(true, kExtendedExponentMask, 0xC000000000000000ULL);
inline constexpr std::uint64_t kDoubleDefaultNaN = 0xFFF8000000000000ULL;

inline void Raise(FloatEnv& env, std::uint16_t flags) {
  env.status |= flags;
}

// --- operand classes ---

enum class Kind { kZero, kFinite, kInfinity, kQuietNaN, kSignalingNaN, kUnsupported };

// A decoded operand. For kFinite the value is significand * 2^(exponent - 63) with the
// significand's top bit set (denormals are normalized here and marked).
struct Operand {
  Kind kind = Kind::kZero;
  bool sign = false;
  bool denormal = false;
  int exponent = 0;
  std::uint64_t significand = 0;
  Extended raw;
};

inline bool IsNaNKind(Kind k) {
  return k == Kind::kQuietNaN || k == Kind::kSignalingNaN;
}

// Decodes an operand into its class and, for a finite one, its normalized significand.
inline Operand Decode(Extended x) {
  Operand op;
  op.raw = x;
  op.sign = SignBit(x);
  const int field = BiasedExponent(x);
  const std::uint64_t sig = x.significand;
  if (field == 0) {
    if (sig == 0) {
      op.kind = Kind::kZero;
      return op;
    }
    // Denormals and pseudo-denormals (integer bit set) both have the smallest exponent.
    const int lz = std::countl_zero(sig);
    op.kind = Kind::kFinite;
    op.denormal = true;
    op.significand = sig << lz;
    op.exponent = kExtendedMinExponent - lz;
    return op;
  }
  if (IsUnsupported(x)) {
    // Unnormals, pseudo-infinities and pseudo-NaNs.
    op.kind = Kind::kUnsupported;
    return op;
  }
  if (field == kExtendedExponentMask) {
    if (sig == kExtendedIntegerBit) {
      op.kind = Kind::kInfinity;
    } else {
      op.kind = (sig & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
    }
    return op;
  }
  op.kind = Kind::kFinite;
  op.significand = sig;
  op.exponent = field - kExtendedExponentBias;
  return op;
}

inline Extended Quiet(Extended x) {
  return Extended{x.significand | kQuietBit, x.sign_exponent};
}

inline Extended SignedZero(bool negative) {
  return MakeExtended(negative, 0, 0);
}
inline Extended SignedInfinity(bool negative) {
  return MakeExtended(negative, kExtendedExponentMask, kExtendedIntegerBit);
}

// The NaN result of an operation with two operands of which at least one is a NaN or
// unsupported. Returns false when neither operand is one.
bool SettleNaNs(const Operand& a, const Operand& b, FloatEnv& env, Extended& result);

// --- rounding ---

inline int RoundingControl(const FloatEnv& env) {
  return env.control & kRoundingControlMask;
}

// Significand bits that the control word's precision field keeps.
inline int ControlPrecision(const FloatEnv& env) {
  switch (env.control & kPrecisionControlMask) {
    case kPrecision24:
      return 24;
    case kPrecision53:
      return 53;
    default:
      return 64;
  }
}

// A destination format for RoundAndPack.
struct Format {
  int precision;     // significand bits kept (the control word's precision, or the format's)
  int min_exponent;  // exponent of the smallest normal
  int max_exponent;  // exponent of the largest finite
  int bias;
  bool integral;  // round to an integer instead (no underflow possible)
};

inline Format ExtendedFormat(int precision) {
  return Format{precision, kExtendedMinExponent, kExtendedMaxExponent, kExtendedExponentBias,
                false};
}
inline constexpr Format kDoubleFormat{53, -1022, 1023, 1023, false};

// A packed result: the biased exponent field of the format and the significand left-aligned in
// 64 bits with the integer bit at bit 63 (clear for denormals and zeros). An infinity has the
// all-ones exponent field and the integer bit alone.
struct Packed {
  bool sign;
  int field;
  std::uint64_t significand;
};

// The one rounding step of every operation: value = significand * 2^(exponent - 127) (any
// non-zero significand; sticky bits jammed into bit 0 by the caller), rounded for `format` under
// env's rounding control. Raises precision, underflow and overflow as the x87 does.
Packed RoundAndPack(bool sign, int exponent, WideInteger significand, const Format& format,
                    FloatEnv& env);

inline Extended ToExtended(const Packed& p) {
  return MakeExtended(p.sign, static_cast<std::uint16_t>(p.field), p.significand);
}

// The general rounding of an operation's result for the extended format.
[[gnu::noinline]] Extended RoundExtendedInGeneral(bool sign, int exponent, WideInteger significand,
                                                  FloatEnv& env);

// RoundAndPack for the extended format, with the common case taken here: a 64-bit significand
// and a result inside the normal range (short of the largest exponent, which a carry could push
// beyond). The kept bits are then the upper half of the normalized significand and the lower half
// alone decides the rounding; nothing can be tiny or overflow, so only the precision flag is
// possible.
inline Extended RoundExtended(bool sign, int exponent, WideInteger significand, FloatEnv& env) {
  if (ControlPrecision(env) == 64 && significand != WideInteger{}) {
    const int lz = 128 - BitLength(significand);
    int top = exponent - lz;
    if (top >= kExtendedMinExponent && top < kExtendedMaxExponent) {
      const WideInteger normalized = ShiftLeft(significand, lz);
      std::uint64_t kept = normalized.high;
      const std::uint64_t rest = normalized.low;
      if (rest != 0) {
        Raise(env, kFloatPrecision);
        if (RoundsUp(RoundingControl(env), sign, LostPart(rest), (kept & 1) != 0) && ++kept == 0) {
          // All ones rounded up: the next power of two.
          kept = kExtendedIntegerBit;
          ++top;
        }
      }
      return MakeExtended(sign, static_cast<std::uint16_t>(top + kExtendedExponentBias), kept);
    }
  }
  return RoundExtendedInGeneral(sign, exponent, significand, env);
}

// The unbiased exponent of a normal encoding.
inline int NormalExponent(Extended x) {
  return BiasedExponent(x) - kExtendedExponentBias;
}

// The product of two finite non-zero values, each significand * 2^(exponent - 63) with the top
// bit of the significand set.
inline Extended MultiplyFinite(bool sign, int x_exponent, std::uint64_t x_significand,
                               int y_exponent, std::uint64_t y_significand, FloatEnv& env) {
  const WideInteger product = MultiplyWords(x_significand, y_significand);
  // product * 2^(x_exponent + y_exponent - 126)
  return RoundExtended(sign, x_exponent + y_exponent + 1, product, env);
}

// The significand argument of RoundAndPack for a finite operand taken as it is.
inline WideInteger WideSignificand(const Operand& x) {
  return WideFromWord(x.significand);
}
// The exponent argument of RoundAndPack that goes with it.
inline int WideExponent(const Operand& x) {
  return x.exponent + 64;
}

// The quotient of two finite non-zero values, each significand * 2^(exponent - 63) with the top
// bit of the significand set.
inline Extended DivideFinite(bool sign, int x_exponent, std::uint64_t x_significand, int y_exponent,
                             std::uint64_t y_significand, FloatEnv& env) {
  // One division gives a quotient of exactly 64 significant bits: x_significand * 2^63 or
  // * 2^64 over y_significand, whichever keeps the upper half of the dividend below the divisor.
  // Rounding needs no more of the quotient than how its remainder compares with half the
  // divisor, so the lower half of the result holds just that: the half bit, and a sticky bit
  // when the remainder is neither zero nor exactly half.
  const bool shifted = x_significand < y_significand;
  std::uint64_t remainder = 0;
  const std::uint64_t q = shifted
                              ? DivideWords(WideInteger{x_significand, 0}, y_significand, remainder)
                              : DivideWords(WideInteger{x_significand >> 1, x_significand << 63},
                                            y_significand, remainder);
  const WideInteger quotient{q, QuotientRest(remainder, y_significand)};
  // quotient * 2^(exponent - 127) is x / y.
  return RoundExtended(sign, x_exponent - y_exponent - (shifted ? 1 : 0), quotient, env);
}

inline void RaiseDenormal(const Operand& a, const Operand& b, FloatEnv& env) {
  if (a.denormal || b.denormal) Raise(env, kFloatDenormal);
}

// --- the fast paths of multiply, divide and round to integer ---

// The products and quotients with an operand that is not normal (extended_multiply_divide.cpp).
[[gnu::noinline]] Extended MultiplyInGeneral(Extended a, Extended b, FloatEnv& env);
[[gnu::noinline]] Extended DivideInGeneral(Extended a, Extended b, FloatEnv& env);
// frndint on a value that is not normal, or below 1 (extended_round_integer.cpp).
[[gnu::noinline]] Extended RoundToIntegerInGeneral(Extended x, FloatEnv& env);

// The operations themselves, with two normal operands (the common case) taken straight away;
// the checked operations share them.
inline Extended MultiplyValues(Extended a, Extended b, FloatEnv& env) {
  if (IsNormal(a) && IsNormal(b)) {
    return MultiplyFinite(SignBit(a) != SignBit(b), NormalExponent(a), a.significand,
                          NormalExponent(b), b.significand, env);
  }
  return MultiplyInGeneral(a, b, env);
}

inline Extended DivideValues(Extended a, Extended b, FloatEnv& env) {
  if (IsNormal(a) && IsNormal(b)) {
    return DivideFinite(SignBit(a) != SignBit(b), NormalExponent(a), a.significand,
                        NormalExponent(b), b.significand, env);
  }
  return DivideInGeneral(a, b, env);
}

// left-aligned in a word each, the fraction alone deciding the rounding.
inline Extended RoundToIntegerValue(Extended x, FloatEnv& env) {
  if (!IsNormal(x) || BiasedExponent(x) < kExtendedExponentBias) {
    return RoundToIntegerInGeneral(x, env);
  }
  const int e = NormalExponent(x);
  if (e >= 63) return x;  // no bit below the units: already an integer
  std::uint64_t integer = x.significand >> (63 - e);
  const std::uint64_t fraction = x.significand << (e + 1);
  if (fraction == 0) return x;
  Raise(env, kFloatPrecision);
  const bool sign = SignBit(x);
  int top = e;
  if (RoundsUp(RoundingControl(env), sign, LostPart(fraction), (integer & 1) != 0) &&
      ++integer >> (e + 1) != 0)
    ++top;  // carried into the next power of two
  return MakeExtended(sign, static_cast<std::uint16_t>(top + kExtendedExponentBias),
                      integer << (63 - top));
}

}  // namespace tenreals::extended_internal
