// The software extended real: the settling of NaN operands and the one rounding step of every
// operation, RoundAndPack, which rounds an exact or sticky-jammed result for the destination
// format and raises the result flags.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

namespace {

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

}  // namespace

namespace extended_internal {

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

Extended RoundExtendedInGeneral(bool sign, int exponent, WideInteger significand, FloatEnv& env) {
  return ToExtended(
      RoundAndPack(sign, exponent, significand, ExtendedFormat(ControlPrecision(env)), env));
}

}  // namespace extended_internal

}  // namespace tenreals
