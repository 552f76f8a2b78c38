// Runs the standard module table and then writes or reads as its argument says, so that process
// tests can watch stream failures end with the failure report on standard error.
//
//   lines N    writes N numbered lines, checking after each
//   fail N K   the same, then raises run-time error kind K
//   read       reads one line, checking, and writes it back
//   partial    writes text without a line end and ends normally
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/runtime/console_stream.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"

namespace {

using namespace tenreals;

void WriteLines(int count) {
  for (int i = 1; i <= count; ++i) {
    PutText(ConsoleOutput, "stroka nomer ");
    PutInteger(ConsoleOutput, i, 3);
    PutLineEnd(ConsoleOutput);
    CheckIo();
  }
}

void Run(const char* mode, const char* argument, const char* kind) {
  if (std::strcmp(mode, "lines") == 0) {
    WriteLines(std::atoi(argument));
  } else if (std::strcmp(mode, "fail") == 0) {
    WriteLines(std::atoi(argument));
    RaiseRuntimeError(static_cast<std::uint8_t>(std::atoi(kind)), 0x1000);
  } else if (std::strcmp(mode, "read") == 0) {
    const int c = TakeChar(ConsoleInput);
    DiscardLine(ConsoleInput);
    CheckIo();
    PutChar(ConsoleOutput, static_cast<char>(c));
    PutLineEnd(ConsoleOutput);
    CheckIo();
  } else if (std::strcmp(mode, "partial") == 0) {
    PutText(ConsoleOutput, "no line end");
    CheckIo();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram = true;
  ProgramStartup(StandardModuleTable());
  Run(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "0", argc > 3 ? argv[3] : "0");
  ProgramShutdown();
}
