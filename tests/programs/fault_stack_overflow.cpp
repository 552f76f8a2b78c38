// Recurses until the stack runs out, with the standard module table, so the stack overflow ends
// with the failure report.
#include "support/frame/program_frame.h"
#include "support/frame/standard_modules.h"

namespace {

[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: the stack runs out first
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  ExitStatus = Recurse(0);
  ProgramShutdown();
}
