// Reads through a null pointer with the standard module table, so the access violation ends
// with the failure report.
#include "support/frame/program_frame.h"
#include "support/frame/standard_modules.h"

namespace {

// The fault is meant: the undefined-behaviour checks must not catch it first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int ReadThroughNull() {
  const volatile int* volatile pointer = nullptr;
  return *pointer;
}

}  // namespace

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  ExitStatus = ReadThroughNull();
  ProgramShutdown();
}
