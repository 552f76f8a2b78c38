// The software extended real: the comparison of fcom.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

// Decoding normalizes denormals, so they go through the same exponent and significand tests as
// normal values.
Ordering Compare(Extended a, Extended b, FloatEnv& env) {
  const Operand x = Decode(a);
  const Operand y = Decode(b);
  // Settled before RaiseDenormal, so a NaN paired with a denormal raises invalid alone. Quiet NaNs
  // raise it too.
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
    // Finite significands have their top bit set after Decode, so unequal exponents settle the
    // order by themselves.
    if (x.exponent != y.exponent) {
      magnitude = x.exponent < y.exponent ? -1 : 1;
    } else if (x.significand != y.significand) {
      magnitude = x.significand < y.significand ? -1 : 1;
    }
  }
  // A zero counts as non-negative whatever its sign: -0 against -1 gives kGreater here.
  const bool x_negative = x.sign && x.kind != Kind::kZero;
  const bool y_negative = y.sign && y.kind != Kind::kZero;
  if (x_negative != y_negative) return x_negative ? Ordering::kLess : Ordering::kGreater;
  if (magnitude == 0) return Ordering::kEqual;
  // Between negatives the larger magnitude is the lesser: for -3 and -2, magnitude is 1 and the
  // result kLess.
  const bool less = x_negative ? magnitude > 0 : magnitude < 0;
  return less ? Ordering::kLess : Ordering::kGreater;
}

}  // namespace tenreals
