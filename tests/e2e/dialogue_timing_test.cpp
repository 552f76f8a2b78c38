// When the dialogues' output leaves the program, relative to the input they are given: on a
// terminal every line arrives at its line end, before the program waits for more input; to a
// pipe or a file nothing leaves before 128 bytes have gathered, and the rest at the end. And when
// a failing number ends the run: a malformed one after its whole line has been read, one beyond
// the double range as soon as it is stored, before the rest of its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/golden_transcripts.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

// The worked example of a pass, as the golden transcripts hold it: its ten number lines (the
// case's input without its answer), the prompt and the question, and each program's pass.
std::vector<std::string> NumberLines() {
  std::vector<std::string> lines = SplitLines(ReadFixture("kelvarn", "transcript", "input"));
  if (!lines.empty()) lines.pop_back();  // the answer
  return lines;
}
const std::vector<std::string> kNumberLines = NumberLines();

std::size_t BytesOfLines(std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count && i < kNumberLines.size(); ++i)
    bytes += kNumberLines[i].size();
  return bytes;
}
const std::size_t kNumberBytes = BytesOfLines(10);
const std::size_t kNineNumberBytes = BytesOfLines(9);

const std::string kPrompt = std::string(kPromptLine) + "\r\n";
const std::string kQuestion = std::string(kQuestionLine) + "\r\n";
const std::string kKelvarnPass = ReadFixture("kelvarn", "transcript", "stdout");
const std::string kPindrelPass = ReadFixture("pindrel", "transcript", "stdout");

struct ProgramPass {
  const char* name;
  const char* program;
  const std::string* pass;
};

void PrintTo(const ProgramPass& p, std::ostream* os) {
  *os << p.name;
}

const ProgramPass kPrograms[] = {
    {"kelvarn", TENREALS_KELVARN, &kKelvarnPass},
    {"pindrel", TENREALS_PINDREL, &kPindrelPass},
};

std::string NameOf(const ::testing::TestParamInfo<ProgramPass>& info) {
  return info.param.name;
}

// What every test here takes for granted of the example: ten number lines and a pass of the
// prompt, the result lines and the question.
::testing::AssertionResult IsAPass(const ProgramPass& p) {
  if (kNumberLines.size() != 10) {
    return ::testing::AssertionFailure()
           << "the example has " << kNumberLines.size() << " number lines";
  }
  if (p.pass->size() <= kPrompt.size() + kQuestion.size() || !p.pass->starts_with(kPrompt) ||
      !p.pass->ends_with(kQuestion)) {
    return ::testing::AssertionFailure() << p.name << "'s pass is not a pass: " << *p.pass;
  }
  return ::testing::AssertionSuccess();
}

class OnePass : public ::testing::TestWithParam<ProgramPass> {};

TEST_P(OnePass, WritesExactlyItsTranscriptToAFileAPipeAndATerminal) {
  const ProgramPass& p = GetParam();
  ASSERT_TRUE(IsAPass(p));
  std::string input;
  for (const std::string& line : kNumberLines) input += line;
  input += "y\n";
  for (Channel channel : {Channel::kFile, Channel::kPipe, Channel::kTerminal}) {
    if (channel == Channel::kTerminal && !Tested().terminal_bytes_exact) {
      NoteTerminalCaseSkipped();
      continue;
    }
    RunOptions options;
    options.input = channel;
    options.output = channel;
    options.script = WholeInput(input);
    RunResult result = RunProgram(p.program, options);
    EXPECT_EQ(result.exit_status, 0) << result.Describe();
    EXPECT_EQ(result.output.size(), p.pass->size()) << result.Describe();
    EXPECT_EQ(result.output, *p.pass) << result.Describe();
    EXPECT_EQ(result.error, "");
  }
}

// On a terminal: the prompt before any input, nothing while the numbers are read, all result
// lines and the question before the answer, the next prompt before the next numbers.
TEST_P(OnePass, OnATerminalEveryLineArrivesBeforeTheNextInputIsAwaited) {
  if (!Tested().terminal_bytes_exact) GTEST_SKIP() << kTerminalNotExact;
  const ProgramPass& p = GetParam();
  ASSERT_TRUE(IsAPass(p));
  const std::size_t pass_bytes = p.pass->size();
  RunOptions options;
  options.input = Channel::kTerminal;
  options.output = Channel::kTerminal;
  options.script.push_back(Step::WaitForText(kPrompt));
  for (const std::string& line : kNumberLines) {
    options.script.push_back(Step::Write(line));
    options.script.push_back(Step::Pause(20));
  }
  options.script.push_back(Step::WaitForText(kQuestion));
  options.script.push_back(Step::Pause(50));
  options.script.push_back(Step::Write("n\n"));
  options.script.push_back(Step::WaitForBytes(pass_bytes + kPrompt.size()));
  options.script.push_back(Step::Pause(50));
  for (const std::string& line : kNumberLines) options.script.push_back(Step::Write(line));
  options.script.push_back(Step::Write("y\n"));
  RunResult result = RunProgram(p.program, options);

  ASSERT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, *p.pass + *p.pass);
  EXPECT_EQ(result.OutputBytesWithInputAtMost(0), kPrompt.size()) << result.Describe();
  EXPECT_EQ(result.OutputBytesWithInputAtMost(kNineNumberBytes), kPrompt.size())
      << result.Describe();
  EXPECT_EQ(result.OutputBytesWithInputAtMost(kNumberBytes), pass_bytes) << result.Describe();
  EXPECT_EQ(result.OutputBytesWithInputAtMost(kNumberBytes + 2), pass_bytes + kPrompt.size())
      << result.Describe();
}

// To a pipe or a file, with the input given line by line: nothing before 128 bytes have
// gathered (the prompt waits while the numbers are read), then one block of 128, the rest when
// the program ends.
TEST_P(OnePass, ToAPipeOrAFileNothingLeavesBefore128BytesHaveGathered) {
  const ProgramPass& p = GetParam();
  ASSERT_TRUE(IsAPass(p));
  const std::size_t pass_bytes = p.pass->size();
  const bool fills_a_block = pass_bytes >= 128;
  for (Channel output : {Channel::kPipe, Channel::kFile}) {
    RunOptions options;
    options.input = Channel::kPipe;
    options.output = output;
    for (const std::string& line : kNumberLines) {
      options.script.push_back(Step::Write(line));
      options.script.push_back(Step::Pause(20));
    }
    if (fills_a_block) options.script.push_back(Step::WaitForBytes(128));
    options.script.push_back(Step::Pause(150));
    options.script.push_back(Step::Write("y\n"));
    RunResult result = RunProgram(p.program, options);

    ASSERT_TRUE(result.script_ok) << result.Describe();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, *p.pass);
    EXPECT_EQ(result.OutputBytesWithInputAtMost(kNineNumberBytes), 0u) << result.Describe();
    EXPECT_EQ(result.OutputBytesWithInputAtMost(kNumberBytes), fills_a_block ? 128u : 0u)
        << result.Describe();
    // What the last block left behind came after the answer, at the end.
    EXPECT_EQ(result.output.size() - result.OutputBytesWithInputAtMost(kNumberBytes),
              fills_a_block ? pass_bytes - 128 : pass_bytes);
  }
}

// A malformed number: the rest of its line is read before the run ends, even when it comes
// later and spans several buffers.
TEST_P(OnePass, MalformedNumberEndsTheRunOnlyAfterItsWholeLine) {
  const ProgramPass& p = GetParam();
  RunOptions options;
  options.script = {Step::Write("3.5\n"), Step::Write("1x " + std::string(300, 'z')),
                    Step::Pause(300), Step::Write("zz\n"), Step::WaitForEnd(3000)};
  RunResult result = RunProgram(p.program, options);
  ASSERT_TRUE(result.script_ok) << result.Describe();
  ExpectedRun expected =
      ExpectRun(p.program, kPrompt, ExpectedFailure{106, "EInOutError", "Invalid numeric input"});
  EXPECT_TRUE(EndedAsExpected(expected, result.exit_status, result.output, result.error))
      << result.Describe();
  // It ended after the line end arrived (step 3), not while the line was still open.
  EXPECT_GE(result.ended_at_step, 3u) << result.Describe();
  EXPECT_GE(result.ended_with_input, 4u + 303u + 3u) << result.Describe();
}

// A number beyond the double range traps when it is stored, before its line is discarded: the
// run ends while the rest of the line has not even arrived.
TEST_P(OnePass, NumberBeyondTheDoubleRangeEndsTheRunBeforeItsLineIsRead) {
  const ProgramPass& p = GetParam();
  RunOptions options;
  options.script = {Step::Write("3.5\n"), Step::Write("1e400 " + std::string(300, 'z')),
                    Step::WaitForEnd(3000)};
  RunResult result = RunProgram(p.program, options);
  ASSERT_TRUE(result.script_ok) << result.Describe();
  ExpectedRun expected =
      ExpectRun(p.program, kPrompt, ExpectedFailure{205, "EOverflow", "Floating point overflow"});
  EXPECT_TRUE(EndedAsExpected(expected, result.exit_status, result.output, result.error))
      << result.Describe();
  EXPECT_EQ(result.ended_at_step, 2u) << result.Describe();
}

INSTANTIATE_TEST_SUITE_P(Dialogues, OnePass, ::testing::ValuesIn(kPrograms), NameOf);

}  // namespace
}  // namespace tenreals::testing
