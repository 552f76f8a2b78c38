// The software extended real: multiplication and division. The two normal operands of the common
// case take the fast paths of extended_internal.h; every other operand comes here.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

namespace extended_internal {

Extended MultiplyInGeneral(Extended a, Extended b, FloatEnv& env) {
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

Extended DivideInGeneral(Extended a, Extended b, FloatEnv& env) {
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

}  // namespace extended_internal

Extended Multiply(Extended a, Extended b, FloatEnv& env) {
  return MultiplyValues(a, b, env);
}

Extended Divide(Extended a, Extended b, FloatEnv& env) {
  return DivideValues(a, b, env);
}

}  // namespace tenreals
