// The top-level failure trap: the loop that hands what reaches it to the failure hooks, or ends
// the run with the plain report while they are empty.
#include "support/runtime/trap.h"

#include <cstdlib>

#include "support/platform/platform.h"
#include "support/runtime/error_numbers.h"
#include "support/runtime/run_time.h"
#include "support/runtime/trap_event.h"
#include "support/x87/float_unit.h"

namespace tenreals {

namespace {

// One round of the trap. It never returns normally: it ends the process, or a failure raised
// while it works comes back to RunTrap.
void HandleTrapEvent(const TrapEvent& event) {
  platform::Platform& system = platform::CurrentPlatform();
  if (event.type == TrapEvent::Type::kRuntimeError) RaiseRuntimeError(event.kind, event.place);
  if (event.type == TrapEvent::Type::kFault && system.LastChanceFilterDeclines(event.fault)) {
    // The system takes the fault over: no report, no shut-down.
    system.SetFaultSink(nullptr);
    system.ExitProcess(static_cast<std::int32_t>(event.fault.code));
    std::abort();
  }
  ResetFloatUnit();
  TObject* failure = event.failure.failure;
  std::uintptr_t place = event.failure.place;
  if (event.type == TrapEvent::Type::kFault) {
    const FaultToFailureHook make = FailureHookSlots.fault_to_failure;
    failure = make != nullptr ? make(event.fault) : nullptr;
    if (failure == nullptr)
      EndWithPlainReport(FaultErrorNumber(event.fault.code), event.fault.position);
    place = event.fault.position;
  }
  if (FailureHookSlots.uncaught_failure != nullptr)
    FailureHookSlots.uncaught_failure(failure, place);
  EndWithPlainReport(217, place);
}

// How many failures in a row the trap hands to the hooks before it falls back to the plain
// report, which cannot fail again: hooks that keep raising must not keep the process alive.
constexpr int kTrapRoundsWithHooks = 8;

void OnProcessorFault(const platform::FaultRecord& fault) {
  DeliverPlatformFault(fault);
}

}  // namespace

void RunTrap(TrapEvent event) {
  for (int round = 1;; ++round) {
    if (round > kTrapRoundsWithHooks) ClearFailureHooks();
    try {
      HandleTrapEvent(event);
    } catch (const RaisedFailure& raised) {
      // A failure while the trap works (a flush that fails during a report, a failing
      // shut-down step) is trapped in its turn.
      event = TrapEvent{TrapEvent::Type::kFailure, raised};
    }
  }
}

void InstallTrap() {
  InstallTerminateHandler();
  platform::CurrentPlatform().SetFaultSink(OnProcessorFault);
  SetFloatTrapSink(DeliverPlatformFault);
  ProcessRunTime.trap_installed = true;
}

void RemoveTrap() {
  if (!ProcessRunTime.trap_installed) return;
  SetFloatTrapSink(nullptr);
  platform::CurrentPlatform().SetFaultSink(nullptr);
  RemoveTerminateHandler();
  ProcessRunTime.trap_installed = false;
}

void HandleTrappedFailure(RaisedFailure raised) {
  RunTrap(TrapEvent{TrapEvent::Type::kFailure, raised});
}

void DeliverPlatformFault(const platform::FaultRecord& fault) {
  TrapEvent event{TrapEvent::Type::kFault};
  event.fault = fault;
  RunTrap(event);
}

}  // namespace tenreals
