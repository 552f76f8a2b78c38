/*
 * Brackets the run: installs the trap and the end-of-run hook before any module starts, and undoes
 * the trap only after all have shut down.
 */
#include "support/startup/program_frame.h"

#include <cstdlib>

#include "support/messages/messages.h"
#include "support/platform/platform.h"
#include "support/runtime/plain_report.h"
#include "support/startup/module_table.h"

namespace tenreals {

void ProgramStartup(const ModuleTable& table) {
  RecordProgramModule();
  InstallTrap();
  EndOfRunSlot = ProgramShutdown;
  RunStartupSteps(table);
}

void ProgramShutdown() {
  if (RuntimeErrorPlace != 0) {
    ShowPlainErrorReport();
    RuntimeErrorPlace = 0;
  }
  // A failure thrown here still finds the trap installed.
  RunShutdownSteps();
  ReleaseMessageSource();
  RemoveTrap();
  // Read last, because CoreShutdown can still change it.
  platform::CurrentPlatform().ExitProcess(ExitStatus);
  std::abort();  // no platform returns from ExitProcess
}

}  // namespace tenreals
