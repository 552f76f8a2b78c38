#include "tests/testlib/processor_faults.h"

#include "tests/testlib/process_harness.h"

namespace tenreals::testing {

bool FaultContextTellsWrites() {
#if defined(__aarch64__) || defined(__arm__)
  // On hardware the signal frame holds the fault's syndrome or status; qemu-user, the runner of a
  // cross build, leaves it out.
  return ProgramRunner().empty();
#elif defined(__s390x__)
  return false;
#else
  // The page-fault error code on x86; the faulting instruction on riscv64; the fault record
  // itself on Windows.
  return true;
#endif
}

}  // namespace tenreals::testing
