// Writes that the system takes only in part, and write-outs that fail at the end of a run, as a
// process meets them: a file-size limit that falls inside a block, a terminal that is read
// slowly through a non-blocking descriptor, and a standard output that refuses the shut-down's
// write-out.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/testlib/golden_transcripts.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

// The worked example of a pass, as the golden transcripts hold it: its ten number lines (the
// case's input without its answer) and what each program writes for them.
std::string PassInput() {
  std::vector<std::string> lines = SplitLines(ReadFixture("kelvarn", "transcript", "input"));
  if (!lines.empty()) lines.pop_back();  // the answer
  std::string input;
  for (const std::string& line : lines) input += line;
  return input;
}
const std::string kKelvarnPassInput = PassInput();
const std::string kKelvarnPassOutput = ReadFixture("kelvarn", "transcript", "stdout");
const std::string kPindrelPassOutput = ReadFixture("pindrel", "transcript", "stdout");

// The input of `passes` passes of the worked example: each but the last answered "n".
std::string Passes(int passes) {
  std::string input;
  for (int i = 1; i <= passes; ++i) input += kKelvarnPassInput + (i < passes ? "n\n" : "y\n");
  return input;
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(ShortWritesProcessTest, AFileSizeLimitInsideABlockWritesUpToTheLimitThenReportsIoError223) {
  // Two passes write 286 bytes in blocks of 128: a limit of 100 cuts the first block, a limit of
  // 200 the second. The write that meets the limit takes the bytes below it; the next one fails.
  if (!Tested().file_size_limits) GTEST_SKIP() << "the tested system has no file-size limit";
  ASSERT_GE(2 * kKelvarnPassOutput.size(), 256u) << "two passes no longer fill two blocks";
  for (const long long limit : {100LL, 200LL}) {
    RunOptions options;
    options.input = Channel::kFile;
    options.output = Channel::kFile;
    options.clear_environment = true;
    options.file_size_limit = limit;
    options.script = WholeInput(Passes(2));
    const RunResult result = RunProgram(TENREALS_KELVARN, options);
    ASSERT_TRUE(result.exited) << limit << ": " << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << limit;
    EXPECT_EQ(result.output, Repeated(kKelvarnPassOutput, 2).substr(0, limit)) << limit;
    EXPECT_TRUE(MatchesExpectedText(
        FailureReport(ModuleName(TENREALS_KELVARN), {0, "EInOutError", "I/O error 223"}),
        result.error))
        << limit << ": " << Printable(result.error);
  }
}

TEST(ShortWritesProcessTest, ANonBlockingTerminalReadSlowlyGetsEveryByte) {
  // 600 passes write about 86 kB to the terminal, more than it holds unread: while the harness
  // reads nothing, the program's writes are taken in part and then refused until it reads again.
  if (!Tested().terminal_bytes_exact) GTEST_SKIP() << kTerminalNotExact;
  constexpr int kPasses = 600;
  RunOptions options;
  options.input = Channel::kFile;
  options.output = Channel::kTerminal;
  options.nonblocking_output = true;
  options.clear_environment = true;
  options.deadline_ms = 60000;
  options.script = {Step::Write(Passes(kPasses)), Step::Hold(1500)};
  const RunResult result = RunProgram(TENREALS_KELVARN, options);
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.error, "");
  const std::string expected = Repeated(kKelvarnPassOutput, kPasses);
  EXPECT_EQ(result.output.size(), expected.size());
  EXPECT_TRUE(result.output == expected) << "the output differs from the transcript";
}

TEST(ShortWritesProcessTest, APassWhoseOutputLeavesOnlyAtShutDownFailsWithTheWritesCode) {
  // pindrel's one pass (101 bytes) stays in the buffer until the shut-down: a standard output that
  // refuses it ends the run as a plain run-time error with the write's code, and the plain report
  // meets the same refusal. A file that may grow to 50 bytes takes those first.
  ASSERT_GT(kPindrelPassOutput.size(), 50u);
  ASSERT_LT(kPindrelPassOutput.size(), 128u) << "pindrel's pass no longer stays in the buffer";
  struct Case {
    const char* name;
    Channel output;
    long long file_size_limit;
    int status;
    std::string output_bytes;
  };
  const Case cases[] = {
      {"reader gone", Channel::kGoneReader, -1, static_cast<int>(Tested().gone_reader_code & 0xFF),
       ""},
      {"file full", Channel::kFile, 50, 223, kPindrelPassOutput.substr(0, 50)},
  };
  for (const Case& c : cases) {
    if (c.file_size_limit >= 0 && !Tested().file_size_limits) {
      std::cout << "note: " << c.name << " skipped: the tested system has no file-size limit\n";
      continue;
    }
    RunOptions options;
    options.output = c.output;
    options.file_size_limit = c.file_size_limit;
    options.clear_environment = true;
    options.script = WholeInput(Passes(1));
    const RunResult result = RunProgram(TENREALS_PINDREL, options);
    ASSERT_TRUE(result.exited) << c.name << ": " << result.Describe();
    EXPECT_EQ(result.exit_status, c.status) << c.name;
    EXPECT_EQ(result.output, c.output_bytes) << c.name;
    EXPECT_EQ(result.error, "") << c.name;
  }
}

TEST(ShortWritesProcessTest, APassWhoseOutputReachesAFileEndsNormally) {
  // The same pass with a working standard output: everything arrives at shut-down, status 0.
  RunOptions options;
  options.output = Channel::kFile;
  options.clear_environment = true;
  options.script = WholeInput(Passes(1));
  const RunResult result = RunProgram(TENREALS_PINDREL, options);
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kPindrelPassOutput);
}

}  // namespace
}  // namespace tenreals::testing
