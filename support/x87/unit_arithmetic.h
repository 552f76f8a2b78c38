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

// The node's value stored as a double, on the trial copy first: `direct` (double&, FloatEnv&)
// gives the stored value and its flags as the plain operations would, or declines (false), and
// the plain operations take what it declines.
template <class Node, class Direct>
[[gnu::always_inline]] inline double StoreNodeAsDouble(const Node& node, Direct direct) {
  return OnTrialCopy(
      [&](FloatEnv& env) {
        double stored;
        if (direct(stored, env)) return stored;
        const TrialOperations trial{env};
        return trial.StoreDouble(node.On(trial));
      },
      [&] {
        const CheckedOperations checked;
        return checked.StoreDouble(node.On(checked));
      });
}

// Stores the value as a double (FSTP m64): a finite value beyond the double range traps.
template <class Node>
[[gnu::always_inline]] inline double StoreDouble(Value<Node> value) {
  return StoreNodeAsDouble(value.node, [](double&, FloatEnv&) { return false; });
}

// The sum of two normal doubles formed in the extended format, rounded once to 64 bits to
// nearest, exactly as the loads and the sum give it (flags too, on `env`), without the extended
// operands: the two significands aligned in two words. The sum is sign * kept *
// 2^(exponent - 63); `inexact` when the rounding lost bits. False for every other case (another
// rounding or precision, a zero, a denormal, an infinity, a NaN, a sum of zero).
struct RoundedSum {
  bool negative;
  std::int32_t exponent;
  std::uint64_t kept;
  bool inexact;
};
inline bool SumOfNormalDoubles(double a, double b, std::uint16_t control, RoundedSum& sum) {
  if (!NormalArithmeticApplies(control)) return false;
  auto big = std::bit_cast<std::uint64_t>(a);
  auto small = std::bit_cast<std::uint64_t>(b);
  const auto field = [](std::uint64_t bits) {
    return static_cast<std::int32_t>(bits >> 52 & 0x7FF);
  };
  if (field(big) - 1u >= 0x7FEu || field(small) - 1u >= 0x7FEu) return false;
  // The larger magnitude first: the magnitudes order as their bits do.
  constexpr std::uint64_t kMagnitude = ~0ULL >> 1;
  if ((big & kMagnitude) < (small & kMagnitude)) std::swap(big, small);
  const std::uint64_t x = (big | 1ULL << 52) << 11;
  const std::uint64_t y = (small | 1ULL << 52) << 11;
  const std::int32_t shift = field(big) - field(small);
  std::int32_t exponent = field(big) - 1023;
  // The exact result: `kept` and the bits below it, left-aligned in `rest`. From 64 places apart
  // the smaller one lies wholly below the larger one's last bit: then only whether it is below,
  // at or above half a step counts.
  std::uint64_t kept;
  std::uint64_t rest;
  if (((big ^ small) >> 63) == 0) {
    kept = x;
    rest = shift == 64 ? y : 1;
    if (shift < 64) {
      const std::uint64_t added = x + (y >> shift);
      rest = (y << 1) << (63 - shift);
      kept = added;
      if (added < x) {
        // The carry: one bit more goes to the rest.
        kept = added >> 1 | 1ULL << 63;
        rest = added << 63 | rest >> 1 | (rest & 1);
        ++exponent;
      }
    }
  } else {
    // The difference, borrowing from `kept` for the bits below.
    if (shift >= 64) {
      kept = x - 1;
      rest = shift == 64 ? 0 - y : ~0ULL;
    } else {
      const std::uint64_t below = (y << 1) << (63 - shift);
      kept = x - (y >> shift) - (below != 0);
      rest = 0 - below;
    }
    if (kept == 0) return false;  // a sum of zero
    // Normalized: bits below come in only where at most one place is lost.
    const int lost_places = std::countl_zero(kept);
    if (lost_places != 0) {
      if (lost_places > 1 && rest != 0) return false;
      kept = kept << lost_places | rest >> (64 - lost_places);
      rest <<= lost_places;
      exponent -= lost_places;
    }
  }
  kept += RoundsUpToNearest(kept, rest);
  if (kept == 0) {
    kept = 1ULL << 63;
    ++exponent;
  }
  sum = RoundedSum{(big >> 63) != 0, exponent, kept, rest != 0};
  return true;
}

// The sum of two loaded doubles stored as a double (rounded again to 53 bits, to nearest), and
// its half: mostly two normal doubles, which take the direct way above on the trial copy; the
// division of a normal extended value by 2 is exact. A result that is not a normal double goes
// the extended way, whose store overflows or underflows.
inline bool StoreSumOfNormalDoubles(double a, double b, std::int32_t halved, double& stored,
                                    FloatEnv& env) {
  RoundedSum sum;
  if (!SumOfNormalDoubles(a, b, env.control, sum)) return false;
  if (!StoreNormalDouble(sum.negative, sum.exponent - halved, sum.kept, stored, env)) return false;
  if (sum.inexact) env.status |= kFloatPrecision;
  return true;
}

[[gnu::always_inline]] inline double StoreDouble(Value<Sum<DoubleLoad, DoubleLoad>> value) {
  const Sum<DoubleLoad, DoubleLoad>& node = value.node;
  return StoreNodeAsDouble(node, [&](double& stored, FloatEnv& env) {
    return StoreSumOfNormalDoubles(node.left.value, node.right.value, 0, stored, env);
  });
}

[[gnu::always_inline]] inline double StoreDouble(
    Value<Quotient<Sum<DoubleLoad, DoubleLoad>, FloatLoad>> value) {
  const Quotient<Sum<DoubleLoad, DoubleLoad>, FloatLoad>& node = value.node;
  return StoreNodeAsDouble(node, [&](double& stored, FloatEnv& env) {
    return std::bit_cast<std::uint32_t>(node.right.value) == std::bit_cast<std::uint32_t>(2.0f) &&
           StoreSumOfNormalDoubles(node.left.left.value, node.left.right.value, 1, stored, env);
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
