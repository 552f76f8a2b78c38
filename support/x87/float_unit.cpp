#include "support/x87/float_unit.h"

#include "support/startup/program_frame.h"
#include "support/platform/platform.h"

namespace tenreals {

std::uint16_t FloatControlWord = kDefaultFloatControlWord;

namespace {
FloatEnv g_float_unit;
}  // namespace

FloatEnv& FloatUnit() {
  return g_float_unit;
}

void ResetFloatUnit() {
  g_float_unit.status = 0;
  g_float_unit.control = FloatControlWord;
}

std::uint32_t FloatFaultCode(std::uint16_t unmasked_flags) {
  if (unmasked_flags & kFloatInvalid) return platform::kStatusFloatInvalidOperation;
  if (unmasked_flags & kFloatDenormal) return platform::kStatusFloatDenormalOperand;
  if (unmasked_flags & kFloatZeroDivide) return platform::kStatusFloatDivideByZero;
  if (unmasked_flags & kFloatOverflow) return platform::kStatusFloatOverflow;
  if (unmasked_flags & kFloatUnderflow) return platform::kStatusFloatUnderflow;
  if (unmasked_flags & kFloatPrecision) return platform::kStatusFloatInexactResult;
  return 0;
}

void CheckFloatTraps(std::uintptr_t place) {
  const std::uint16_t unmasked = UnmaskedFlags(g_float_unit);
  if (unmasked == 0) return;
  platform::FaultRecord fault;
  fault.code = FloatFaultCode(unmasked);
  fault.position = place;
  DeliverPlatformFault(fault);
}

}  // namespace tenreals
