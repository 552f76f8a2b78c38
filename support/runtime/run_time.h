// The run-time error path: the process's end-of-run values, the failure hooks that a higher
// layer fills, raising a run-time error, the top-level failure trap and the end of the run.
//
// The layers above reach this one downward; what this layer must call upward (making a failure
// object, reporting an uncaught one, the shut-down steps) goes through the hook slots below,
// which start-up fills.
#pragma once

#include <cstdint>
#include <exception>

#include "support/base/place.h"
#include "support/platform/platform.h"

namespace tenreals {

class TObject;

// --- the failure hooks ---

// A failure on its way to the top-level failure trap: the failure object and its place. This is
// what is thrown; nothing between the dialogue and the trap catches it.
struct RaisedFailure {
  TObject* failure;
  std::uintptr_t place;
};

using KindToFailureHook = TObject* (*)(std::uint8_t kind);
using FaultToFailureHook = TObject* (*)(const platform::FaultRecord& fault);
using UncaughtFailureHook = void (*)(TObject* failure, std::uintptr_t place);  // never returns

struct FailureHooks {
  KindToFailureHook kind_to_failure = nullptr;
  FaultToFailureHook fault_to_failure = nullptr;
  UncaughtFailureHook uncaught_failure = nullptr;
};

void SetFailureHooks(const FailureHooks& hooks);
void ClearFailureHooks();

// The end of the run: the frame's shut-down, installed by its start-up. While it is empty, the
// end of a run shows a due plain report and ends the process.
using EndOfRunHook = void (*)();  // never returns

// --- process-wide state ---

struct RunTimeState {
  // The console flag: reports go to the standard handles when it is true.
  bool console_program = false;
  // The status handed to the operating system at the end.
  std::int32_t exit_status = 0;
  // Non-zero: the plain run-time error report is due at shut-down.
  std::uintptr_t runtime_error_place = 0;
  FailureHooks failure_hooks;
  EndOfRunHook end_of_run = nullptr;
  // The program's own module, recorded at start-up.
  platform::ModuleInfo own_module{};
  bool own_module_recorded = false;
  bool own_module_known = false;
  // The installed trap, and the terminate handler it replaced.
  bool trap_installed = false;
  std::terminate_handler previous_terminate = nullptr;
};
extern RunTimeState ProcessRunTime;

inline constexpr bool& ConsoleProgram = ProcessRunTime.console_program;
inline constexpr std::int32_t& ExitStatus = ProcessRunTime.exit_status;
inline constexpr std::uintptr_t& RuntimeErrorPlace = ProcessRunTime.runtime_error_place;
// The three hooks. They are filled and emptied together (SetFailureHooks).
inline constexpr FailureHooks& FailureHookSlots = ProcessRunTime.failure_hooks;
inline constexpr EndOfRunHook& EndOfRunSlot = ProcessRunTime.end_of_run;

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
void CheckIo();
// Stores the status and ends the run (EndOfRunSlot).
[[noreturn]] void ExitWithStatus(std::int32_t status);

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
