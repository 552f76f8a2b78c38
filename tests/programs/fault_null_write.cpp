// Writes through a null pointer with the standard module table, so the access violation ends
// with the failure report.
#include "support/frame/program_frame.h"
#include "support/frame/standard_modules.h"

namespace {

// The fault is meant: the undefined-behaviour checks must not catch it first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

}  // namespace

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  WriteThroughNull();
  ProgramShutdown();
}
