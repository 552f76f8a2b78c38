// pindrel: the largest and the smallest of ten numbers, and the mean of the two.
#include "pindrel/extremes_mean.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"

int main() {
  using namespace tenreals;
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  pindrel::RunExtremesMeanDialogue();
  ProgramShutdown();
}
