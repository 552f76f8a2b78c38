/*
 * Flags gather in one process-wide environment until ResetFloatUnit clears them, and
 * CheckFloatTraps turns an unmasked one into a fault for the installed sink.
 */
#include "support/x87/float_unit.h"

#include "support/platform/platform.h"

namespace tenreals {

FloatUnitState ProcessFloatUnit;

void SetFloatTrapSink(FloatTrapSink sink) {
  ProcessFloatUnit.trap_sink = sink;
}

void ResetFloatUnit() {
  ProcessFloatUnit.unit.status = 0;
  ProcessFloatUnit.unit.control = ProcessFloatUnit.control_word;
}

// The order of the tests decides: overflow and precision together, 0x28, give the overflow code.
std::uint32_t FloatFaultCode(std::uint16_t unmasked_flags) {
  if (unmasked_flags & kFloatInvalid) return platform::kStatusFloatInvalidOperation;
  if (unmasked_flags & kFloatDenormal) return platform::kStatusFloatDenormalOperand;
  if (unmasked_flags & kFloatZeroDivide) return platform::kStatusFloatDivideByZero;
  if (unmasked_flags & kFloatOverflow) return platform::kStatusFloatOverflow;
  if (unmasked_flags & kFloatUnderflow) return platform::kStatusFloatUnderflow;
  if (unmasked_flags & kFloatPrecision) return platform::kStatusFloatInexactResult;
  return 0;
}

// The flags stay set here, so until ResetFloatUnit runs, a later check delivers the same condition
// again, with its own place.
void CheckFloatTraps(std::uintptr_t place) {
  const std::uint16_t unmasked = UnmaskedFlags(ProcessFloatUnit.unit);
  if (unmasked == 0 || ProcessFloatUnit.trap_sink == nullptr) return;
  platform::FaultRecord fault;
  fault.code = FloatFaultCode(unmasked);
  fault.position = place;
  ProcessFloatUnit.trap_sink(fault);
}

}  // namespace tenreals
