// The floating-point unit that the system's arithmetic reports to.
//
// All real arithmetic runs on the software extended type (support/x87/extended.h), identical on
// every processor. Each operation raises its exception flags in an environment; the process's
// own environment is `FloatUnit()`, loaded from `FloatControlWord` by `ResetFloatUnit`. After each
// operation of the product, `CheckFloatTraps` delivers a condition that the control word leaves
// unmasked to the top-level failure trap as the matching platform fault, as an x87 would trap.
#pragma once

#include <cstdint>

#include "support/platform/platform.h"

namespace tenreals {

// Exception flags (status word bits 0-5) and the masks of the same bits in the control word.
inline constexpr std::uint16_t kFloatInvalid = 0x01;
inline constexpr std::uint16_t kFloatDenormal = 0x02;
inline constexpr std::uint16_t kFloatZeroDivide = 0x04;
inline constexpr std::uint16_t kFloatOverflow = 0x08;
inline constexpr std::uint16_t kFloatUnderflow = 0x10;
inline constexpr std::uint16_t kFloatPrecision = 0x20;
inline constexpr std::uint16_t kFloatAllExceptions = 0x3F;

// Precision control (bits 8-9) and rounding control (bits 10-11) of the control word.
inline constexpr std::uint16_t kPrecisionControlMask = 0x0300;
inline constexpr std::uint16_t kPrecision24 = 0x0000;
inline constexpr std::uint16_t kPrecision53 = 0x0200;
inline constexpr std::uint16_t kPrecision64 = 0x0300;
inline constexpr std::uint16_t kRoundingControlMask = 0x0C00;
inline constexpr std::uint16_t kRoundToNearest = 0x0000;
inline constexpr std::uint16_t kRoundDown = 0x0400;
inline constexpr std::uint16_t kRoundUp = 0x0800;
inline constexpr std::uint16_t kRoundTowardZero = 0x0C00;

// The control word the programs run with: invalid operation, division by zero and overflow trap;
// denormal operands, underflow and inexact results are quiet; 64-bit significand; to nearest.
inline constexpr std::uint16_t kDefaultFloatControlWord = 0x1332;

// A floating-point environment: the control word in force and the sticky exception flags.
struct FloatEnv {
  std::uint16_t control = kDefaultFloatControlWord;
  std::uint16_t status = 0;
};

// The raised exception flags of env that its control word leaves unmasked.
constexpr std::uint16_t UnmaskedFlags(const FloatEnv& env) {
  return static_cast<std::uint16_t>(env.status & ~env.control & kFloatAllExceptions);
}

// Where an unmasked condition goes: the top-level failure trap, which installs itself here. It
// does not return.
using FloatTrapSink = void (*)(const platform::FaultRecord& fault);

// The float unit's process-wide state.
struct FloatUnitState {
  // The control word that every ResetFloatUnit loads; only ApplyMaskOverride changes it.
  std::uint16_t control_word = kDefaultFloatControlWord;
  // The process's floating-point environment.
  FloatEnv unit;
  FloatTrapSink trap_sink = nullptr;
};
extern FloatUnitState ProcessFloatUnit;

inline constexpr std::uint16_t& FloatControlWord = ProcessFloatUnit.control_word;

// The process's floating-point environment.
inline FloatEnv& FloatUnit() {
  return ProcessFloatUnit.unit;
}

// A trial copy of the process's environment: conversions and arithmetic run on it first, with
// the plain operations, so that a condition the control word leaves unmasked can still arrive at
// the operation that raised it when they run again with the checked operations.
inline FloatEnv TrialCopyOfUnit() {
  return FloatEnv{FloatUnit().control, FloatUnit().status};
}

// True, with the trial's flags made the unit's, when the trial raised nothing that the control
// word leaves unmasked; false, with the unit as it was, otherwise. The flags are sticky, so
// mostly nothing new is raised: the unit is written only then.
inline bool AcceptTrial(const FloatEnv& trial) {
  if (UnmaskedFlags(trial) != 0) return false;
  if (trial.status != FloatUnit().status) FloatUnit().status = trial.status;
  return true;
}

// `steps` on a trial copy of the unit's environment; when the trial is not accepted, `checked`
// runs the same steps with the checked operations from the unit's own state. (Arithmetic that a
// statement writes, loads, operations and a store, is written with unit_arithmetic.h, which runs
// it this way.)
template <class Steps, class Checked>
auto OnTrialCopy(Steps steps, Checked checked) {
  FloatEnv trial = TrialCopyOfUnit();
  const auto result = steps(trial);
  if (!AcceptTrial(trial)) return checked();
  return result;
}

// Clears the exception flags and loads FloatControlWord as the control word.
void ResetFloatUnit();

// The platform fault code for a set of unmasked exception flags: the highest-priority condition
// among them (invalid, denormal, zero-divide, overflow, underflow, precision); 0 for none.
std::uint32_t FloatFaultCode(std::uint16_t unmasked_flags);

void SetFloatTrapSink(FloatTrapSink sink);

// Delivers a raised exception flag that FloatUnit()'s control word leaves unmasked as the matching
// platform fault at `place` to the trap sink; does not return then. Otherwise, and while no sink
// is installed, does nothing.
void CheckFloatTraps(std::uintptr_t place);

}  // namespace tenreals
