// kelvarn: the two smallest magnitudes among ten numbers, and their sum.
#include "kelvarn/smallest_magnitudes.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  kelvarn::RunSmallestMagnitudesDialogue();
  ProgramShutdown();
}
