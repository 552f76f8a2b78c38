// The software extended type against the x87 on operands the fuzzer chooses: the first bytes
// pick the operation, the control word and raw or generated operands (see CaseFromBytes). Any
// difference in value, flags or trapping condition aborts with the case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/oracle/extended_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tenreals::oracle;
  if (!X87Available()) return 0;
  const Case c = CaseFromBytes(data, size);
  char message[400];
  if (!CheckCase(c, message, sizeof message)) {
    std::fprintf(stderr, "extended differential mismatch: %s\n", message);
    std::abort();
  }
  return 0;
}
