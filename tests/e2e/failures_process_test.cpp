// The failure report as a process shows it: processor faults and stream failures end with the
// report's exact bytes on standard error and status 1; a standard error that is closed shows
// nothing; a normal end whose last write-out fails ends as a plain run-time error with the
// write's code.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/testlib/process_harness.h"
#include "tests/testlib/processor_faults.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

std::string ProgramPath(const std::string& name) {
  return std::string(TENREALS_TEST_PROGRAM_DIR) + "/" + ProgramFile(name);
}

// A run with a clean environment, so that no satellite message file can be chosen.
RunResult RunTestProgram(const std::string& program, std::vector<std::string> arguments = {},
                         Channel input = Channel::kPipe, Channel output = Channel::kPipe,
                         Channel error = Channel::kPipe) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.input = input;
  options.output = output;
  options.error = error;
  options.clear_environment = true;
  return RunProgram(ProgramPath(program), options);
}

// --- processor faults ---

// The frame probe, started with the standard module table.
const char kFaultProbe[] = "frame_probe";

TEST(FailuresProcessTest, ANullPointerAccessReportsTheAccessViolation) {
  if (!Tested().faults_caught) GTEST_SKIP() << kFaultsNotCaught;
  const bool tells_writes = FaultContextTellsWrites();
  if (!tells_writes) {
    std::cout << "note: the fault context here does not tell a write from a read (no fault "
                 "syndrome or status in the signal frame, as under qemu-user and on s390x), so "
                 "the access word of the null write is not checked; the rest of its report is\n";
  }
  struct Case {
    const char* fault;
    const char* access;
  };
  for (const Case c :
       {Case{"null-read", "Read"}, Case{"null-write", tells_writes ? "Write" : "(?:Read|Write)"}}) {
    const RunResult result = RunTestProgram(kFaultProbe, {"--report", c.fault});
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.fault;
    EXPECT_EQ(result.output, "") << c.fault;
    // The report's offset and the message's raw position are captured to be compared below.
    const std::regex pattern(std::string("Exception EAccessViolation in module ") +
                             ModuleName(ProgramFile(kFaultProbe)) +
                             " at ([0-9A-F]{8})\\.\\r\\n"
                             "Access violation at address ([0-9A-F]{8}|[0-9A-F]{16}) in module '" +
                             ModuleName(ProgramFile(kFaultProbe)) + "'\\. " + c.access +
                             " of address 00000000\\.\\r\\n\\r\\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(result.error, match, pattern))
        << c.fault << ": " << Printable(result.error);
    // The report's offset and the message's raw address name the same place: they differ by the
    // module's start, which lies on a page boundary.
    const unsigned long long offset = std::stoull(match[1].str(), nullptr, 16);
    const unsigned long long position = std::stoull(match[2].str(), nullptr, 16);
    EXPECT_GE(position, offset);
    EXPECT_EQ((position - offset) % 4096, 0u) << match[1] << " " << match[2];
  }
}

// A place is an offset in its module: the same fault gives the same place in every run, wherever
// the module is loaded. A position-independent program (the hardened builds, TENREALS_PIE_PROGRAMS)
// is loaded at another address in each run, which the access violation's raw address shows.
TEST(FailuresProcessTest, TheSameFaultGivesTheSamePlaceInEveryRunWhereverTheModuleLoads) {
  constexpr int kRuns = 4;
  const std::regex report_place("^Exception E[A-Za-z]+ in module [^ ]+ at ([0-9A-F]{8})\\.\\r\\n");
  const std::regex raw_place("Access violation at address ([0-9A-F]{8}|[0-9A-F]{16}) ");
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    bool is_fault;
  };
  const Case cases[] = {
      {"a null read in the frame probe",
       ProgramPath(kFaultProbe),
       {"--report", "null-read"},
       "",
       true},
      {"a malformed number in kelvarn", TENREALS_KELVARN, {}, "1x\n", false},
  };
  for (const Case& c : cases) {
    if (c.is_fault && !Tested().faults_caught) {
      std::cout << c.name << ": not run, " << kFaultsNotCaught << "\n";
      continue;
    }
    std::set<std::string> places;
    std::set<unsigned long long> module_starts;
    for (int run = 0; run < kRuns; ++run) {
      RunOptions options;
      options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
      options.clear_environment = true;
      if (!c.input.empty()) options.script = {Step::Write(c.input)};
      const RunResult result = RunProgram(c.program, options);
      ASSERT_TRUE(result.exited) << c.name << ": " << result.Describe();
      EXPECT_EQ(result.exit_status, 1) << c.name;
      std::smatch place;
      ASSERT_TRUE(std::regex_search(result.error, place, report_place))
          << c.name << ": " << Printable(result.error);
      places.insert(place[1].str());
      std::smatch raw;
      if (std::regex_search(result.error, raw, raw_place)) {
        const unsigned long long position = std::stoull(raw[1].str(), nullptr, 16);
        module_starts.insert(position - std::stoull(place[1].str(), nullptr, 16));
      }
    }
    EXPECT_EQ(places.size(), 1u) << c.name << ": the place moved between runs";
    std::cout << c.name << ": place " << *places.begin() << " in all " << kRuns << " runs";
    if (!module_starts.empty()) {
      std::cout << ", the module loaded at " << module_starts.size() << " different addresses";
#if defined(TENREALS_PIE_PROGRAMS)
      // Four runs at one address of a position-independent program: the loader did not randomize
      // (or the program is not position independent after all).
      EXPECT_GT(module_starts.size(), 1u) << c.name << ": the module loaded at one address";
#endif
    }
    std::cout << "\n";
  }
}

TEST(FailuresProcessTest, ProcessorFaultsReportTheirFailures) {
  if (!Tested().faults_caught) GTEST_SKIP() << kFaultsNotCaught;
  struct Case {
    const char* fault;
    const char* class_name;
    const char* message;
  };
  std::vector<Case> cases = {
      {"stack-overflow", "EStackOverflow", "Stack overflow"},
      // Codes that the fault map does not list: the message names the code.
      {"illegal", "EExternalException", "External exception C000001D"},
  };
  if (kBreakpointInstructionIsABreakpoint) {
    cases.push_back({"breakpoint", "EExternalException", "External exception 80000003"});
  } else {
    std::cout << "note: this processor has no breakpoint instruction of its own outside a "
                 "debugger: the probe's is an illegal instruction here\n";
    cases.push_back({"breakpoint", "EExternalException", "External exception C000001D"});
  }
  if (kIntegerDivisionByZeroTraps) {
    cases.push_back({"divide-by-zero", "EDivByZero", "Division by zero"});
  } else {
    std::cout << "note: an integer division by zero does not trap on this processor; the probe "
                 "ends normally with the quotient "
              << kIntegerDivisionByZeroQuotient << " as its status\n";
    const RunResult result = RunTestProgram(kFaultProbe, {"--report", "divide-by-zero"});
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, kIntegerDivisionByZeroQuotient & 0xFF);
    EXPECT_EQ(result.output, "") << Printable(result.output);
    EXPECT_EQ(result.error, "") << Printable(result.error);
  }
  for (const Case& c : cases) {
    const RunResult result = RunTestProgram(kFaultProbe, {"--report", c.fault});
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.fault;
    EXPECT_EQ(result.output, "") << c.fault;
    EXPECT_TRUE(MatchesExpectedText(
        FailureReport(ProgramFile(kFaultProbe), {0, c.class_name, c.message}), result.error))
        << c.fault << ": " << Printable(result.error);
  }
}

// A fault that the system's own code raises and handles itself is none of the program's: the run
// goes on. The probe makes IsBadReadPtr read a page that is not committed.
TEST(FailuresProcessTest, AFaultTheSystemHandlesItselfEndsNoRun) {
  if (!Tested().windows) GTEST_SKIP() << "a Windows program's probe of the system's own handling";
  const RunResult result = RunTestProgram(kFaultProbe, {"--report", "system-handled-fault"});
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 0) << result.Describe();
  EXPECT_EQ(result.output, "unreadable\r\n") << Printable(result.output);
  EXPECT_EQ(WithoutRunnerDiagnostics(result.error), "") << Printable(result.error);
}

// --- stream failures ---

const char kProbe[] = "failure_stream_probe";

TEST(FailuresProcessTest, StreamsThatCannotBeUsedEndWithTheirIoErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Channel input, output;
    const char* message;
    // The case starts the program with a descriptor it cannot use; wine hands the program a
    // handle of its own for it instead, whose calls fail with another code. Then a read fails
    // with code 1 and ends with this message; a write fails with code 6 only when the buffer is
    // written out at the end, so that the run ends with the plain report, on that same standard
    // output, and the status 6 (no message).
    const char* wine_message;
  };
  const Case cases[] = {
      {"stdout closed", {"lines", "1"}, Channel::kPipe, Channel::kClosed, "I/O error 105", ""},
      {"stdout a directory",
       {"lines", "1"},
       Channel::kPipe,
       Channel::kDirectory,
       "I/O error 105",
       ""},
      {"stdin closed", {"read"}, Channel::kClosed, Channel::kPipe, "I/O error 104", "I/O error 1"},
      {"stdout full", {"lines", "1"}, Channel::kPipe, Channel::kDevFull, "I/O error 112", nullptr},
  };
  for (const Case& c : cases) {
    if ((c.input == Channel::kClosed || c.output == Channel::kClosed) &&
        !Tested().closed_descriptors_seen) {
      std::cout << "note: " << c.name << " skipped: " << kNodeReopensClosedDescriptors << "\n";
      continue;
    }
    const RunResult result = RunTestProgram(kProbe, c.arguments, c.input, c.output);
    ASSERT_TRUE(result.exited) << c.name << ": " << result.Describe();
    const bool wine_handle = c.wine_message != nullptr && !Tested().unusable_descriptors_seen;
    if (wine_handle && c.wine_message[0] == '\0') {
      EXPECT_EQ(result.exit_status, 6) << c.name;
      EXPECT_EQ(WithoutRunnerDiagnostics(result.error), "") << c.name;
      continue;
    }
    const char* message = wine_handle ? c.wine_message : c.message;
    EXPECT_EQ(result.exit_status, 1) << c.name;
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_TRUE(MatchesExpectedText(FailureReport(ProgramFile(kProbe), {0, "EInOutError", message}),
                                    WithoutRunnerDiagnostics(result.error)))
        << c.name << ": " << Printable(result.error);
  }
}

TEST(FailuresProcessTest, TheLinesWrittenBeforeAFailureComeBeforeItsReport) {
  std::string lines;
  for (int i = 1; i <= 3; ++i) lines += "stroka nomer   " + std::to_string(i) + "\r\n";
  for (Channel output : {Channel::kPipe, Channel::kFile, Channel::kTerminal}) {
    if (output == Channel::kTerminal && !Tested().terminal_bytes_exact) {
      NoteTerminalCaseSkipped();
      continue;
    }
    RunOptions options;
    options.arguments = {"fail", "3", "8"};
    options.output = output;
    options.error = Channel::kJoinOutput;
    options.clear_environment = true;
    const RunResult result = RunProgram(ProgramPath(kProbe), options);
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(MatchesExpectedText(
        lines + FailureReport(ProgramFile(kProbe), {0, "EOverflow", "Floating point overflow"}),
        result.output))
        << Printable(result.output);
  }
}

TEST(FailuresProcessTest, AClosedStandardErrorShowsNothingAndStillEndsWithStatusOne) {
  const RunResult result =
      RunTestProgram(kProbe, {"lines", "1"}, Channel::kPipe, Channel::kDevFull, Channel::kClosed);
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "");
}

TEST(FailuresProcessTest, ANormalEndWhoseLastWriteOutFailsEndsWithTheWritesCode) {
  // The plain report is tried on the same full standard output, and fails there too.
  const RunResult result = RunTestProgram(kProbe, {"partial"}, Channel::kPipe, Channel::kDevFull);
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 112);
  EXPECT_EQ(result.error, "");
}

// --- a reader that has gone ---

// Runs the probe with standard input /dev/null, standard output a pipe whose reading end is
// already closed, standard error a temporary file and an empty environment.
RunResult RunWithGoneReader(std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.input = Channel::kDevNull;
  options.output = Channel::kGoneReader;
  options.error = Channel::kFile;
  options.clear_environment = true;
  return RunProgram(ProgramPath(kProbe), options);
}

// The code is ERROR_NO_DATA, 232, on Windows and for EPIPE; wine answers 233 (see Tested()).
TEST(FailuresProcessTest, AReaderThatHasGoneEndsWithIoError232) {
  // Twenty lines of 18 bytes fill the 128-byte buffer: the first write-out meets the gone reader.
  const RunResult run = RunWithGoneReader({"lines", "20"});
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(MatchesExpectedText(
      FailureReport(ProgramFile(kProbe),
                    {0, "EInOutError", "I/O error " + std::to_string(Tested().gone_reader_code)}),
      run.error))
      << Printable(run.error);
}

TEST(FailuresProcessTest, AGoneReaderAtTheFinalWriteOutEndsWithIoError232) {
  // Two lines stay in the buffer until the shut-down writes them out, which fails: the run ends
  // as a plain run-time error 232 (the tested system's code), whose report cannot reach the gone
  // reader either.
  const RunResult run = RunWithGoneReader({"lines", "2"});
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(run.exit_status, static_cast<int>(Tested().gone_reader_code & 0xFF));
  EXPECT_EQ(run.error, "");
}

}  // namespace
}  // namespace tenreals::testing
