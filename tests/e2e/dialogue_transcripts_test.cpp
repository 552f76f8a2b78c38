// The golden transcripts of both programs: every case under fixtures/<program>/<case>/ holds
//   input    the bytes given to standard input
//   stdout   the dialogue's lines, exactly as the program writes them
//   status   the exit status of a normal end, or
//   failure  how the run fails: "number N", "class C" and "message M" lines
// and runs with input and output both on files, both on pipes and both on a terminal. The
// failure report expected follows from the failure's description (tests/testlib/run_ending.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/golden_transcripts.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

namespace fs = std::filesystem;

struct TranscriptCase {
  std::string program_name;  // kelvarn or pindrel
  std::string program;       // its path
  std::string name;
  std::string input;
  std::string dialogue_output;
  int status = 0;
  std::optional<ExpectedFailure> failure;
  std::string fixture_problem;  // a malformed fixture fails its test instead of being skipped
};

TranscriptCase LoadCase(const std::string& program_name, const std::string& program,
                        const fs::path& dir) {
  TranscriptCase c;
  c.program_name = program_name;
  c.program = program;
  c.name = dir.filename().string();
  if (!fs::exists(dir / "input") || !fs::exists(dir / "stdout")) {
    c.fixture_problem = "missing input or stdout";
    return c;
  }
  c.input = ReadBytes(dir / "input");
  c.dialogue_output = ReadBytes(dir / "stdout");
  const bool has_status = fs::exists(dir / "status");
  const bool has_failure = fs::exists(dir / "failure");
  if (has_status == has_failure) {
    c.fixture_problem = "needs exactly one of status and failure";
    return c;
  }
  if (has_status) {
    c.status = std::atoi(ReadBytes(dir / "status").c_str());
    return c;
  }
  ExpectedFailure failure;
  const std::string text = ReadBytes(dir / "failure");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "number") {
      failure.number = std::atoi(value.c_str());
    } else if (key == "class") {
      failure.failure_class = value;
    } else if (key == "message") {
      failure.message = value;
    } else if (!key.empty()) {
      c.fixture_problem = "unknown failure line: " + line;
    }
  }
  if (failure.number == 0 || failure.failure_class.empty()) {
    c.fixture_problem = "failure needs a number and a class";
  }
  c.failure = failure;
  return c;
}

void PrintTo(const TranscriptCase& c, std::ostream* os) {
  *os << c.program_name << "/" << c.name;
}

std::vector<TranscriptCase> LoadCases() {
  std::vector<TranscriptCase> cases;
  const std::pair<const char*, const char*> programs[] = {{"kelvarn", TENREALS_KELVARN},
                                                          {"pindrel", TENREALS_PINDREL}};
  for (const auto& [name, path] : programs) {
    fs::path root = fs::path(TENREALS_FIXTURE_DIR) / name;
    if (!fs::is_directory(root)) continue;
    std::vector<fs::path> dirs;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      if (entry.is_directory()) dirs.push_back(entry.path());
    }
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& dir : dirs) cases.push_back(LoadCase(name, path, dir));
  }
  return cases;
}

const std::vector<TranscriptCase>& AllCases() {
  static const std::vector<TranscriptCase> cases = LoadCases();
  return cases;
}

// The channels a case runs on: both ends on files, on pipes, on one terminal.
struct Channels {
  const char* name;
  Channel input;
  Channel output;
};
constexpr Channels kChannelSets[] = {
    {"Files", Channel::kFile, Channel::kFile},
    {"Pipes", Channel::kPipe, Channel::kPipe},
    {"Terminal", Channel::kTerminal, Channel::kTerminal},
};

void PrintTo(const Channels& c, std::ostream* os) {
  *os << c.name;
}

class Transcript : public ::testing::TestWithParam<std::tuple<TranscriptCase, Channels>> {};

TEST_P(Transcript, ProgramWritesExactlyTheTranscript) {
  const auto& [c, channels] = GetParam();
  ASSERT_TRUE(c.fixture_problem.empty()) << c.name << ": " << c.fixture_problem;
  if (channels.input == Channel::kTerminal && !Tested().terminal_bytes_exact) {
    GTEST_SKIP() << kTerminalNotExact;
  }
  RunOptions options;
  options.input = channels.input;
  options.output = channels.output;
  options.script = WholeInput(c.input);
  RunResult result = RunProgram(c.program, options);
  ExpectedRun expected = ExpectRun(c.program, c.dialogue_output, c.failure, c.status);

  ASSERT_TRUE(result.script_ok) << result.Describe();
  EXPECT_TRUE(result.exited) << result.Describe();
  EXPECT_TRUE(EndedAsExpected(expected, result.exit_status, result.output, result.error))
      << result.Describe();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TranscriptCase, Channels>>& info) {
  const auto& [c, channels] = info.param;
  std::string name = c.program_name + "_" + c.name + "_" + channels.name;
  std::replace_if(
      name.begin(), name.end(),
      [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Transcript,
                         ::testing::Combine(::testing::ValuesIn(AllCases()),
                                            ::testing::ValuesIn(kChannelSets)),
                         CaseName);

// The cases must be there: a missing or misplaced fixture directory is a failure, not an empty
// suite.
TEST(Fixtures, EveryProgramHasItsTranscripts) {
  int kelvarn = 0;
  int pindrel = 0;
  for (const TranscriptCase& c : AllCases()) {
    (c.program_name == "kelvarn" ? kelvarn : pindrel)++;
  }
  EXPECT_GE(kelvarn, 37);
  EXPECT_GE(pindrel, 27);
}

// The transcripts and the table of the dialogues' lines (tests/testlib/dialogue_lines.h), which
// the other tests, the fuzz target and the fault sweep take their lines from, say the same:
// every case's standard output is the prompt, the program's result lines in order and the
// question, pass after pass; a normal end comes after the question, a failure where one can
// arise: a number's after the prompt, a value's just before the result line it belongs to.
TEST(Fixtures, EveryTranscriptIsMadeOfTheDialoguesLines) {
  for (const TranscriptCase& c : AllCases()) {
    const std::string name = c.program_name + "/" + c.name;
    if (!c.fixture_problem.empty()) continue;  // its own test fails
    const bool pindrel = c.program_name == "pindrel";
    std::vector<WalkedLine> lines;
    const std::string problem = WalkDialogue(pindrel, c.dialogue_output, lines);
    EXPECT_EQ(problem, "") << name << ", line " << lines.size() + 1;
    if (!problem.empty()) continue;
    const DialoguePlace end = PlaceAfter(lines);
    if (!c.failure) {
      EXPECT_EQ(end.kind, DialoguePlace::kQuestion) << name << ": a normal end before the question";
      continue;
    }
    const bool reading =
        end.kind == DialoguePlace::kPrompt &&
        (c.failure->failure_class == "EInOutError" || c.failure->failure_class == "EOverflow");
    EXPECT_TRUE(reading || FailureAfter(pindrel, end) == c.failure->failure_class)
        << name << ": " << c.failure->failure_class << " after line " << lines.size()
        << ", where it cannot arise";
  }
}

}  // namespace
}  // namespace tenreals::testing
