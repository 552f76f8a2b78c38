// The software extended real: addition and subtraction.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

namespace {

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

Extended Add(Extended a, Extended b, FloatEnv& env) {
  return AddOperands(Decode(a), Decode(b), false, env);
}

Extended Subtract(Extended a, Extended b, FloatEnv& env) {
  return AddOperands(Decode(a), Decode(b), true, env);
}

}  // namespace tenreals
