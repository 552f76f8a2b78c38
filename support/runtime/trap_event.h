// What reaches the top-level failure trap, shared by the trap loop and the terminate handler
// (support/runtime/ only).
#pragma once

#include <cstdint>

#include "support/platform/platform.h"
#include "support/runtime/run_time_state.h"

namespace tenreals {

// A raised failure, a platform fault, or a run-time error that has still to be turned into one
// of them.
struct TrapEvent {
  enum class Type { kFailure, kFault, kRuntimeError } type;
  RaisedFailure failure{nullptr, 0};
  platform::FaultRecord fault{};
  std::uint8_t kind = 0;
  std::uintptr_t place = 0;
};

// Handles the event, and every failure raised while it is handled, until the process ends.
[[noreturn]] void RunTrap(TrapEvent event);

// Installs and removes the terminate handler (terminate_handler.cpp).
void InstallTerminateHandler();
void RemoveTerminateHandler();

}  // namespace tenreals
