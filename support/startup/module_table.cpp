/*
 * Walks a module table forward at start-up and backward at shut-down, with StartedCount as the
 * shared cursor.
 */
#include "support/startup/module_table.h"

#include "support/runtime/run_time_state.h"

namespace tenreals {

FrameState ProcessFrame;

void RunStartupSteps(const ModuleTable& table) {
  ProcessFrame.module_table = &table;
  for (int i = 0; i < table.count; ++i) {
    // Counted before the step runs, so a failing step's own shut-down runs too: if entry 1 fails,
    // entries 1 and 0 are shut down.
    ++StartedCount;
    if (table.entries[i].startup == nullptr) continue;
    try {
      table.entries[i].startup();
    } catch (const RaisedFailure&) {
      RunShutdownSteps();
      throw;
    }
  }
}

void RunShutdownSteps() {
  bool failed = false;
  RaisedFailure first{nullptr, 0};
  while (StartedCount > 0 && ProcessFrame.module_table != nullptr) {
    // Lowered before the call, so a step that fails or ends the run is not entered again.
    --StartedCount;
    const ModuleEntry& entry = ProcessFrame.module_table->entries[StartedCount];
    if (entry.shutdown == nullptr) continue;
    try {
      entry.shutdown();
    } catch (const RaisedFailure& raised) {
      if (!failed) first = raised;
      failed = true;
    }
  }
  if (failed) throw first;
}

}  // namespace tenreals
