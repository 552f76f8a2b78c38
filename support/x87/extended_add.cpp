// The software extended real: addition and subtraction.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

namespace {

// The sum of two finite nonzero operands (b's sign already the one it adds with).
[[gnu::always_inline]] inline Extended AddFinite(const Operand& a, const Operand& b,
                                                 FloatEnv& env) {
  const Operand& big = a.exponent >= b.exponent ? a : b;
  const Operand& small = a.exponent >= b.exponent ? b : a;
  const WideInteger x = ShiftLeft(WideFromWord(big.significand), 63);
  const WideInteger y = ShiftRightSticky(ShiftLeft(WideFromWord(small.significand), 63),
                                         big.exponent - small.exponent);
  // x and y are aligned with 2^big.exponent at bit 126.
  if (big.sign == small.sign) return RoundExtended(big.sign, big.exponent + 1, x + y, env);
  if (x == y) return SignedZero(RoundingControl(env) == kRoundDown);
  if (x > y) return RoundExtended(big.sign, big.exponent + 1, x - y, env);
  return RoundExtended(small.sign, big.exponent + 1, y - x, env);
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
  return AddFinite(a, b, env);
}

// A normal encoding (exponent field neither 0 nor all ones, integer bit set) decoded: what
// Decode gives for it, without the tests for the other classes.
inline bool DecodeNormal(Extended x, Operand& op) {
  if (!IsNormal(x)) return false;
  op.kind = Kind::kFinite;
  op.sign = SignBit(x);
  op.exponent = BiasedExponent(x) - kExtendedExponentBias;
  op.significand = x.significand;
  return true;
}

}  // namespace

Extended Add(Extended a, Extended b, FloatEnv& env) {
  // Mostly two normal numbers: no NaN, denormal, infinity or zero to settle first.
  Operand x;
  Operand y;
  if (DecodeNormal(a, x) && DecodeNormal(b, y)) return AddFinite(x, y, env);
  return AddOperands(Decode(a), Decode(b), false, env);
}

Extended Subtract(Extended a, Extended b, FloatEnv& env) {
  return AddOperands(Decode(a), Decode(b), true, env);
}

}  // namespace tenreals
