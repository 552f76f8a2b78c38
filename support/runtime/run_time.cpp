/*
 * Turns run-time errors into thrown failures or a plain report, and ends the process.
 * RaiseRuntimeError throws RaisedFailure when the kind_to_failure hook yields an object; otherwise
 * the error goes through EndWithPlainReport to ExitWithStatus, which hands over to EndOfRunSlot
 * when that is filled. A non-zero RuntimeErrorPlace marks the report as due.
 */
#include "support/runtime/run_time.h"

#include <cstdlib>

#include "support/runtime/console_stream.h"
#include "support/runtime/error_numbers.h"
#include "support/runtime/plain_report.h"

namespace tenreals {

void SetFailureHooks(const FailureHooks& hooks) {
  FailureHookSlots = hooks;
}
void ClearFailureHooks() {
  FailureHookSlots = FailureHooks{};
}

void RecordProgramModule() {
  ProcessRunTime.own_module_known =
      platform::CurrentPlatform().QueryOwnModule(ProcessRunTime.own_module);
  ProcessRunTime.own_module_recorded = true;
}

bool ProgramOwnModule(platform::ModuleInfo& module) {
  if (!ProcessRunTime.own_module_recorded)
    return platform::CurrentPlatform().QueryOwnModule(module);
  if (ProcessRunTime.own_module_known) module = ProcessRunTime.own_module;
  return ProcessRunTime.own_module_known;
}

void EndWithPlainReport(std::int32_t number, std::uintptr_t place) {
  RuntimeErrorPlace = place;
  ExitWithStatus(number);
}

void RaiseRuntimeError(std::uint8_t kind, std::uintptr_t place) {
  // The top bit is dropped, so 0x83 raises kind 3.
  kind &= 0x7F;
  if (FailureHookSlots.kind_to_failure != nullptr) {
    if (TObject* failure = FailureHookSlots.kind_to_failure(kind)) {
      throw RaisedFailure{failure, place};
    }
  }
  EndWithPlainReport(RuntimeErrorNumber(kind), place);
}

TENREALS_PLACE_FUNCTION void RaisePendingIoError(TENREALS_CALLER_SITE) {
  if (PendingIoError != 0) RaiseRuntimeError(0, TENREALS_CALLER_PLACE());
}

void ExitWithStatus(std::int32_t status) {
  ExitStatus = status;
  // ProgramShutdown, once installed here, shows the due report itself and ends the process, so the
  // lines below serve only an empty slot.
  if (EndOfRunSlot != nullptr) EndOfRunSlot();
  // No frame has started: the due report, and the end.
  if (RuntimeErrorPlace != 0) {
    ShowPlainErrorReport();
    RuntimeErrorPlace = 0;
  }
  platform::CurrentPlatform().ExitProcess(ExitStatus);
  std::abort();  // no platform returns from ExitProcess
}

}  // namespace tenreals
