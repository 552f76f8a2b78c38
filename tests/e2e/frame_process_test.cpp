// The program frame as a process sees it: exit statuses, the plain run-time error report, the
// processor faults, and the write calls that reach standard output.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/process_harness.h"
#include "tests/testlib/processor_faults.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

const std::string kProbe =
    std::string(TENREALS_TEST_PROGRAM_DIR) + "/" + ProgramFile("frame_probe");

const std::string kTranscript =
    "vvedite 10 elementov massiva\r\n"
    "minimalnye po modulu elementy:  0.50,  1.25\r\n"
    "summa minimalyh po modulu elementov:  0.50+ 1.25= 1.75\r\n"
    "Exit?(y/n)\r\n";

RunResult RunProbe(std::vector<std::string> arguments, Channel output = Channel::kPipe) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.output = output;
  return RunProgram(kProbe, options);
}

// "Runtime error NNN at XXXXXXXX" CR LF, with any eight upper-case hexadecimal digits.
bool IsPlainReport(const std::string& text, int number) {
  return MatchesExpectedText(PlainReport(number), text);
}

TEST(FrameProcessTest, ANormalEndWritesOutEverythingAndExitsZero) {
  for (Channel output : {Channel::kPipe, Channel::kFile, Channel::kTerminal}) {
    if (output == Channel::kTerminal && !Tested().terminal_bytes_exact) {
      NoteTerminalCaseSkipped();
      continue;
    }
    const RunResult result = RunProbe({"write143"}, output);
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, kTranscript) << Printable(result.output);
    EXPECT_EQ(result.error, "");
  }
}

TEST(FrameProcessTest, APendingIoErrorEndsWithThePlainReportAfterTheHeldText) {
  const RunResult result = RunProbe({"io-error", "106"});
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 106);
  const std::string held = "before\r\nheld";
  ASSERT_EQ(result.output.compare(0, held.size(), held), 0) << Printable(result.output);
  EXPECT_TRUE(IsPlainReport(result.output.substr(held.size()), 106)) << Printable(result.output);
  EXPECT_EQ(result.error, "");
}

TEST(FrameProcessTest, RunTimeErrorsAndFaultsEndWithTheirNumbers) {
  struct Case {
    std::vector<std::string> arguments;
    int number;
  };
  // The processor faults, where they reach the program.
  std::vector<Case> faults = {
      {{"null-read"}, 216},      {{"null-write"}, 216},
      {{"stack-overflow"}, 202}, {{"illegal"}, 255},  // no table lists an illegal instruction
      {{"breakpoint"}, 255},                          // nor a breakpoint
  };
  std::vector<Case> cases = {
      {{"kind", "30"}, 30},                           // a kind above 24 is its own number
      {{"kind", "8"}, 205},   {{"float", "8"}, 205},  // overflow
      {{"float", "1"}, 207},                          // invalid operation
      {{"float", "4"}, 200},                          // division by zero
      {{"float", "16"}, 206},                         // underflow
      {{"float", "2"}, 206},                          // denormal operand
      {{"float", "32"}, 207},                         // inexact result
      {{"bad-alloc"}, 203},                           // memory exhausted
      {{"foreign"}, 255},                             // a C++ exception that is no failure
  };
  if (kIntegerDivisionByZeroTraps) faults.push_back({{"divide-by-zero"}, 200});
#if defined(__x86_64__) || defined(__i386__)
  faults.push_back({{"privileged"}, 218});
#endif
  if (Tested().faults_caught) {
    cases.insert(cases.end(), faults.begin(), faults.end());
  } else {
    std::cout << "note: the processor faults skipped: " << kFaultsNotCaught << "\n";
  }
  for (const Case& c : cases) {
    const RunResult result = RunProbe(c.arguments);
    ASSERT_TRUE(result.exited) << c.arguments[0] << ": " << result.Describe();
    EXPECT_EQ(result.exit_status, c.number) << c.arguments[0];
    EXPECT_TRUE(IsPlainReport(result.output, c.number))
        << c.arguments[0] << ": " << Printable(result.output);
  }
  if (!kIntegerDivisionByZeroTraps && Tested().faults_caught) {
    std::cout << "note: an integer division by zero does not trap on this processor; the probe "
                 "ends normally with the quotient "
              << kIntegerDivisionByZeroQuotient << " as its status\n";
    const RunResult result = RunProbe({"divide-by-zero"});
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, kIntegerDivisionByZeroQuotient & 0xFF);
    EXPECT_EQ(result.output, "") << Printable(result.output);
  }
}

// The sizes of the write calls on descriptor 1, from a trace of the program.
std::vector<std::size_t> TracedWrites(Channel output) {
  char log_name[] = "/tmp/tenreals-trace-XXXXXX";
  const int fd = mkstemp(log_name);
  if (fd < 0) return {};
  close(fd);
  RunOptions options;
  options.output = output;
  // strace runs here; the probe runs behind it, through the runner when there is one.
  options.use_runner = false;
  // Every thread: under wine the program's main thread is not the process's first.
  options.arguments = {"-f", "-o", log_name, "-e", "trace=write", "-e", "signal=none"};
  for (const std::string& word : ProgramRunner()) options.arguments.push_back(word);
  options.arguments.push_back(kProbe);
  options.arguments.push_back("write143");
  const RunResult result = RunProgram("/usr/bin/strace", options);
  EXPECT_TRUE(result.exited && result.exit_status == 0) << result.Describe();
  std::ifstream log(log_name);
  // Standard output is the descriptor that the transcript's first bytes are written on: 1 for a
  // program of this machine, a descriptor of wine's own for a program under wine. Only its writes
  // count: a sanitizer's run-time or wine's server traffic writes on descriptors of their own.
  std::vector<std::size_t> sizes;
  std::string output_descriptor;
  std::string line;
  while (std::getline(log, line)) {
    // With -f each line starts with the thread's id.
    const std::size_t id_end = line.find_first_not_of("0123456789 ");
    if (id_end == std::string::npos) continue;
    line.erase(0, id_end);
    if (line.rfind("write(", 0) != 0) continue;
    const std::size_t descriptor_end = line.find(", ");
    if (descriptor_end == std::string::npos) continue;
    const std::string descriptor = line.substr(6, descriptor_end - 6);
    if (output_descriptor.empty()) {
      if (line.compare(descriptor_end + 2, 8, "\"vvedite") != 0) continue;
      output_descriptor = descriptor;
    }
    if (descriptor != output_descriptor) continue;
    const std::size_t close_paren = line.rfind(") = ");
    const std::size_t comma = line.rfind(", ", close_paren);
    sizes.push_back(std::stoul(line.substr(comma + 2, close_paren - comma - 2)));
  }
  std::remove(log_name);
  return sizes;
}

bool HaveStrace() {
  return access("/usr/bin/strace", X_OK) == 0;
}

TEST(FrameProcessTest, AFileGetsWholeBlocksThenTheRestAtShutdown) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  EXPECT_EQ(TracedWrites(Channel::kFile), (std::vector<std::size_t>{128, 15}));
  EXPECT_EQ(TracedWrites(Channel::kPipe), (std::vector<std::size_t>{128, 15}));
}

TEST(FrameProcessTest, ATerminalGetsOneWritePerLine) {
  if (!Tested().terminal_bytes_exact) GTEST_SKIP() << kTerminalNotExact;
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  EXPECT_EQ(TracedWrites(Channel::kTerminal), (std::vector<std::size_t>{30, 45, 56, 12}));
}

TEST(FrameProcessTest, InputLinesReachATerminalAtTheirLineEnds) {
  if (!Tested().terminal_bytes_exact) GTEST_SKIP() << kTerminalNotExact;
  RunOptions options;
  options.arguments = {"echo"};
  options.input = Channel::kTerminal;
  options.output = Channel::kTerminal;
  options.script = {Step::Write("first\n"), Step::WaitForText("first\r\n"), Step::Write("second\n"),
                    Step::WaitForText("second\r\n"), Step::EndInput()};
  const RunResult result = RunProgram(kProbe, options);
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "first\r\nsecond\r\n");
}

}  // namespace
}  // namespace tenreals::testing
