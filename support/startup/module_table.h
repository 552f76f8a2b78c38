// The module table, its state and the runner of its steps.
#pragma once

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

// Runs the start-up steps of `table` in order, counting each in StartedCount before it runs. A
// failure in a step runs the shut-down steps of the started entries and goes on.
void RunStartupSteps(const ModuleTable& table);
// Runs the shut-down steps of the started entries in reverse order. Every step runs; the first
// failure among them is raised afterwards.
void RunShutdownSteps();

}  // namespace tenreals
