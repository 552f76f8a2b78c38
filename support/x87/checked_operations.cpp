// The checked operations on the process's floating-point unit: each runs the operation on
// FloatUnit() and delivers a condition that the control word leaves unmasked at its own place.
#include "support/base/place.h"
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"

namespace tenreals {

using namespace extended_internal;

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

TENREALS_PLACE_FUNCTION Extended FpuAdd(Extended a, Extended b TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Add(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuSubtract(Extended a, Extended b TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Subtract(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuMultiply(Extended a, Extended b TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return MultiplyValues(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuDivide(Extended a, Extended b TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return DivideValues(a, b, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuRoundToInteger(Extended x TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return RoundToIntegerValue(x, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuLoadDouble(double value TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedFromDouble(value, unit); });
}

TENREALS_PLACE_FUNCTION Extended FpuLoadFloat(float value TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedFromFloat(value, unit); });
}

TENREALS_PLACE_FUNCTION double FpuStoreDouble(Extended value TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(),
                     [&](FloatEnv& unit) { return ExtendedToDouble(value, unit); });
}

TENREALS_PLACE_FUNCTION Ordering FpuCompare(Extended a, Extended b TENREALS_AND_CALLER_SITE) {
  return OnFloatUnit(TENREALS_CALLER_PLACE(), [&](FloatEnv& unit) { return Compare(a, b, unit); });
}

}  // namespace tenreals
