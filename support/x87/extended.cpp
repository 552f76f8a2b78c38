// The software extended real. Every operation unpacks its operands, settles the special cases
// (unsupported encodings, NaNs, infinities, zeros) and hands an exact or sticky-jammed result to
// RoundAndPack, which rounds it for the destination format and raises the result flags.
#include "support/x87/extended.h"

#include <bit>

#include "support/base/place.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

namespace {

// The top bit of a word of lost bits, left-aligned: half a step of the last kept bit.
constexpr std::uint64_t kHalfStep = 1ULL << 63;
constexpr std::uint64_t kQuietBit = 1ULL << 62;
constexpr int kExtendedMinExponent = 1 - kExtendedExponentBias;  // -16382
constexpr int kExtendedMaxExponent = kExtendedExponentBias;      // 16383

// The x87's default NaN ("real indefinite").
constexpr Extended kDefaultNaN = MakeExtended(true, kExtendedExponentMask, 0xC000000000000000ULL);
constexpr std::uint64_t kDoubleDefaultNaN = 0xFFF8000000000000ULL;

void Raise(FloatEnv& env, std::uint16_t flags) {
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

bool IsNaNKind(Kind k) {
  return k == Kind::kQuietNaN || k == Kind::kSignalingNaN;
}

Operand Decode(Extended x) {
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

Extended Quiet(Extended x) {
  return Extended{x.significand | kQuietBit, x.sign_exponent};
}

Extended SignedZero(bool negative) {
  return MakeExtended(negative, 0, 0);
}
Extended SignedInfinity(bool negative) {
  return MakeExtended(negative, kExtendedExponentMask, kExtendedIntegerBit);
}

// The NaN result of an operation with two operands of which at least one is a NaN or
// unsupported. Returns false when neither operand is one.
bool SettleNaNs(const Operand& a, const Operand& b, FloatEnv& env, Extended& result) {
  if (a.kind == Kind::kUnsupported || b.kind == Kind::kUnsupported) {
    Raise(env, kFloatInvalid);
    result = kDefaultNaN;
    return true;
  }
  const bool a_nan = IsNaNKind(a.kind);
  const bool b_nan = IsNaNKind(b.kind);
  if (!a_nan && !b_nan) return false;
  if (a.kind == Kind::kSignalingNaN || b.kind == Kind::kSignalingNaN) Raise(env, kFloatInvalid);
  if (a_nan && b_nan) {
    if (a.kind != b.kind) {
      // A quiet NaN wins over a signalling one.
      result = a.kind == Kind::kQuietNaN ? a.raw : b.raw;
    } else if (a.raw.significand != b.raw.significand) {
      result = Quiet(a.raw.significand > b.raw.significand ? a.raw : b.raw);
    } else {
      // Equal significands: the positive one.
      result = Quiet(SignBit(a.raw) ? b.raw : a.raw);
    }
    return true;
  }
  result = Quiet(a_nan ? a.raw : b.raw);
  return true;
}

// --- rounding ---

int RoundingControl(const FloatEnv& env) {
  return env.control & kRoundingControlMask;
}

// Significand bits that the control word's precision field keeps.
int ControlPrecision(const FloatEnv& env) {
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

Format ExtendedFormat(int precision) {
  return Format{precision, kExtendedMinExponent, kExtendedMaxExponent, kExtendedExponentBias,
                false};
}
constexpr Format kDoubleFormat{53, -1022, 1023, 1023, false};

// A packed result: the biased exponent field of the format and the significand left-aligned in
// 64 bits with the integer bit at bit 63 (clear for denormals and zeros). An infinity has the
// all-ones exponent field and the integer bit alone.
struct Packed {
  bool sign;
  int field;
  std::uint64_t significand;
};

// What a rounding step loses, against half a step of the last kept bit.
enum class Lost { kNothing, kBelowHalf, kHalf, kAboveHalf };

// The lost bits left-aligned in a word, their top bit worth half a step.
constexpr Lost LostPart(std::uint64_t rest) {
  if (rest == 0) return Lost::kNothing;
  if (rest < kHalfStep) return Lost::kBelowHalf;
  return rest == kHalfStep ? Lost::kHalf : Lost::kAboveHalf;
}

// Whether a rounding step goes up to the next multiple, by the rounding control: the one
// decision shared by the general rounding and its fast paths. `odd` is the last kept bit.
constexpr bool RoundsUp(int rounding, bool sign, Lost lost, bool odd) {
  if (lost == Lost::kNothing) return false;
  switch (rounding) {
    case kRoundToNearest:
      return lost == Lost::kAboveHalf || (lost == Lost::kHalf && odd);
    case kRoundDown:
      return sign;
    case kRoundUp:
      return !sign;
    default:
      return false;
  }
}

// Rounds significand * 2^(exponent - 127) (bit 127 set) to a multiple of 2^lsb in the direction
// `rounding`. Returns the multiple; `inexact` tells whether anything was lost.
WideInteger RoundAt(WideInteger significand, int exponent, int lsb, bool sign, int rounding,
                    bool& inexact) {
  // Bit index of 2^lsb within the significand.
  const int index = lsb - (exponent - 127);
  const WideInteger t = ShiftRightSticky(significand, index - 2);
  WideInteger m = ShiftRight(t, 2);
  const std::uint64_t rest = t.low & 3;
  inexact = rest != 0;
  if (RoundsUp(rounding, sign, LostPart(rest << 62), (m.low & 1) != 0)) m = m + WideFromWord(1);
  return m;
}

// The one rounding step of every operation: value = significand * 2^(exponent - 127) (any
// non-zero significand; sticky bits jammed into bit 0 by the caller), rounded for `format` under
// env's rounding control. Raises precision, underflow and overflow as the x87 does.
Packed RoundAndPack(bool sign, int exponent, WideInteger significand, const Format& format,
                    FloatEnv& env) {
  if (significand == WideInteger{}) return Packed{sign, 0, 0};
  const int lz = 128 - BitLength(significand);
  significand = ShiftLeft(significand, lz);
  exponent -= lz;

  const int rounding = RoundingControl(env);
  // Below the normal range the last kept bit stays where it is for the smallest normal: at a
  // reduced precision the x87 keeps fewer bits of a denormal too.
  const int denormal_lsb = format.min_exponent - (format.precision - 1);
  int lsb = exponent - (format.precision - 1);
  if (format.integral) {
    if (lsb < 0) lsb = 0;  // the units bit; a value this large is already integral
  } else if (lsb < denormal_lsb) {
    lsb = denormal_lsb;
  }
  bool inexact = false;
  const WideInteger m = RoundAt(significand, exponent, lsb, sign, rounding, inexact);

  bool tiny = false;
  if (!format.integral && exponent < format.min_exponent) {
    // Tininess after rounding: the value rounded to the precision with an unbounded exponent
    // stays below the smallest normal.
    bool unused = false;
    const int free_lsb = exponent - (format.precision - 1);
    const WideInteger free_m = RoundAt(significand, exponent, free_lsb, sign, rounding, unused);
    const int free_exponent = free_lsb + BitLength(free_m) - 1;
    tiny = free_exponent < format.min_exponent;
  }

  if (inexact) Raise(env, kFloatPrecision);
  const bool underflow_masked = (env.control & kFloatUnderflow) != 0;
  if (tiny && (inexact || !underflow_masked)) Raise(env, kFloatUnderflow);

  if (m == WideInteger{}) return Packed{sign, 0, 0};
  const int length = BitLength(m);
  const int top = lsb + length - 1;
  if (top > format.max_exponent) {
    Raise(env, kFloatOverflow | kFloatPrecision);
    const bool to_infinity = rounding == kRoundToNearest || (rounding == kRoundUp && !sign) ||
                             (rounding == kRoundDown && sign);
    const int max_field = 2 * format.bias + 1;
    if (to_infinity) return Packed{sign, max_field, kExtendedIntegerBit};
    return Packed{sign, max_field - 1, ~0ULL << (64 - format.precision)};
  }
  if (top >= format.min_exponent) {
    const std::uint64_t sig = ShiftLeft(m, 128 - length).high;
    return Packed{sign, top + format.bias, sig};
  }
  const std::uint64_t sig = ShiftLeft(m, lsb - (format.min_exponent - 63)).low;
  return Packed{sign, 0, sig};
}

Extended ToExtended(const Packed& p) {
  return MakeExtended(p.sign, static_cast<std::uint16_t>(p.field), p.significand);
}

// The general rounding of an operation's result for the extended format.
[[gnu::noinline]] Extended RoundExtendedInGeneral(bool sign, int exponent, WideInteger significand,
                                                  FloatEnv& env) {
  return ToExtended(
      RoundAndPack(sign, exponent, significand, ExtendedFormat(ControlPrecision(env)), env));
}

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

// A normal encoding: the integer bit set under an exponent field neither zero nor all ones.
bool IsNormal(Extended x) {
  return static_cast<unsigned>(BiasedExponent(x) - 1) < kExtendedExponentMask - 1 &&
         (x.significand & kExtendedIntegerBit) != 0;
}

// The unbiased exponent of a normal encoding.
int NormalExponent(Extended x) {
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
WideInteger WideSignificand(const Operand& x) {
  return WideFromWord(x.significand);
}
// The exponent argument of RoundAndPack that goes with it.
int WideExponent(const Operand& x) {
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
  const std::uint64_t complement = y_significand - remainder;  // remainder < divisor
  std::uint64_t rest = 0;
  if (remainder != 0) {
    if (remainder >= complement) rest = kHalfStep;  // at least half
    if (remainder != complement) rest |= 1;         // not exactly half
  }
  const WideInteger quotient{q, rest};
  // quotient * 2^(exponent - 127) is x / y.
  return RoundExtended(sign, x_exponent - y_exponent - (shifted ? 1 : 0), quotient, env);
}

void RaiseDenormal(const Operand& a, const Operand& b, FloatEnv& env) {
  if (a.denormal || b.denormal) Raise(env, kFloatDenormal);
}

Extended AddOperands(const Operand& a, Operand b, bool subtract, FloatEnv& env) {
  Extended nan;
  if (SettleNaNs(a, b, env, nan)) return nan;
  RaiseDenormal(a, b, env);
  if (subtract) b.sign = !b.sign;
  const int rounding = RoundingControl(env);
  if (a.kind == Kind::kInfinity || b.kind == Kind::kInfinity) {
    if (a.kind == Kind::kInfinity && b.kind == Kind::kInfinity && a.sign != b.sign) {
      Raise(env, kFloatInvalid);
      return kDefaultNaN;
    }
    return SignedInfinity(a.kind == Kind::kInfinity ? a.sign : b.sign);
  }
  if (a.kind == Kind::kZero && b.kind == Kind::kZero) {
    if (a.sign == b.sign) return SignedZero(a.sign);
    return SignedZero(rounding == kRoundDown);
  }
  if (a.kind == Kind::kZero) return RoundExtended(b.sign, WideExponent(b), WideSignificand(b), env);
  if (b.kind == Kind::kZero) return RoundExtended(a.sign, WideExponent(a), WideSignificand(a), env);

  const Operand& big = a.exponent >= b.exponent ? a : b;
  const Operand& small = a.exponent >= b.exponent ? b : a;
  const WideInteger x = ShiftLeft(WideFromWord(big.significand), 63);
  const WideInteger y = ShiftRightSticky(ShiftLeft(WideFromWord(small.significand), 63),
                                         big.exponent - small.exponent);
  // x and y are aligned with 2^big.exponent at bit 126.
  if (big.sign == small.sign) return RoundExtended(big.sign, big.exponent + 1, x + y, env);
  if (x == y) return SignedZero(rounding == kRoundDown);
  if (x > y) return RoundExtended(big.sign, big.exponent + 1, x - y, env);
  return RoundExtended(small.sign, big.exponent + 1, y - x, env);
}

}  // namespace

Extended ExtendedFromInt(std::int32_t value) {
  const bool negative = value < 0;
  const Extended magnitude = ExtendedFromUnsigned(
      negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
               : static_cast<std::uint64_t>(value));
  return negative ? Negate(magnitude) : magnitude;
}

namespace {

// Loads a binary interchange value (double or float) as the x87 loads it.
Extended LoadInterchange(std::uint64_t bits, int fraction_bits, int exponent_bits, FloatEnv& env) {
  const bool sign = (bits >> (fraction_bits + exponent_bits)) != 0;
  const int max_field = (1 << exponent_bits) - 1;
  const int bias = max_field >> 1;
  const int field = static_cast<int>((bits >> fraction_bits) & static_cast<unsigned>(max_field));
  const std::uint64_t fraction = bits & ((1ULL << fraction_bits) - 1);
  const int shift = 63 - fraction_bits;
  if (field == max_field) {
    if (fraction == 0) return SignedInfinity(sign);
    const Extended nan =
        MakeExtended(sign, kExtendedExponentMask, kExtendedIntegerBit | fraction << shift);
    if ((nan.significand & kQuietBit) == 0) Raise(env, kFloatInvalid);
    return Quiet(nan);
  }
  if (field == 0) {
    if (fraction == 0) return SignedZero(sign);
    Raise(env, kFloatDenormal);
    // fraction * 2^(1 - bias - fraction_bits): a normal extended value.
    const Extended magnitude = ExtendedFromUnsigned(fraction);
    return MakeExtended(
        sign, static_cast<std::uint16_t>(BiasedExponent(magnitude) + 1 - bias - fraction_bits),
        magnitude.significand);
  }
  return MakeExtended(sign, static_cast<std::uint16_t>(field - bias + kExtendedExponentBias),
                      kExtendedIntegerBit | fraction << shift);
}

}  // namespace

Extended ExtendedFromDouble(double value, FloatEnv& env) {
  return LoadInterchange(std::bit_cast<std::uint64_t>(value), 52, 11, env);
}

Extended ExtendedFromFloat(float value, FloatEnv& env) {
  return LoadInterchange(std::bit_cast<std::uint32_t>(value), 23, 8, env);
}

double ExtendedToDouble(Extended value, FloatEnv& env) {
  const Operand x = Decode(value);
  const std::uint64_t sign_bit = x.sign ? 1ULL << 63 : 0;
  switch (x.kind) {
    case Kind::kUnsupported:
      Raise(env, kFloatInvalid);
      return std::bit_cast<double>(kDoubleDefaultNaN);
    case Kind::kSignalingNaN:
    case Kind::kQuietNaN: {
      if (x.kind == Kind::kSignalingNaN) Raise(env, kFloatInvalid);
      const std::uint64_t fraction = (value.significand >> 11) & ((1ULL << 52) - 1);
      return std::bit_cast<double>(sign_bit | 0x7FF0000000000000ULL | fraction | (1ULL << 51));
    }
    case Kind::kInfinity:
      return std::bit_cast<double>(sign_bit | 0x7FF0000000000000ULL);
    case Kind::kZero:
      return std::bit_cast<double>(sign_bit);
    case Kind::kFinite:
      break;
  }
  // A store does not report a denormal source.
  const Packed p = RoundAndPack(x.sign, WideExponent(x), WideSignificand(x), kDoubleFormat, env);
  const std::uint64_t fraction = (p.significand >> 11) & ((1ULL << 52) - 1);
  return std::bit_cast<double>(sign_bit | static_cast<std::uint64_t>(p.field) << 52 | fraction);
}

Extended Add(Extended a, Extended b, FloatEnv& env) {
  return AddOperands(Decode(a), Decode(b), false, env);
}

Extended Subtract(Extended a, Extended b, FloatEnv& env) {
  return AddOperands(Decode(a), Decode(b), true, env);
}

namespace {

// The products and quotients with an operand that is not normal.
[[gnu::noinline]] Extended MultiplyInGeneral(Extended a, Extended b, FloatEnv& env) {
  const bool sign = SignBit(a) != SignBit(b);
  const Operand x = Decode(a);
  const Operand y = Decode(b);
  Extended nan;
  if (SettleNaNs(x, y, env, nan)) return nan;
  RaiseDenormal(x, y, env);
  if (x.kind == Kind::kInfinity || y.kind == Kind::kInfinity) {
    if (x.kind == Kind::kZero || y.kind == Kind::kZero) {
      Raise(env, kFloatInvalid);
      return kDefaultNaN;
    }
    return SignedInfinity(sign);
  }
  if (x.kind == Kind::kZero || y.kind == Kind::kZero) return SignedZero(sign);
  return MultiplyFinite(sign, x.exponent, x.significand, y.exponent, y.significand, env);
}

[[gnu::noinline]] Extended DivideInGeneral(Extended a, Extended b, FloatEnv& env) {
  const bool sign = SignBit(a) != SignBit(b);
  const Operand x = Decode(a);
  const Operand y = Decode(b);
  Extended nan;
  if (SettleNaNs(x, y, env, nan)) return nan;
  if (y.kind == Kind::kZero && x.kind == Kind::kFinite) {
    // Division by zero is found before the dividend is looked at: no denormal flag.
    Raise(env, kFloatZeroDivide);
    return SignedInfinity(sign);
  }
  RaiseDenormal(x, y, env);
  if (x.kind == Kind::kInfinity) {
    if (y.kind == Kind::kInfinity) {
      Raise(env, kFloatInvalid);
      return kDefaultNaN;
    }
    return SignedInfinity(sign);
  }
  if (y.kind == Kind::kInfinity) return SignedZero(sign);
  if (y.kind == Kind::kZero) {
    if (x.kind == Kind::kZero) {
      Raise(env, kFloatInvalid);
      return kDefaultNaN;
    }
    Raise(env, kFloatZeroDivide);
    return SignedInfinity(sign);
  }
  if (x.kind == Kind::kZero) return SignedZero(sign);
  return DivideFinite(sign, x.exponent, x.significand, y.exponent, y.significand, env);
}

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

}  // namespace

Extended Multiply(Extended a, Extended b, FloatEnv& env) {
  return MultiplyValues(a, b, env);
}

Extended Divide(Extended a, Extended b, FloatEnv& env) {
  return DivideValues(a, b, env);
}

namespace {

// frndint on a value that is not normal, or below 1.
[[gnu::noinline]] Extended RoundToIntegerInGeneral(Extended x, FloatEnv& env) {
  const Operand op = Decode(x);
  switch (op.kind) {
    case Kind::kUnsupported:
      Raise(env, kFloatInvalid);
      return kDefaultNaN;
    case Kind::kSignalingNaN:
      Raise(env, kFloatInvalid);
      return Quiet(x);
    case Kind::kQuietNaN:
    case Kind::kInfinity:
    case Kind::kZero:
      return x;
    case Kind::kFinite:
      break;
  }
  if (op.denormal) Raise(env, kFloatDenormal);
  Format format = ExtendedFormat(64);
  format.integral = true;
  return ToExtended(RoundAndPack(op.sign, WideExponent(op), WideSignificand(op), format, env));
}

// frndint, with a normal value from 1 up taken here: the integer part and the fraction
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

}  // namespace

Extended RoundToInteger(Extended x, FloatEnv& env) {
  return RoundToIntegerValue(x, env);
}

Ordering Compare(Extended a, Extended b, FloatEnv& env) {
  const Operand x = Decode(a);
  const Operand y = Decode(b);
  if (x.kind == Kind::kUnsupported || y.kind == Kind::kUnsupported || IsNaNKind(x.kind) ||
      IsNaNKind(y.kind)) {
    Raise(env, kFloatInvalid);
    return Ordering::kUnordered;
  }
  RaiseDenormal(x, y, env);
  if (x.kind == Kind::kZero && y.kind == Kind::kZero) return Ordering::kEqual;
  // Magnitude order: zero < finite < infinity, then exponent, then significand.
  auto rank = [](const Operand& o) {
    return o.kind == Kind::kZero ? 0 : o.kind == Kind::kFinite ? 1 : 2;
  };
  int magnitude = 0;  // sign of |x| - |y|
  if (rank(x) != rank(y)) {
    magnitude = rank(x) < rank(y) ? -1 : 1;
  } else if (x.kind == Kind::kFinite) {
    if (x.exponent != y.exponent) {
      magnitude = x.exponent < y.exponent ? -1 : 1;
    } else if (x.significand != y.significand) {
      magnitude = x.significand < y.significand ? -1 : 1;
    }
  }
  const bool x_negative = x.sign && x.kind != Kind::kZero;
  const bool y_negative = y.sign && y.kind != Kind::kZero;
  if (x_negative != y_negative) return x_negative ? Ordering::kLess : Ordering::kGreater;
  if (magnitude == 0) return Ordering::kEqual;
  const bool less = x_negative ? magnitude > 0 : magnitude < 0;
  return less ? Ordering::kLess : Ordering::kGreater;
}

std::uint64_t IntegralValue(Extended x) {
  const int field = BiasedExponent(x);
  if (field < kExtendedExponentBias) return 0;
  return x.significand >> (63 - (field - kExtendedExponentBias));
}

// --- checked operations ---

namespace {

// Runs one operation on the process's floating-point unit; a condition that it leaves unmasked is
// delivered at `place`, just after the call of the checked operation. The test of the flags is
// made here, so that the delivery is only called when there is something to deliver.
template <class Operation>
auto OnFloatUnit(std::uintptr_t place, Operation operation) {
  FloatEnv& unit = FloatUnit();
  const auto r = operation(unit);
  if (UnmaskedFlags(unit) != 0) CheckFloatTraps(place);
  return r;
}

}  // namespace

TENREALS_PLACE_FUNCTION Extended FpuAdd(Extended a, Extended b) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Add(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuSubtract(Extended a, Extended b) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Subtract(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuMultiply(Extended a, Extended b) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return MultiplyValues(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuDivide(Extended a, Extended b) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return DivideValues(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuRoundToInteger(Extended x) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return RoundToIntegerValue(x, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuLoadDouble(double value) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedFromDouble(value, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuLoadFloat(float value) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedFromFloat(value, unit); });
}

TENREALS_PLACE_FUNCTION double FpuStoreDouble(Extended value) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedToDouble(value, unit); });
}

TENREALS_PLACE_FUNCTION Ordering FpuCompare(Extended a, Extended b) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Compare(a, b, unit); });
}

}  // namespace tenreals
