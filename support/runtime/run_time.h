// The run-time error path: the failure hooks that a higher layer fills, raising a run-time
// error, the own module and the end of the run.
//
// The layers above reach this one downward; what this layer must call upward (making a failure
// object, reporting an uncaught one, the shut-down steps) goes through the hook slots below,
// which start-up fills.
#pragma once

#include <cstdint>

#include "support/base/place.h"
#include "support/platform/platform.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time_state.h"

namespace tenreals {

// The three hooks are filled and emptied together.
void SetFailureHooks(const FailureHooks& hooks);
void ClearFailureHooks();

// --- the program's own module ---

// Records the running program's own module, as the platform knows it (start-up).
void RecordProgramModule();
// The running program's own module as RecordProgramModule recorded it; asked of the platform
// when nothing has recorded it (a program that uses the support library without the frame).
// False, and `module` untouched, when the platform knows no own module.
bool ProgramOwnModule(platform::ModuleInfo& module);

// --- raising and ending ---

// Raises run-time error `kind` (low 7 bits count) at `place`.
[[noreturn]] void RaiseRuntimeError(std::uint8_t kind, std::uintptr_t place);
// Raises run-time error kind 0 at the place just after this call when an I/O error is pending.
void RaisePendingIoError(TENREALS_CALLER_SITE_DEFAULT);

#if defined(TENREALS_CALLER_SITE_PLACES)
#define TENREALS_CHECK_IO_SITE caller_site
#else
#define TENREALS_CHECK_IO_SITE
#endif

// The check at the end of a console statement: raises run-time error kind 0 at the place just
// after the check when an I/O error is pending. The test is made at the check; only a pending
// error calls RaisePendingIoError, from a call of each check's own: as far as the compiler can
// tell that call returns (its function is opaque to it), and what follows differs from check to
// check, so no two checks share one call and so one place.
[[gnu::always_inline]] inline void CheckIo(TENREALS_CALLER_SITE_DEFAULT) {
  if (PendingIoError != 0) [[unlikely]] {
    RaisePendingIoError(TENREALS_CHECK_IO_SITE);
  }
}
#undef TENREALS_CHECK_IO_SITE
// Stores the status and ends the run (EndOfRunSlot).
[[noreturn]] void ExitWithStatus(std::int32_t status);

// Ends the run with the plain report of run-time error `number` at `place`.
[[noreturn]] void EndWithPlainReport(std::int32_t number, std::uintptr_t place);

}  // namespace tenreals
