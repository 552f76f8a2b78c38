// kelvarn: the two smallest magnitudes among ten numbers, and their sum.
#include "kelvarn/smallest_magnitudes.h"
#include "support/frame/program_frame.h"
#include "support/frame/standard_modules.h"

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  kelvarn::RunSmallestMagnitudesDialogue();
  ProgramShutdown();
}
