// Runs a built program as a child process and records what it does, byte for byte.
//
// The program's standard input comes from a file, a pipe or a pseudo-terminal; its standard
// output goes to a file, a pipe or a pseudo-terminal; its standard error is captured on its own
// or joined to standard output. Each of the three can also be closed, or point at a directory,
// at /dev/null or (output only) at /dev/full or a pipe nobody reads. The harness feeds the input
// following a script of steps ("write these bytes", "wait until the output holds this text", "wait
// until N bytes have arrived", "pause T ms", "end the input", "call this function") and records,
// for every piece of output it reads, how much input had been written and which step was running,
// so that a test can tell when output left the program relative to its input.
//
// Every wait has a deadline: a program that hangs fails its run (and is killed) instead of
// hanging the test.
//
// Typical use:
//
//   RunOptions options;
//   options.output = Channel::kTerminal;
//   options.script = {Step::WaitForText("massiva\r\n"), Step::Write("1\n"), Step::EndInput()};
//   RunResult result = RunProgram(TENREALS_KELVARN, options);
//   EXPECT_TRUE(result.script_ok) << result.Describe();
//   EXPECT_EQ(result.exit_status, 0);
//   EXPECT_EQ(result.output, "...");
//
// A pseudo-terminal is set up as a plain byte channel: no echo, no output processing (LF stays
// LF), no CR/LF translation on input, no signal or flow-control characters. With `canonical_
// terminal` (the default) the terminal delivers input a line at a time, as a console does; byte 4
// at the start of a line then ends the input (EndInput sends it). Without it every written chunk
// is delivered as it comes.
//
// The harness itself is POSIX; the programs it runs may be built for another system and run
// through ProgramRunner(). The API holds no system types.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/testlib/printable.h"

namespace tenreals::testing {

// What one standard handle of the child is connected to.
enum class Channel {
  kPipe,        // a pipe to or from the harness (the default)
  kFile,        // a regular temporary file (input: holds all the script's bytes from the start)
  kTerminal,    // a pseudo-terminal; stdin and stdout share one when both ask for it
  kClosed,      // the descriptor is not open in the child
  kDirectory,   // a directory opened for reading
  kDevNull,     // /dev/null
  kDevFull,     // /dev/full (output and error only: every write fails with "no space")
  kGoneReader,  // output and error only: a pipe whose reading end is closed before the program
                // starts (a write raises SIGPIPE, or fails with EPIPE where that is ignored)
  kJoinOutput,  // error only: the same file description as standard output
};

// One step of the input script.
struct Step {
  enum class Kind {
    kWrite,
    kWaitForText,
    kWaitForBytes,
    kPause,
    kHold,
    kEndInput,
    kWaitForEnd,
    kCall
  };
  Kind kind = Kind::kWrite;
  std::string bytes;             // kWrite: the bytes, written in one chunk; kWaitForText: the text
  std::size_t count = 0;         // kWaitForBytes: total output bytes to wait for
  int milliseconds = 0;          // kPause, kHold: the pause; waits: the deadline (0: the default)
  std::function<void()> action;  // kCall

  static Step Write(std::string bytes);
  // Waits until the output received so far contains `text`.
  static Step WaitForText(std::string text, int deadline_ms = 0);
  // Waits until at least `count` output bytes have arrived in total.
  static Step WaitForBytes(std::size_t count, int deadline_ms = 0);
  // Reads output for `ms` milliseconds without writing anything.
  static Step Pause(int ms);
  // Reads nothing for `ms` milliseconds, like a slow reader: what the program writes meanwhile
  // waits in its channel until that is full.
  static Step Hold(int ms);
  // Ends the input: closes the pipe, or sends the end-of-file character to a terminal.
  static Step EndInput();
  // Waits until the program has ended (without ending its input).
  static Step WaitForEnd(int deadline_ms = 0);
  // Calls `action` in the test while the program runs, e.g. to change a file it may look at.
  static Step Call(std::function<void()> action);
};

struct RunOptions {
  Channel input = Channel::kPipe;
  Channel output = Channel::kPipe;
  Channel error = Channel::kPipe;
  std::vector<Step> script;
  // After the script: end the input (pipe closed, terminal end-of-file) unless already ended.
  bool end_input_after_script = true;
  bool canonical_terminal = true;
  // The child's environment: the test's own, unless `clear_environment`, then these entries in
  // order: "NAME=VALUE" sets a variable, "NAME" alone removes it.
  bool clear_environment = false;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;  // after the program's own name
  // Start the program behind ProgramRunner() (a test that puts a host tool such as strace in
  // front clears it and places the runner's words among the tool's arguments itself).
  bool use_runner = true;
  int deadline_ms = 10000;  // for the whole run and the default for each wait
  // The child's limit on the size of the files it writes, in bytes (RLIMIT_FSIZE); none when
  // negative.
  long long file_size_limit = -1;
  // Standard output's open file description is made non-blocking before the program starts.
  bool nonblocking_output = false;
  // The same for standard input.
  bool nonblocking_input = false;
  // The child's stack limit in bytes (RLIMIT_STACK); none when negative.
  long long stack_limit = -1;
  // The child's stack starts at the same place in every run (no address randomisation), so that
  // a stack limit leaves the same room each time.
  bool fixed_stack_place = false;
};

// A piece of output as one read delivered it.
struct OutputPiece {
  std::string bytes;
  std::size_t input_written = 0;  // input bytes written to the program when it was read
  std::size_t step = 0;           // index of the script step running then (script size: after)
  bool from_error = false;        // read from the captured standard error
};

struct RunResult {
  std::string output;               // all of standard output (with error joined: both)
  std::string error;                // standard error when captured on its own
  std::vector<OutputPiece> pieces;  // in arrival order; empty for output to a file
  bool exited = false;              // ended through exit; then exit_status holds the status byte
  int exit_status = -1;
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // the run passed its deadline and was killed
  // When the harness saw the program end: the input written by then and the step running.
  std::size_t ended_with_input = 0;
  std::size_t ended_at_step = 0;
  bool script_ok = true;  // every step succeeded (waits met in time, writes taken)
  std::string problem;    // what went wrong in the harness or the script

  // Output bytes (not error) that had arrived before step `step` began.
  std::size_t OutputBytesBeforeStep(std::size_t step) const;
  // Output bytes (not error) that had arrived while at most `input` input bytes were written.
  std::size_t OutputBytesWithInputAtMost(std::size_t input) const;
  // A readable account of the run for failure messages.
  std::string Describe() const;
};

// The words put in front of every program the harness starts: an emulator for programs built for
// another system (qemu-user, wine), set when the tests are configured; empty when the programs run
// directly.
const std::vector<std::string>& ProgramRunner();

// Runs `program` with the options. Never throws for a misbehaving program: problems land in
// `problem`, `script_ok` and `timed_out`.
RunResult RunProgram(const std::string& program, const RunOptions& options);

// The script that writes `input` in one chunk and then ends it.
std::vector<Step> WholeInput(std::string input);
// The script that writes `input` line by line (each chunk ends after an LF), pausing `pause_ms`
// after each chunk.
std::vector<Step> LineByLine(const std::string& input, int pause_ms);

}  // namespace tenreals::testing
