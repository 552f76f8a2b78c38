// The top-level failure trap.
#pragma once

#include "support/platform/platform.h"
#include "support/runtime/run_time_state.h"

namespace tenreals {

// --- the top-level failure trap ---

// Installs the trap: a terminate handler for failures that nothing catches, the platform's fault
// handlers and the float unit's trap sink. RemoveTrap undoes it.
void InstallTrap();
void RemoveTrap();

// The trap for a failure and for a platform fault. Neither returns. A failure raised while the
// trap handles another comes back to the trap in turn.
[[noreturn]] void HandleTrappedFailure(RaisedFailure raised);
[[noreturn]] void DeliverPlatformFault(const platform::FaultRecord& fault);

}  // namespace tenreals
