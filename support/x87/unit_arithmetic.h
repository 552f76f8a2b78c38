// Arithmetic on the process's floating-point unit, written as the arithmetic it is:
//
//   const double sum = fpu::StoreDouble(fpu::LoadDouble(a) + fpu::LoadDouble(b));
//
// The loads, sums and quotients build an expression; the store (or `Evaluate`, for a value kept in
// the extended format) runs it on the unit. How a trap is checked is the unit's business: the
// expression runs first with the plain operations on a trial copy of the unit's environment
// (OnTrialCopy), whose flags become the unit's when the control word leaves none of them unmasked;
// otherwise it runs again from the unit's own state with the checked operations (`Fpu*`) one by
// one, so that the trap arrives at the operation that raised it, as an x87 would trap there.
//
// The operations run in the order they are written, left operand first, then the right one, then
// the operation itself; each is one x87 instruction with the flags it raises.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/normal_arithmetic.h"
#include "support/x87/rounding.h"

namespace tenreals::fpu {

// The two ways of running an expression: the plain operations on a trial environment, and the
// checked operations on the process's unit. They are always inlined, so that a checked operation
// is called, and its trap placed, in the function that writes the expression.
struct TrialOperations {
  FloatEnv& env;
  [[gnu::always_inline]] Extended LoadDouble(double value) const {
    return LoadDoubleOn(value, env);
  }
  [[gnu::always_inline]] Extended LoadFloat(float value) const {
    return ExtendedFromFloat(value, env);
  }
  [[gnu::always_inline]] Extended Add(Extended a, Extended b) const {
    return tenreals::Add(a, b, env);
  }
  [[gnu::always_inline]] Extended Divide(Extended a, Extended b) const {
    return tenreals::Divide(a, b, env);
  }
  [[gnu::always_inline]] double StoreDouble(Extended value) const {
    return StoreDoubleOn(value, env);
  }
};

struct CheckedOperations {
  [[gnu::always_inline]] Extended LoadDouble(double value) const { return FpuLoadDouble(value); }
  [[gnu::always_inline]] Extended LoadFloat(float value) const { return FpuLoadFloat(value); }
  [[gnu::always_inline]] Extended Add(Extended a, Extended b) const { return FpuAdd(a, b); }
  [[gnu::always_inline]] Extended Divide(Extended a, Extended b) const { return FpuDivide(a, b); }
  [[gnu::always_inline]] double StoreDouble(Extended value) const { return FpuStoreDouble(value); }
};

// The nodes of an expression; each gives its value on a set of operations.
struct DoubleLoad {
  double value;
  template <class Operations>
  [[gnu::always_inline]] Extended On(const Operations& operations) const {
    return operations.LoadDouble(value);
  }
};

struct FloatLoad {
  float value;
  template <class Operations>
  [[gnu::always_inline]] Extended On(const Operations& operations) const {
    return operations.LoadFloat(value);
  }
};

template <class Left, class Right>
struct Sum {
  Left left;
  Right right;
  template <class Operations>
  [[gnu::always_inline]] Extended On(const Operations& operations) const {
    const Extended a = left.On(operations);
    const Extended b = right.On(operations);
    return operations.Add(a, b);
  }
};

template <class Left, class Right>
struct Quotient {
  Left left;
  Right right;
  template <class Operations>
  [[gnu::always_inline]] Extended On(const Operations& operations) const {
    const Extended a = left.On(operations);
    const Extended b = right.On(operations);
    return operations.Divide(a, b);
  }
};

// An extended value on the unit's stack, not yet computed: what the loads and operators give.
template <class Node>
struct Value {
  Node node;
};

// Loads a double (FLD m64) or a single-precision float (FLD m32).
constexpr Value<DoubleLoad> LoadDouble(double value) {
  return {{value}};
}
constexpr Value<FloatLoad> LoadFloat(float value) {
  return {{value}};
}

// The sum (FADD) and the quotient (FDIV) of two values.
template <class Left, class Right>
constexpr Value<Sum<Left, Right>> operator+(Value<Left> a, Value<Right> b) {
  return {{a.node, b.node}};
}
template <class Left, class Right>
constexpr Value<Quotient<Left, Right>> operator/(Value<Left> a, Value<Right> b) {
  return {{a.node, b.node}};
}

// Stores the value as a double (FSTP m64): a finite value beyond the double range traps.
template <class Node>
[[gnu::always_inline]] inline double StoreDouble(Value<Node> value) {
  const Node& node = value.node;
  return OnTrialCopy(
      [&](FloatEnv& env) {
        const TrialOperations trial{env};
        return trial.StoreDouble(node.On(trial));
      },
      [&] {
        const CheckedOperations checked;
        return checked.StoreDouble(node.On(checked));
      });
}

// The sum of two normal doubles of the same sign formed in the extended format (rounded once to
// 64 bits, to nearest) and stored as a double (rounded again to 53 bits, to nearest), exactly as
// the loads, the sum and the store give it on `env`, flags too, without the extended operands:
// the two significands aligned in two words. False, with `env` untouched, for every other case
// (another rounding or precision, a zero, a denormal, an infinity, a NaN, operands of two signs,
// a sum beyond the double range).
inline bool StoreSumOfNormalDoubles(double a, double b, double& stored, FloatEnv& env) {
  if (!NormalArithmeticApplies(env.control)) return false;
  auto big = std::bit_cast<std::uint64_t>(a);
  auto small = std::bit_cast<std::uint64_t>(b);
  const auto field = [](std::uint64_t bits) {
    return static_cast<std::int32_t>(bits >> 52 & 0x7FF);
  };
  if (((big ^ small) >> 63) != 0 || field(big) - 1u >= 0x7FEu || field(small) - 1u >= 0x7FEu) {
    return false;
  }
  if (field(big) < field(small)) std::swap(big, small);
  const std::uint64_t x = (big | 1ULL << 52) << 11;
  const std::uint64_t y = (small | 1ULL << 52) << 11;
  const std::int32_t shift = field(big) - field(small);
  // The exact sum: `sum` (with `carry` above it) and the bits below it, left-aligned in `rest`.
  // From 64 places apart the smaller one lies wholly below the larger one's last bit: its
  // significand, or for more places any bits below half a step.
  std::uint64_t kept = x;
  std::uint64_t rest = shift == 64 ? y : 1;
  std::int32_t exponent = field(big) - 1023;
  if (shift < 64) {
    const std::uint64_t sum = x + (y >> shift);
    rest = (y << 1) << (63 - shift);
    kept = sum;
    if (sum < x) {
      // The carry: one bit more goes to the rest.
      kept = sum >> 1 | 1ULL << 63;
      rest = sum << 63 | rest >> 1 | (rest & 1);
      ++exponent;
    }
  }
  // The sum rounded to 64 bits, as the extended addition rounds it.
  kept += RoundsUpToNearest(kept, rest);
  if (kept == 0) {
    kept = 1ULL << 63;
    ++exponent;
  }
  if (!StoreNormalDouble((big >> 63) != 0, exponent, kept, stored, env)) return false;
  if (rest != 0) env.status |= kFloatPrecision;
  return true;
}

// The sum of two loaded doubles stored as a double: mostly two normal doubles of one sign, which
// take the direct way above on the trial copy.
[[gnu::always_inline]] inline double StoreDouble(Value<Sum<DoubleLoad, DoubleLoad>> value) {
  const Sum<DoubleLoad, DoubleLoad>& node = value.node;
  return OnTrialCopy(
      [&](FloatEnv& env) {
        double stored;
        if (StoreSumOfNormalDoubles(node.left.value, node.right.value, stored, env)) return stored;
        const TrialOperations trial{env};
        return trial.StoreDouble(node.On(trial));
      },
      [&] {
        const CheckedOperations checked;
        return checked.StoreDouble(node.On(checked));
      });
}

// The value itself, in the extended format.
template <class Node>
[[gnu::always_inline]] inline Extended Evaluate(Value<Node> value) {
  const Node& node = value.node;
  return OnTrialCopy([&](FloatEnv& env) { return node.On(TrialOperations{env}); },
                     [&] { return node.On(CheckedOperations{}); });
}

}  // namespace tenreals::fpu
