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
#include "support/runtime/trap.h"
#include "support/startup/module_table.h"

namespace tenreals {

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
