// Divides an integer by zero with the standard module table, so the fault ends with the failure
// report.
#include "support/frame/program_frame.h"
#include "support/frame/standard_modules.h"

namespace {

// The fault is meant: the undefined-behaviour checks must not catch it first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int DivideByZero() {
  volatile int dividend = 1;
  volatile int divisor = 0;
  return dividend / divisor;
}

}  // namespace

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  ExitStatus = DivideByZero();
  ProgramShutdown();
}
