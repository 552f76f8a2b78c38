// The run-time layer's process-wide state and the types it holds: the end-of-run values, the
// failure hooks that a higher layer fills, the end of the run, the own module and the trap.
#pragma once

#include <cstdint>
#include <exception>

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

}  // namespace tenreals
