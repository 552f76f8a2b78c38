// The process harness against a small probe program: what each channel is in the child, that
// bytes pass unchanged in both directions, when output is seen relative to input, exit statuses,
// deadlines and the environment.
#include "tests/testlib/process_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tenreals::testing {
namespace {

// The directory comes from a macro the build must define as a string. A test that needs some other
// program, such as one that does not exist, has to call RunProgram itself, because Probe runs
// nothing but this one.
const std::string kProbe = std::string(TENREALS_TEST_PROGRAM_DIR) + "/harness_probe";

// The options are taken by value, so filling in the arguments leaves the caller's object unchanged
// and it can serve a second run. Arguments the caller had set are replaced. The commands become
// the probe's arguments, and it carries them out in order.
RunResult Probe(RunOptions options, std::vector<std::string> commands) {
  options.arguments = std::move(commands);
  return RunProgram(kProbe, options);
}

// In the expected text a letter stands for what the child finds on a descriptor: p a pipe, f a
// file, t a terminal, d a directory, c a character device, x nothing open.
struct KindCase {
  const char* name;
  Channel input;
  Channel output;
  Channel error;
  // Needed where standard error is itself under test: an answer written to a closed or full
  // channel would be lost, and one written to a joined or file channel would not come back on a
  // pipe of its own.
  bool report_on_output;  // the probe writes its answer to standard output instead of error
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class ChannelKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChannelKinds, ChildSeesTheRequestedHandles) {
  const KindCase& c = GetParam();
  RunOptions options;
  options.input = c.input;
  options.output = c.output;
  options.error = c.error;
  // The number after "kinds:" is the descriptor that receives the answer, and it has to match the
  // captured stream compared below.
  RunResult result = Probe(options, {c.report_on_output ? "kinds:1" : "kinds:2"});
  // If the run itself went wrong, the comparisons below would only add noise, so the test stops
  // here.
  ASSERT_TRUE(result.script_ok) << result.Describe();
  EXPECT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 0);
  const std::string& seen = c.report_on_output ? result.output : result.error;
  EXPECT_EQ(seen, std::string(c.expected) + "\n") << result.Describe();
}

// The null and full devices both show as c, since both are character devices. A pipe whose reader
// has gone is still a pipe to the child; that case is harmless here because the answer goes to
// standard error and nothing is written to the broken pipe. The names become part of the test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Harness, ChannelKinds,
    ::testing::Values(KindCase{"Pipes", Channel::kPipe, Channel::kPipe, Channel::kPipe, false,
                               "in=p out=p err=p"},
                      KindCase{"Files", Channel::kFile, Channel::kFile, Channel::kPipe, false,
                               "in=f out=f err=p"},
                      KindCase{"OneTerminal", Channel::kTerminal, Channel::kTerminal,
                               Channel::kPipe, false, "in=t out=t err=p"},
                      KindCase{"TerminalInput", Channel::kTerminal, Channel::kPipe, Channel::kPipe,
                               false, "in=t out=p err=p"},
                      KindCase{"TerminalOutput", Channel::kPipe, Channel::kTerminal, Channel::kPipe,
                               false, "in=p out=t err=p"},
                      KindCase{"Closed", Channel::kClosed, Channel::kClosed, Channel::kPipe, false,
                               "in=x out=x err=p"},
                      KindCase{"DirectoryAndNull", Channel::kDirectory, Channel::kDevNull,
                               Channel::kPipe, false, "in=d out=c err=p"},
                      KindCase{"DirectoryOutput", Channel::kDevNull, Channel::kDirectory,
                               Channel::kPipe, false, "in=c out=d err=p"},
                      KindCase{"Full", Channel::kDevNull, Channel::kDevFull, Channel::kPipe, false,
                               "in=c out=c err=p"},
                      KindCase{"GoneReader", Channel::kPipe, Channel::kGoneReader, Channel::kPipe,
                               false, "in=p out=p err=p"},
                      KindCase{"ErrorJoined", Channel::kPipe, Channel::kPipe, Channel::kJoinOutput,
                               true, "in=p out=p err=p"},
                      KindCase{"ErrorToFile", Channel::kPipe, Channel::kPipe, Channel::kFile, true,
                               "in=p out=p err=f"},
                      KindCase{"ErrorClosed", Channel::kPipe, Channel::kPipe, Channel::kClosed,
                               true, "in=p out=p err=x"},
                      KindCase{"ErrorFull", Channel::kPipe, Channel::kPipe, Channel::kDevFull, true,
                               "in=p out=p err=c"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// On separate channels the order between the two streams is lost and only the order within a
// stream remains: "ac" and "b". Joined, the three writes must come back as "abc", with nothing
// left in the error text.
TEST(Harness, ErrorIsCapturedApartOrJoinedInOrder) {
  RunOptions apart;
  RunResult separate = Probe(apart, {"out:a", "err:b", "out:c"});
  EXPECT_EQ(separate.output, "ac");
  EXPECT_EQ(separate.error, "b");

  RunOptions joined;
  joined.error = Channel::kJoinOutput;
  RunResult together = Probe(joined, {"out:a", "err:b", "out:c"});
  EXPECT_EQ(together.output, "abc");
  EXPECT_EQ(together.error, "");

  // In a file the joined descriptors must share one write position. With two independent
  // positions, "b" would overwrite "a" at offset 0 and "c" would land at offset 1, leaving "bc".
  RunOptions to_file;
  to_file.output = Channel::kFile;
  to_file.error = Channel::kJoinOutput;
  RunResult file = Probe(to_file, {"out:a", "err:b", "out:c"});
  EXPECT_EQ(file.output, "abc");
}

// How a chunked input reaches a program that echoes every read: a pipe and a raw terminal
// deliver each chunk as written, a line-mode terminal a line at a time, a file all at once.
struct ChunkCase {
  const char* name;
  Channel input;
  Channel output;
  // Line mode if true, raw mode if false. It matters for the terminal rows; the pipe and file rows
  // merely carry a value.
  bool canonical;
  // The probe puts angle brackets around what a single read returned, so the brackets show where
  // the input was split.
  const char* expected;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.name;
}

class InputChunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(InputChunking, ChunksArriveAsTheChannelDeliversThem) {
  const ChunkCase& c = GetParam();
  RunOptions options;
  options.input = c.input;
  options.output = c.output;
  options.canonical_terminal = c.canonical;
  // The pauses give the child time to read one chunk before the next is written; without them a
  // pipe could hand over two chunks in one read. The last chunk has a carriage return, a 0x1a byte
  // and a tab to show that they pass untranslated.
  options.script = {Step::Write("ab"), Step::Pause(150), Step::Write("cd\n"), Step::Pause(150),
                    Step::Write("e\r\x1a\tf\n")};
  RunResult result = Probe(options, {"echo"});
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.exit_status, 0) << result.Describe();
  EXPECT_EQ(result.output, c.expected) << result.Describe();
}

// The same nine bytes give three reads on a pipe and one from a file, which is complete from the
// start. On a line terminal they give two: "ab" is held back until "cd\n" completes the line, so
// the first read returns "abcd\n".
INSTANTIATE_TEST_SUITE_P(
    Harness, InputChunking,
    ::testing::Values(
        ChunkCase{"Pipe", Channel::kPipe, Channel::kPipe, true, "<ab><cd\n><e\r\x1a\tf\n>"},
        ChunkCase{"File", Channel::kFile, Channel::kPipe, true, "<abcd\ne\r\x1a\tf\n>"},
        ChunkCase{"LineTerminal", Channel::kTerminal, Channel::kTerminal, true,
                  "<abcd\n><e\r\x1a\tf\n>"},
        ChunkCase{"LineTerminalInputOnly", Channel::kTerminal, Channel::kPipe, true,
                  "<abcd\n><e\r\x1a\tf\n>"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Raw mode matters for the control bytes: in line mode a terminal would act on some of them, such
// as end of file (0x04) or erase (0x7f), instead of delivering them.
TEST(Harness, RawTerminalDeliversEveryChunkAndEveryByte) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  RunOptions options;
  options.input = Channel::kTerminal;
  options.output = Channel::kTerminal;
  options.canonical_terminal = false;
  // The echo command reads until its input ends, which does not happen here, so this run lasts
  // until the deadline. The value is therefore the cost of the test and must still leave time for
  // the script.
  options.deadline_ms = 1000;
  // Waiting for "<ab>" proves the first chunk was read by itself before the second is written. The
  // byte count is 4 for "<ab>", 256 for the data and 2 for its brackets, 262 in all, so the script
  // completes only once everything has come back.
  options.script = {Step::Write("ab"), Step::WaitForText("<ab>"), Step::Write(all_bytes),
                    Step::WaitForBytes(4 + 256 + 2)};
  RunResult result = Probe(options, {"echo"});
  // The script result and the timeout are independent: the steps were all done before the deadline
  // killed the program, so both this and timed_out are true.
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.output, "<ab><" + all_bytes + ">") << result.Describe();
  EXPECT_TRUE(result.timed_out);  // a raw terminal never ends the input
}

// With output processing on, a terminal would turn "\n" into "\r\n", and the captured bytes would
// differ from those written.
TEST(Harness, TerminalOutputIsNotProcessed) {
  RunOptions options;
  options.output = Channel::kTerminal;
  RunResult result = Probe(options, {"out:a\nb\r\n\tc\x1a"});
  EXPECT_EQ(result.output, "a\nb\r\n\tc\x1a");

  // Echo must be off as well, or the input sent to the terminal would appear in the captured
  // output beside the program's own. Only icanon follows the option; the other two stay 0 in both
  // modes.
  RunOptions modes;
  modes.input = Channel::kTerminal;
  modes.output = Channel::kTerminal;
  EXPECT_EQ(Probe(modes, {"modes"}).output, "echo=0 opost=0 icanon=1\n");
  modes.canonical_terminal = false;
  EXPECT_EQ(Probe(modes, {"modes"}).output, "echo=0 opost=0 icanon=0\n");
}

// A line terminal holds "abc" back because no newline follows. An end-of-file character after a
// partial line only releases that text; the program sees the end when a later read returns
// nothing. "<abc>" shows the first part, and "end" shows that the echo then finished.
TEST(Harness, EndOfInputOnALineTerminalAfterAPartialLine) {
  RunOptions options;
  options.input = Channel::kTerminal;
  options.output = Channel::kPipe;
  options.script = {Step::Write("abc")};
  RunResult result = Probe(options, {"echo", "out:end"});
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.output, "<abc>end");
  EXPECT_EQ(result.exit_status, 0);
}

// The steps count from 0, so the write is step 2 and the wait for "done" is step 3. The "line"
// command blocks until it has a line, then prints it in square brackets without its newline. That
// makes "ready\n", 6 bytes, the only output possible before the write.
TEST(Harness, RecordsWhenOutputArrivedRelativeToInput) {
  for (Channel output : {Channel::kPipe, Channel::kTerminal, Channel::kFile}) {
    RunOptions options;
    options.output = output;
    options.script = {Step::WaitForText("ready\n"), Step::Pause(100), Step::Write("xy\n"),
                      Step::WaitForText("done")};
    RunResult result = Probe(options, {"out:ready\n", "line", "out:done"});
    ASSERT_TRUE(result.script_ok) << result.Describe();
    EXPECT_EQ(result.output, "ready\n[xy]done");
    // "ready" came before any input; the rest only after the line was written.
    EXPECT_EQ(result.OutputBytesWithInputAtMost(0), 6u) << result.Describe();
    EXPECT_EQ(result.OutputBytesBeforeStep(2), 6u) << result.Describe();
    EXPECT_EQ(result.OutputBytesBeforeStep(3), 6u) << result.Describe();
    // The script writes 3 bytes in total, so a limit of 3 takes in the whole output.
    EXPECT_EQ(result.OutputBytesWithInputAtMost(3), result.output.size());
  }
}

// The two writes make 5 bytes, and the program can read all of them as soon as it starts, whatever
// pauses the script has. No output can then belong to a moment with 4 or fewer bytes given, while
// a limit of 5 covers everything.
TEST(Harness, InputFromAFileCountsAsWrittenFromTheStart) {
  RunOptions options;
  options.input = Channel::kFile;
  options.script = {Step::Write("ab"), Step::Pause(50), Step::Write("cd\n")};
  RunResult result = Probe(options, {"echo"});
  ASSERT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.output, "<abcd\n>");
  EXPECT_EQ(result.OutputBytesWithInputAtMost(4), 0u) << result.Describe();
  EXPECT_EQ(result.OutputBytesWithInputAtMost(5), result.output.size()) << result.Describe();
  EXPECT_EQ(result.ended_with_input, 5u) << result.Describe();
}

// The input is larger than a pipe usually holds. If the harness wrote it all before reading, the
// probe would block on its full output, stop reading, and both sides would wait for each other.
TEST(Harness, LargeInputAndOutputDoNotDeadlock) {
  std::string input;
  for (int i = 0; i < 300000; ++i) input += static_cast<char>('a' + i % 26);
  RunOptions options;
  options.script = WholeInput(input);
  RunResult result = Probe(options, {"echo"});
  ASSERT_TRUE(result.script_ok) << result.problem;
  // The number of reads, and so of brackets, depends on timing. Removing the brackets is
  // unambiguous because the input consists of the letters a to z.
  std::string unwrapped;
  for (char c : result.output) {
    if (c != '<' && c != '>') unwrapped += c;
  }
  EXPECT_EQ(unwrapped, input);
  EXPECT_EQ(result.exit_status, 0);
}

// An exit status has eight bits, so 255 is the largest a program can return. A run ends either
// with a status and signal 0 or with a signal and exited false; callers must look at exited before
// trusting the status.
TEST(Harness, ExitStatusAndSignal) {
  for (int status : {0, 1, 106, 205, 255}) {
    RunResult result = Probe({}, {"exit:" + std::to_string(status)});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, status);
    EXPECT_EQ(result.signal, 0);
  }
  RunResult aborted = Probe({}, {"abort"});
  EXPECT_FALSE(aborted.exited);
  EXPECT_EQ(aborted.signal, SIGABRT);
}

// Output written before the kill must be kept, hence the "x". The limit of 3 seconds is ten times
// the deadline, which leaves room for a slow machine and still catches a harness that waits for
// the program.
TEST(Harness, HungProgramIsKilledAtTheDeadline) {
  RunOptions options;
  options.deadline_ms = 300;
  auto start = std::chrono::steady_clock::now();
  RunResult result = Probe(options, {"out:x", "hang"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.output, "x");
  EXPECT_LT(took, std::chrono::seconds(3));
}

// The program ends without writing the awaited text, so step 0 cannot succeed. The problem text
// names the step by its index from 0, and the program's own normal exit is still recorded.
TEST(Harness, FailedWaitIsReportedAndEndsTheScript) {
  RunOptions options;
  options.script = {Step::WaitForText("never"), Step::Write("unused")};
  RunResult ended = Probe(options, {"out:something"});
  EXPECT_FALSE(ended.script_ok);
  EXPECT_NE(ended.problem.find("step 0"), std::string::npos) << ended.problem;
  EXPECT_TRUE(ended.exited);

  // Only the 5 bytes of "12345" can arrive within the 100 ms, because "line" is waiting for input.
  // Once the input ends, it reads an empty line, "[]", and the output grows to 11 bytes, but the
  // wait has already failed and stays failed.
  RunOptions slow;
  slow.script = {Step::WaitForBytes(10, 100)};
  RunResult waited = Probe(slow, {"out:12345", "line", "out:6789"});
  EXPECT_FALSE(waited.script_ok);
  EXPECT_NE(waited.problem.find("10 bytes"), std::string::npos) << waited.problem;
  // The input is ended after the failure, so the program finishes by itself.
  EXPECT_EQ(waited.output, "12345[]6789");
  EXPECT_FALSE(waited.timed_out);
}

// A program that cannot be started must differ from one that ran and returned an error status, so
// exited stays false and the reason is in the problem text.
TEST(Harness, MissingProgramIsAProblemNotACrash) {
  RunResult result = RunProgram("/nonexistent/program", {});
  EXPECT_FALSE(result.script_ok);
  EXPECT_NE(result.problem.find("cannot run"), std::string::npos) << result.problem;
  EXPECT_FALSE(result.exited);
}

// An entry with "=" sets a variable, and a bare name removes it. The probe answers with the value,
// or "(unset)", and a newline.
TEST(Harness, Environment) {
  RunOptions set;
  set.environment = {"LANG=ru_RU.KOI8-R", "TENREALS_HARNESS_PROBE=1"};
  EXPECT_EQ(Probe(set, {"env:LANG", "env:TENREALS_HARNESS_PROBE"}).output, "ru_RU.KOI8-R\n1\n");

  RunOptions removed;
  removed.environment = {"PATH"};
  EXPECT_EQ(Probe(removed, {"env:PATH"}).output, "(unset)\n");

  // Clearing comes before the entries are applied; the other way round, ONLY would be lost too.
  RunOptions clean;
  clean.clear_environment = true;
  clean.environment = {"ONLY=this"};
  EXPECT_EQ(Probe(clean, {"env:HOME", "env:ONLY"}).output, "(unset)\nthis\n");
}

struct FailingHandleCase {
  const char* name;
  Channel input;
  Channel output;
  // Also selects the word expected in the answer: "read" for probe-in, "write" for the other
  // command.
  const char* command;
  int error_number;
};

void PrintTo(const FailingHandleCase& c, std::ostream* os) {
  *os << c.name;
}

class FailingHandles : public ::testing::TestWithParam<FailingHandleCase> {};

// The probe reports the errno on standard error, which keeps its default pipe here, so the answer
// arrives even when standard output is the handle that fails.
TEST_P(FailingHandles, SystemCallsFailAsTheChannelImplies) {
  const FailingHandleCase& c = GetParam();
  RunOptions options;
  options.input = c.input;
  options.output = c.output;
  RunResult result = Probe(options, {c.command});
  const std::string what = std::string(c.command) == "probe-in" ? "read" : "write";
  EXPECT_EQ(result.error, what + "-errno=" + std::to_string(c.error_number) + "\n");
}

// A directory gives different errors in the two directions. It can be opened only for reading, so
// a read fails with EISDIR, while a write already fails because the descriptor is not open for
// writing, which is EBADF.
INSTANTIATE_TEST_SUITE_P(
    Harness, FailingHandles,
    ::testing::Values(
        FailingHandleCase{"InputClosed", Channel::kClosed, Channel::kPipe, "probe-in", EBADF},
        FailingHandleCase{"InputDirectory", Channel::kDirectory, Channel::kPipe, "probe-in",
                          EISDIR},
        FailingHandleCase{"OutputClosed", Channel::kPipe, Channel::kClosed, "probe-out", EBADF},
        FailingHandleCase{"OutputDirectory", Channel::kPipe, Channel::kDirectory, "probe-out",
                          EBADF},
        FailingHandleCase{"OutputFull", Channel::kPipe, Channel::kDevFull, "probe-out", ENOSPC}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Harness, AWriteToAGoneReaderRaisesTheBrokenPipeSignal) {
  // The child starts with the standard disposition of SIGPIPE, whatever the test's is.
  for (Channel error : {Channel::kPipe, Channel::kGoneReader}) {
    // An ignored SIGPIPE is inherited across exec. If that happened, the first write would return
    // EPIPE instead of killing the probe, and it could go on to exit with 3.
    RunOptions options;
    options.output = Channel::kGoneReader;
    options.error = error;
    RunResult result = Probe(options, {"out:x", "out:never seen", "exit:3"});
    EXPECT_TRUE(result.script_ok) << result.Describe();
    EXPECT_FALSE(result.exited) << result.Describe();
    EXPECT_EQ(result.signal, SIGPIPE) << result.Describe();
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(result.timed_out);
  }
  // A gone reader has no meaning for input, so the run is refused, and exited shows that the probe
  // did not get as far as its exit command.
  RunOptions input;
  input.input = Channel::kGoneReader;
  RunResult refused = Probe(input, {"exit:3"});
  EXPECT_FALSE(refused.script_ok);
  EXPECT_NE(refused.problem.find("output only"), std::string::npos) << refused.problem;
  EXPECT_FALSE(refused.exited);
}

TEST(Harness, CallRunsOnceInItsPlaceInTheScript) {
  // The call comes after the wait before it: not before the program, which first sleeps, has
  // written "a".
  int calls = 0;
  std::chrono::steady_clock::duration called_after{};
  const auto start = std::chrono::steady_clock::now();
  RunOptions options;
  // The callback runs in the test process and captures local variables by reference, so they must
  // outlive the run.
  options.script = {Step::WaitForText("a"), Step::Call([&] {
                      ++calls;
                      called_after = std::chrono::steady_clock::now() - start;
                    }),
                    Step::Write("xy\n"), Step::WaitForText("done")};
  RunResult result = Probe(options, {"sleep:100", "out:a", "line", "out:done"});
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(calls, 1);
  // The probe sleeps 100 ms before it writes "a", and the clock was started before the run. An
  // earlier call would give a smaller value; a slow start can only make it larger.
  EXPECT_GE(called_after, std::chrono::milliseconds(100));
  EXPECT_EQ(result.output, "a[xy]done");

  // A failed step ends the script: the call after it is not made.
  RunOptions failing;
  failing.script = {Step::WaitForText("never", 100), Step::Call([&] { ++calls; })};
  RunResult failed = Probe(failing, {"out:a"});
  EXPECT_FALSE(failed.script_ok);
  EXPECT_EQ(calls, 1);
}

// Sets TMPDIR for the lifetime of the object, then restores it.
class TemporaryDirectoryVariable {
 public:
  explicit TemporaryDirectoryVariable(const char* value) {
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned.
    const char* old = std::getenv("TMPDIR");
    had_value_ = old != nullptr;
    if (had_value_) old_value_ = old;
    ::setenv("TMPDIR", value, 1);
  }
  ~TemporaryDirectoryVariable() {
    if (had_value_) {
      ::setenv("TMPDIR", old_value_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  // Tells an unset variable from one set to an empty string, so that the destructor restores
  // exactly the state it found.
  bool had_value_ = false;
  std::string old_value_;
};

TEST(Harness, ATemporaryFileThatCannotBeCreatedFailsTheRunBeforeTheProgramStarts) {
  struct Case {
    const char* name;
    Channel input, output, error;
  };
  // A row has a single file channel, so a failure can be traced to the creation of that one file.
  const Case cases[] = {
      {"input", Channel::kFile, Channel::kPipe, Channel::kPipe},
      {"output", Channel::kPipe, Channel::kFile, Channel::kPipe},
      {"error", Channel::kPipe, Channel::kPipe, Channel::kFile},
  };
  // Must stay alive for the whole loop, since its destructor puts the usual directory back.
  TemporaryDirectoryVariable missing("/nonexistent/tenreals-harness-test");
  for (const auto& c : cases) {
    RunOptions options;
    options.input = c.input;
    options.output = c.output;
    options.error = c.error;
    options.script = WholeInput("x\n");
    RunResult result = Probe(options, {"kinds:1", "kinds:2"});
    EXPECT_FALSE(result.script_ok) << c.name << ": " << result.Describe();
    EXPECT_NE(result.problem.find("cannot create a temporary file in "
                                  "/nonexistent/tenreals-harness-test: "),
              std::string::npos)
        << c.name << ": " << result.problem;
    EXPECT_FALSE(result.exited) << c.name << ": " << result.Describe();
    // Both "kinds" commands would leave output on one of the streams, so empty texts show that the
    // probe did not run.
    EXPECT_EQ(result.output + result.error, "") << c.name;
  }
}

// The descriptors open in the test, by number.
std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  // F_GETFD fails for a number that is not open and opens nothing itself, so the scan does not
  // disturb its own result. Ascending order lets two lists be compared directly.
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) open.push_back(fd);
  }
  return open;
}

TEST(Harness, EveryRunClosesTheDescriptorsItOpened) {
  const std::vector<int> before = OpenDescriptors();
  struct Case {
    const char* name;
    Channel input, output, error;
    const char* temporary_directory;  // nullptr: the test's own
    const char* program;
  };
  // The last two rows fail part of the way, once a terminal is in use, to check that the error
  // paths also close what was opened.
  const Case cases[] = {
      {"pipes", Channel::kPipe, Channel::kPipe, Channel::kPipe, nullptr, nullptr},
      {"terminal and files", Channel::kTerminal, Channel::kFile, Channel::kFile, nullptr, nullptr},
      {"one terminal", Channel::kTerminal, Channel::kTerminal, Channel::kJoinOutput, nullptr,
       nullptr},
      {"devices", Channel::kDirectory, Channel::kDevFull, Channel::kDevNull, nullptr, nullptr},
      {"readers that have gone", Channel::kDevNull, Channel::kGoneReader, Channel::kGoneReader,
       nullptr, nullptr},
      {"no temporary file after a terminal", Channel::kTerminal, Channel::kPipe, Channel::kFile,
       "/nonexistent/tenreals-harness-test", nullptr},
      {"a program that cannot run", Channel::kTerminal, Channel::kPipe, Channel::kPipe, nullptr,
       "/nonexistent/program"},
  };
  for (const auto& c : cases) {
    // Destroyed at the end of the iteration, so TMPDIR is restored before the next row runs.
    std::unique_ptr<TemporaryDirectoryVariable> directory;
    if (c.temporary_directory != nullptr) {
      directory = std::make_unique<TemporaryDirectoryVariable>(c.temporary_directory);
    }
    RunOptions options;
    options.input = c.input;
    options.output = c.output;
    options.error = c.error;
    options.arguments = {"echo"};
    options.script = WholeInput("x\n");
    RunResult result = RunProgram(c.program != nullptr ? c.program : kProbe, options);
    // Only the descriptors are compared, because some rows are expected to fail and others to
    // succeed.
    EXPECT_EQ(OpenDescriptors(), before) << c.name << ": " << result.Describe();
  }
}

TEST(Harness, ARunThatCannotStartTheProgramClosesWhatItPrepared) {
  // Standard input, output and error on pipes take six descriptors; with room for exactly six,
  // the pipe that reports a failed start cannot be made.
  const std::vector<int> before = OpenDescriptors();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit narrow = saved;
  narrow.rlim_cur = 0;
  // Raises the limit until six unused numbers lie below it. The limit is one above the highest
  // number allowed: if just 0, 1 and 2 are open, 3 to 8 are counted and the loop stops with a
  // limit of 9.
  for (int room = 0; room < 6; ++narrow.rlim_cur) {
    if (::fcntl(static_cast<int>(narrow.rlim_cur), F_GETFD) == -1) ++room;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);
  RunResult result = Probe({}, {"exit:0"});
  // Restored before the results are checked, so that a failed check cannot leave the narrow limit
  // to later tests. Only the soft limit was lowered, which is why it can be raised again.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(result.script_ok);
  EXPECT_NE(result.problem.find("cannot create a pipe"), std::string::npos) << result.problem;
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The pause lets the program finish before the write, which then has no reader. The script fails,
// yet the exit status of 0 is still reported.
TEST(Harness, WriteAfterTheProgramEndedFailsTheScript) {
  RunOptions options;
  options.script = {Step::WaitForText("bye"), Step::Pause(200), Step::Write("late\n")};
  RunResult result = Probe(options, {"out:bye"});
  EXPECT_FALSE(result.script_ok);
  EXPECT_NE(result.problem.find("did not take its input"), std::string::npos) << result.problem;
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace tenreals::testing

namespace tenreals::testing {
namespace {

// The "line" command cannot finish on "x" alone; the newline in step 2 releases it. The end is
// therefore seen in step 3, after 2 bytes of input.
TEST(Harness, WaitForEndTellsTheStepAtWhichTheProgramEnded) {
  RunOptions options;
  options.script = {Step::Write("x"), Step::Pause(100), Step::Write("\n"), Step::WaitForEnd()};
  RunResult result = Probe(options, {"line", "out:done"});
  EXPECT_TRUE(result.script_ok) << result.Describe();
  EXPECT_EQ(result.output, "[x]done");
  EXPECT_EQ(result.ended_at_step, 3u) << result.Describe();
  EXPECT_EQ(result.ended_with_input, 2u);

  // The wait gives up after 100 ms and fails the script, but the program hangs on until the 500 ms
  // deadline, so the run shows both failures.
  RunOptions hung;
  hung.deadline_ms = 500;
  hung.script = {Step::WaitForEnd(100)};
  RunResult never = Probe(hung, {"hang"});
  EXPECT_FALSE(never.script_ok);
  EXPECT_NE(never.problem.find("to end"), std::string::npos) << never.problem;
  EXPECT_TRUE(never.timed_out);
}

}  // namespace
}  // namespace tenreals::testing
