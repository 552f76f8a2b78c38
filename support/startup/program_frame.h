// The program frame: start-up and shut-down in module order, the run-time error path, the
// top-level failure trap and the plain run-time error report.
//
// A deliverable's body is:
//   ConsoleProgram = true;
//   ProgramStartup(table);
//   RunDialogue();
//   ProgramShutdown();
#pragma once

#include <cstdint>

#include "support/base/place.h"
#include "support/platform/platform.h"

namespace tenreals {

class TObject;

// --- process-wide state ---

// The console flag: reports go to the standard handles when it is true.
extern bool ConsoleProgram;
// The status handed to the operating system at the end.
extern std::int32_t ExitStatus;
// Non-zero: the plain run-time error report is due at shut-down.
extern std::uintptr_t RuntimeErrorPlace;

// --- the module table ---

struct ModuleEntry {
  void (*startup)();   // may be null
  void (*shutdown)();  // may be null
};

struct ModuleTable {
  const ModuleEntry* entries;
  int count;
};

// How many entries of the current table have begun their start-up step.
extern int StartedCount;

// The core module's steps (first entry of every table).
void CoreStartup();
void CoreShutdown();
// The program module's (empty) shut-down step.
void ProgramModuleShutdown();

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

// The three hooks. They are filled and emptied together (SetFailureHooks).
extern FailureHooks FailureHookSlots;
void SetFailureHooks(const FailureHooks& hooks);
void ClearFailureHooks();

// --- the frame ---

// Records the program's module, installs the top-level failure trap and runs the start-up steps.
void ProgramStartup(const ModuleTable& table);
// The running program's own module as ProgramStartup recorded it; asked of the platform when no
// start-up has recorded it (a program that uses the support library without the frame). False,
// and `module` untouched, when the platform knows no own module.
bool ProgramOwnModule(platform::ModuleInfo& module);
// Forgets the recorded module, as before the first start-up (for tests that start over).
void ForgetProgramModuleForTesting();
// Shows a due plain report, runs the shut-down steps in reverse, releases the message source,
// removes the trap and ends the process with ExitStatus.
[[noreturn]] void ProgramShutdown();
// Stores the status and shuts down.
[[noreturn]] void ExitWithStatus(std::int32_t status);

// Applies the machine's floating-point mask override to FloatControlWord.
void ApplyMaskOverride();

// Raises run-time error `kind` (low 7 bits count) at `place`.
[[noreturn]] void RaiseRuntimeError(std::uint8_t kind, std::uintptr_t place);

// The run-time error number of a kind while the hooks are empty (kind 0: the pending I/O code).
std::int32_t RuntimeErrorNumber(std::uint8_t kind);
// The run-time error kind of an external exception: a platform fault without a kind of its own.
inline constexpr std::uint8_t kKindExternalException = 22;
// The run-time error kind of a platform fault code, kKindExternalException for a code that has
// no kind of its own.
std::uint8_t FaultKind(std::uint32_t fault_code);
// The run-time error number of a platform fault while the fault hook is empty.
std::int32_t FaultErrorNumber(std::uint32_t fault_code);

// Writes "Runtime error NNN at PPPPPPPP" and CR LF to standard output.
void ShowPlainErrorReport();

// The eight hexadecimal digits a report shows for a place: its offset from the start of the
// module that holds it (the low 32 bits of the place where no module holds it).
std::uint32_t PlaceOffset(std::uintptr_t place);
// The same for a place whose module query is already made: `holder` is the module that holds the
// place, nullptr when none does.
std::uint32_t PlaceOffsetIn(std::uintptr_t place, const platform::ModuleInfo* holder);

// The top-level failure trap for a failure and for a platform fault. Neither returns. A failure
// raised while the trap handles another comes back to the trap in turn.
[[noreturn]] void HandleTrappedFailure(RaisedFailure raised);
[[noreturn]] void DeliverPlatformFault(const platform::FaultRecord& fault);

}  // namespace tenreals
