// The program frame: start-up and shut-down in module order.
//
// A deliverable's body is:
//   ConsoleProgram = true;
//   ProgramStartup(table);
//   RunDialogue();
//   ProgramShutdown();
#pragma once

#include <cstdint>

#include "support/runtime/run_time.h"

namespace tenreals {

// --- the module table ---

struct ModuleEntry {
  void (*startup)();   // may be null
  void (*shutdown)();  // may be null
};

struct ModuleTable {
  const ModuleEntry* entries;
  int count;
};

// The frame's process-wide state.
struct FrameState {
  // The table of the running program.
  const ModuleTable* module_table = nullptr;
  // How many entries of the current table have begun their start-up step.
  int started_count = 0;
};
extern FrameState ProcessFrame;

inline constexpr int& StartedCount = ProcessFrame.started_count;

// The core module's steps (first entry of every table).
void CoreStartup();
void CoreShutdown();
// The program module's (empty) shut-down step.
void ProgramModuleShutdown();

// Applies the machine's floating-point mask override to FloatControlWord.
void ApplyMaskOverride();

// --- the frame ---

// Records the program's module, installs the top-level failure trap and the end of the run, and
// runs the start-up steps.
void ProgramStartup(const ModuleTable& table);
// Shows a due plain report, runs the shut-down steps in reverse, releases the message source,
// removes the trap and ends the process with ExitStatus.
[[noreturn]] void ProgramShutdown();

}  // namespace tenreals
