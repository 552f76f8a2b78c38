// The programs under unfriendly conditions of their process: a small stack, no /proc, their own
// file deleted while they run, a wait for input that fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/testlib/german_messages.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/temporary_folder.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

namespace fs = std::filesystem;

std::string OwnReport(const std::string& module) {
  return FailureReport(module, {106, "EInOutError", "Invalid numeric input"});
}

// A temporary directory with copies of the programs in it.
class RunConditionsProcessTest : public TemporaryFolderTest {};

#if defined(TENREALS_PROGRAMS_SANITIZED)
constexpr bool kProgramsSanitized = true;
#else
constexpr bool kProgramsSanitized = false;
#endif

// --- the program's own name ---

// Whether this process may unmount /proc in a mount namespace of its own (root, or a user
// namespace that allows it).
bool CanUnmountProc() {
  RunOptions options;
  options.use_runner = false;
  options.input = Channel::kDevNull;
  options.arguments = {"-m", "/bin/sh", "-c", "/bin/umount -l /proc && test ! -e /proc/self"};
  const RunResult result = RunProgram("/usr/bin/unshare", options);
  return result.exited && result.exit_status == 0;
}

TEST_F(RunConditionsProcessTest, WithoutProcTheReportAndTheMessageFileStillFindTheProgram) {
  if (!ProgramRunner().empty()) {
    GTEST_SKIP() << "the programs run behind " << ProgramRunner()[0]
                 << ", which has its own way to its file name";
  }
  if (kProgramsSanitized) GTEST_SKIP() << "the sanitizers' run-time reads /proc itself";
  if (access("/usr/bin/unshare", X_OK) != 0 || !CanUnmountProc()) {
    GTEST_SKIP() << "no mount namespace without /proc can be made here";
  }
  struct Case {
    const char* name;
    const char* locale;
    bool message_file;
    std::string report;
  };
  const Case cases[] = {
      {"own texts", "LANG=C", false, OwnReport("kelvarn")},
      {"message file beside the program", "LANG=de_DE.UTF-8", true, GermanReport("kelvarn")},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(TENREALS_KELVARN, "kelvarn");
    if (c.message_file) WriteFile("kelvarn.DE", kGermanMessageFile);
    RunOptions options;
    options.use_runner = false;
    options.clear_environment = true;
    options.environment = {c.locale};
    // Started by a name relative to its directory, as a user in that directory would.
    options.arguments = {"-m", "/bin/sh",
                         "-c", "/bin/umount -l /proc && cd \"$1\" && exec ./kelvarn",
                         "sh", directory_.string()};
    options.script = WholeInput("abc\n");
    const RunResult result = RunProgram("/usr/bin/unshare", options);
    ASSERT_TRUE(result.exited) << c.name << "\n" << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.name << "\n" << result.Describe();
    EXPECT_TRUE(MatchesExpectedText(c.report, result.error)) << c.name << "\n" << result.Describe();
  }
}

TEST_F(RunConditionsProcessTest, AProgramFileDeletedOrReplacedWhileItRunsIsNamedByItsName) {
  struct Case {
    const char* name;
    bool replace;  // else deleted
  };
  for (const Case c : {Case{"deleted", false}, Case{"replaced", true}}) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(TENREALS_KELVARN, "kelvarn");
    const fs::path other = directory_ / "other";
    fs::copy_file(TENREALS_PINDREL, other);
    RunOptions options;
    // On a terminal the prompt shows that the program has started and waits; where terminal
    // bytes are not exact (wine), a pause stands for that.
    const bool terminal = Tested().terminal_bytes_exact;
    if (terminal) options.output = Channel::kTerminal;
    options.script = {terminal ? Step::WaitForText("massiva") : Step::Pause(2000), Step::Call([&] {
                        if (c.replace) {
                          fs::rename(other, program);
                        } else {
                          fs::remove(program);
                        }
                      }),
                      Step::Write("abc\n")};
    const RunResult result = RunProgram(program, options);
    EXPECT_TRUE(result.script_ok) << c.name << "\n" << result.Describe();
    ASSERT_TRUE(result.exited) << c.name << "\n" << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.name;
    EXPECT_TRUE(MatchesExpectedText(OwnReport(ProgramFile("kelvarn")), result.error))
        << c.name << "\n"
        << result.Describe();
  }
}

// --- a wait for input that fails ---

TEST_F(RunConditionsProcessTest, AFailingWaitForInputEndsTheReadWithItsError) {
  if (!ProgramRunner().empty()) {
    GTEST_SKIP() << "the failures are injected into the calls of a program of this machine";
  }
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // Standard input is a pipe left non-blocking, with nothing in it: the read finds nothing and
  // waits with poll, and every poll fails with ENOMEM, which the error table gives as code 31.
  for (const char* program : {TENREALS_KELVARN, TENREALS_PINDREL}) {
    RunOptions options;
    options.use_runner = false;
    options.nonblocking_input = true;
    options.deadline_ms = 5000;
    options.arguments = {"-f",
                         "-o",
                         "/dev/null",
                         "-e",
                         "trace=poll,ppoll",
                         "-e",
                         "inject=poll,ppoll:error=ENOMEM",
                         "-e",
                         "signal=none",
                         program};
    options.script = {Step::WaitForEnd()};
    const RunResult result = RunProgram("/usr/bin/strace", options);
    ASSERT_FALSE(result.timed_out) << program << " kept waiting\n" << result.Describe();
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << result.Describe();
    EXPECT_TRUE(MatchesExpectedText(
        FailureReport(ModuleName(program), {31, "EInOutError", "I/O error 31"}), result.error))
        << result.Describe();
  }
}

// --- a small stack ---

// Good input: one pass of ten numbers, then "y".
std::string GoodInput() {
  std::string input;
  for (int i = 1; i <= 10; ++i) input += std::to_string(i * 7 % 11) + ".5\n";
  return input + "y\n";
}

// Both programs, with a message file loaded, run good input to their normal end with a stack
// limit of 12 KiB. The kernel places the start of the stack up to 8 KiB below its top at random,
// so a run may meet the limit in the C library's own start-up, before the programs' first
// instruction (one run in fifteen or so): such a run ends by SIGSEGV without a byte of output,
// and only such a run may fail, in at most half the runs.
TEST_F(RunConditionsProcessTest, BothProgramsRunToTheirEndWithASmallStack) {
  if (!ProgramRunner().empty()) {
    GTEST_SKIP() << "the programs run behind " << ProgramRunner()[0]
                 << ", whose stack is not theirs";
  }
  if (kProgramsSanitized) GTEST_SKIP() << "the sanitizers' run-time needs a larger stack";
  constexpr int kRuns = 20;
  for (const char* source : {TENREALS_KELVARN, TENREALS_PINDREL}) {
    const std::string name = ModuleName(source);
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(source, name);
    WriteFile(name + ".DE", kGermanMessageFile);
    RunOptions options;
    options.clear_environment = true;
    options.environment = {"LANG=de_DE.UTF-8"};
    options.script = WholeInput(GoodInput());
    const RunResult reference = RunProgram(program, options);
    ASSERT_TRUE(reference.exited && reference.exit_status == 0) << reference.Describe();

    // The same room every time: with the stack's start fixed, 8 KiB are plenty.
    options.fixed_stack_place = true;
    options.stack_limit = 8 * 1024;
    const RunResult fixed = RunProgram(program, options);
    EXPECT_TRUE(fixed.exited) << name << "\n" << fixed.Describe();
    EXPECT_EQ(fixed.exit_status, 0) << name << "\n" << fixed.Describe();
    EXPECT_EQ(fixed.output, reference.output) << name;

    options.fixed_stack_place = false;
    options.stack_limit = 12 * 1024;
    int normal_ends = 0;
    for (int run = 0; run < kRuns; ++run) {
      const RunResult result = RunProgram(program, options);
      if (result.signal == SIGSEGV && result.output.empty() && result.error.empty()) continue;
      EXPECT_TRUE(result.exited) << name << " run " << run << "\n" << result.Describe();
      EXPECT_EQ(result.exit_status, 0) << name << " run " << run << "\n" << result.Describe();
      EXPECT_EQ(result.output, reference.output) << name << " run " << run;
      ++normal_ends;
    }
    EXPECT_GE(normal_ends, kRuns / 2) << name << ": too many runs did not start";
    std::cout << "note: " << name << " ran to its end with a 12 KiB stack in " << normal_ends
              << " of " << kRuns << " runs; the others did not reach it\n";
  }
}

}  // namespace
}  // namespace tenreals::testing
