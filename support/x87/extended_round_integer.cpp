// The software extended real: rounding to an integer (frndint) and the integral value.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

namespace extended_internal {

Extended RoundToIntegerInGeneral(Extended x, FloatEnv& env) {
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
  // Keeps 64 bits whatever the precision control says; the rounding direction still comes from
  // env. 2.5 to nearest is a tie and gives the even 2.
  Format format = ExtendedFormat(64);
  format.integral = true;
  return ToExtended(RoundAndPack(op.sign, WideExponent(op), WideSignificand(op), format, env));
}

}  // namespace extended_internal

Extended RoundToInteger(Extended x, FloatEnv& env) {
  return RoundToIntegerValue(x, env);
}

// Drops the fraction and the sign. The magnitude must be below 2^64, or the shift count goes
// negative. For 5 the field is the bias plus 2, so the shift is 61 and leaves 5.
std::uint64_t IntegralValue(Extended x) {
  const int field = BiasedExponent(x);
  if (field < kExtendedExponentBias) return 0;
  return x.significand >> (63 - (field - kExtendedExponentBias));
}

}  // namespace tenreals
