#include "tests/testlib/processor_faults.h"

#include "tests/testlib/process_harness.h"

namespace tenreals::testing {

bool FaultContextTellsWrites() {
#if defined(__aarch64__)
  // On hardware the signal frame holds the fault syndrome record; qemu-user, the runner of a
  // cross build, leaves it out.
  return ProgramRunner().empty();
#else
  // The page-fault error code on x86-64; the fault record itself on Windows.
  return true;
#endif
}

}  // namespace tenreals::testing
