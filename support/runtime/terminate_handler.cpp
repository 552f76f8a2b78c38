// The terminate handler: a C++ exception that nothing caught reaches the trap through it.
#include <exception>
#include <new>

#include "support/base/place.h"
#include "support/runtime/trap_event.h"

namespace tenreals {

namespace {

// A C++ exception that nothing caught ends here. A failure carries its own place; any other
// exception takes the place from which the run-time library ended the run, since a place of 0
// would mean that no report is due.
[[noreturn]] TENREALS_PLACE_FUNCTION void OnTerminate() {
  const std::uintptr_t place = TENREALS_HERE_PLACE();
  TrapEvent event{TrapEvent::Type::kFault};
  event.fault.code = platform::kStatusForeignException;
  event.fault.position = place;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const RaisedFailure& raised) {
      event = TrapEvent{TrapEvent::Type::kFailure, raised};
    } catch (const std::bad_alloc&) {
      event = TrapEvent{TrapEvent::Type::kRuntimeError};
      event.kind = 1;
      event.place = place;
    } catch (...) {
    }
  }
  RunTrap(event);
}

}  // namespace

void InstallTerminateHandler() {
  ProcessRunTime.previous_terminate = std::set_terminate(OnTerminate);
}

void RemoveTerminateHandler() {
  std::set_terminate(ProcessRunTime.previous_terminate);
}

}  // namespace tenreals
