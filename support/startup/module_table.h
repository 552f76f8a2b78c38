// The runner of the module table's steps (support/startup/ only).
#pragma once

#include "support/startup/program_frame.h"

namespace tenreals {

// Runs the start-up steps of `table` in order, counting each in StartedCount before it runs. A
// failure in a step runs the shut-down steps of the started entries and goes on.
void RunStartupSteps(const ModuleTable& table);
// Runs the shut-down steps of the started entries in reverse order. Every step runs; the first
// failure among them is raised afterwards.
void RunShutdownSteps();

}  // namespace tenreals
