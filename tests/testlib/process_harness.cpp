// The POSIX implementation of the process harness: fork and exec, pipes, a pseudo-terminal,
// temporary files, and one poll loop that feeds the input and collects the output.
#include "tests/testlib/process_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "tests/testlib/tested_system.h"

// Starts a program with its three standard descriptors wired as the options ask, plays a script of
// steps against it and reports what it wrote and how it ended. Runner works in a fixed order:
// Prepare makes the channels and the environment, Run forks and execs, RunScript carries out the
// steps, and Finish collects the remaining output and reaps the child. Output is read in one
// place, Pump, which a single thread calls while it waits or writes. ReadSource stamps each piece
// with input_written_ and current_step_, and the counting methods of RunResult later compare those
// stamps.
extern char** environ;

namespace tenreals::testing {

Step Step::Write(std::string bytes) {
  Step step;
  step.kind = Kind::kWrite;
  step.bytes = std::move(bytes);
  return step;
}

// A deadline of 0 is kept as it is here; RunScript replaces it with the run's own deadline_ms when
// the step starts.
Step Step::WaitForText(std::string text, int deadline_ms) {
  Step step;
  step.kind = Kind::kWaitForText;
  step.bytes = std::move(text);
  step.milliseconds = deadline_ms;
  return step;
}

// The count is a total since the program started, not since this step: after 10 bytes have been
// read, waiting for 12 needs only 2 more.
Step Step::WaitForBytes(std::size_t count, int deadline_ms) {
  Step step;
  step.kind = Kind::kWaitForBytes;
  step.count = count;
  step.milliseconds = deadline_ms;
  return step;
}

Step Step::Hold(int ms) {
  Step step;
  step.kind = Kind::kHold;
  step.milliseconds = ms;
  return step;
}

Step Step::Pause(int ms) {
  Step step;
  step.kind = Kind::kPause;
  step.milliseconds = ms;
  return step;
}

Step Step::WaitForEnd(int deadline_ms) {
  Step step;
  step.kind = Kind::kWaitForEnd;
  step.milliseconds = deadline_ms;
  return step;
}

Step Step::EndInput() {
  Step step;
  step.kind = Kind::kEndInput;
  return step;
}

Step Step::Call(std::function<void()> action) {
  Step step;
  step.kind = Kind::kCall;
  step.action = std::move(action);
  return step;
}

std::vector<Step> WholeInput(std::string input) {
  return {Step::Write(std::move(input)), Step::EndInput()};
}

// Cuts after each LF and keeps a last line that has none: "1\n2" becomes the writes "1\n" and "2",
// then the end of input. An empty input gives only the end of input.
std::vector<Step> LineByLine(const std::string& input, int pause_ms) {
  std::vector<Step> steps;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    end = end == std::string::npos ? input.size() : end + 1;
    steps.push_back(Step::Write(input.substr(start, end - start)));
    if (pause_ms > 0) steps.push_back(Step::Pause(pause_ms));
    start = end;
  }
  steps.push_back(Step::EndInput());
  return steps;
}

// Relies on the step stamp of each piece, which says when the harness read the bytes, not when the
// program wrote them. With pieces of 5 bytes at step 0 and 3 bytes at step 2, the answer for step
// 2 is 5 and for step 3 it is 8.
std::size_t RunResult::OutputBytesBeforeStep(std::size_t step) const {
  std::size_t total = 0;
  for (const OutputPiece& piece : pieces) {
    if (!piece.from_error && piece.step < step) total += piece.bytes.size();
  }
  return total;
}

// Passing 0 counts what was read before any input was written. For an input file the stamp is the
// full input size from the start, so a smaller limit counts nothing.
std::size_t RunResult::OutputBytesWithInputAtMost(std::size_t input) const {
  std::size_t total = 0;
  for (const OutputPiece& piece : pieces) {
    if (!piece.from_error && piece.input_written <= input) total += piece.bytes.size();
  }
  return total;
}

std::string RunResult::Describe() const {
  std::string text;
  if (exited) {
    text += "exit status " + std::to_string(exit_status);
  } else if (signal != 0) {
    text += "killed by signal " + std::to_string(signal);
  } else {
    text += "did not end";
  }
  if (timed_out) text += " (deadline passed, killed)";
  if (!script_ok) text += "; script failed";
  if (!problem.empty()) text += "; " + problem;
  text += "\nstdout: \"" + Printable(output) + "\"\nstderr: \"" + Printable(error) + "\"";
  text += "\npieces:";
  for (const OutputPiece& piece : pieces) {
    text += "\n  " + std::string(piece.from_error ? "err" : "out") + " step " +
            std::to_string(piece.step) + ", input " + std::to_string(piece.input_written) + ": \"" +
            Printable(piece.bytes) + "\"";
  }
  return text;
}

namespace {

using Clock = std::chrono::steady_clock;

// Takes the descriptor by reference and sets it to -1, so a second call does nothing and cannot
// close a number that has since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void SetCloseOnExec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A temporary file, removed when the run ends.
struct TempFile {
  std::string path;
  int fd = -1;

  // Leaves errno as mkstemp left it when it fails.
  bool Create() {
    std::string pattern = TempDirectory() + "/tenreals-run-XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    SetCloseOnExec(fd);
    // The path is set only after success; the destructor takes an empty path to mean that there is
    // nothing to remove.
    path = name.data();
    return true;
  }
  ~TempFile() {
    CloseFd(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// One output source the harness reads from: a pipe, the terminal's master side, or a file that
// the program writes and the harness watches.
struct Source {
  int fd = -1;
  bool is_file = false;
  bool from_error = false;
  // For a pipe or terminal this turns false at the end of the data. For a file it stays true until
  // CloseAll, so a file's end has to be judged by the child having been reaped.
  bool open = false;
  off_t file_offset = 0;
};

// Serves one run: the result, the deadline and the descriptors build up in its members and are not
// reset. It keeps references to the program name and the options, so both must outlive it.
class Runner {
 public:
  Runner(const std::string& program, const RunOptions& options)
      : program_(program), options_(options) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner() { CloseAll(); }

  RunResult Run();

 private:
  bool Prepare();
  bool CreateFile(TempFile& file);
  // Closes every descriptor the harness still holds; the temporary files close themselves.
  void CloseAll();
  bool OpenTerminal();
  int OpenPath(const char* path, int flags);
  int ChildFdFor(Channel channel, bool is_input, int pipe_child_end, int file_fd);
  void BuildEnvironment();
  void RunScript();
  void Finish();
  void Fail(const std::string& what);
  // Reads whatever output is there, waiting at most `timeout_ms` for the first of it; with
  // `want_write`, also wakes up when the input can take more and answers whether it can.
  bool Pump(int timeout_ms, bool want_write);
  bool ReadSource(Source& source);
  // With `refusal_fails`, input the program no longer takes fails the script.
  bool WriteInput(const std::string& bytes, bool refusal_fails = true);
  void EndInput();
  // A pipe or terminal the harness reads from is still open.
  bool PipesOpen() const;
  bool OutputCanGrow() const;
  bool ReapChild(bool block);
  int RemainingMs() const;

  const std::string& program_;
  const RunOptions& options_;
  RunResult result_;
  Clock::time_point deadline_;

  pid_t child_ = -1;
  bool reaped_ = false;
  int terminal_master_ = -1;
  int terminal_slave_ = -1;
  // With a terminal this is the same number as terminal_master_, and the output source may hold
  // that number too. Only terminal_master_ owns it, so it must be closed once, through that
  // member.
  int input_fd_ = -1;  // where the harness writes the input (pipe or terminal master)
  std::size_t input_written_ = 0;
  bool input_ended_ = false;
  // Starts true because an empty terminal line already counts as a line start; WriteInput updates
  // it and EndInput uses it to decide how many end-of-file characters to send.
  bool at_line_start_ = true;
  std::size_t current_step_ = 0;
  Source out_;
  Source err_;

  TempFile input_file_;
  TempFile output_file_;
  TempFile error_file_;
  int child_fds_[3] = {-1, -1, -1};  // what becomes 0, 1, 2 in the child (-1: closed)
  std::vector<int> parent_closes_;   // child-side descriptors the parent drops after the fork
  std::vector<std::string> environment_;
};

// Joins problems with "; " rather than replacing them, so the first cause stays visible when later
// steps fail too.
void Runner::Fail(const std::string& what) {
  result_.script_ok = false;
  if (!result_.problem.empty()) result_.problem += "; ";
  result_.problem += what;
}

// The whole milliseconds left until `until`, 0 once it has passed.
int MsUntil(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

int Runner::RemainingMs() const {
  return MsUntil(deadline_);
}

bool Runner::CreateFile(TempFile& file) {
  if (file.Create()) return true;
  // Saves errno before the message is built, because the string work and TempDirectory could
  // change it.
  const int error = errno;
  Fail("cannot create a temporary file in " + TempDirectory() + ": " + std::strerror(error));
  return false;
}

// Leaves the files' descriptors alone, since each TempFile closes its own, and skips every alias
// of the terminal master until the last line closes it. Closing an alias as well would close the
// same number twice.
void Runner::CloseAll() {
  for (int fd : parent_closes_) ::close(fd);
  parent_closes_.clear();
  terminal_slave_ = -1;  // one of parent_closes_
  if (input_fd_ != terminal_master_) CloseFd(input_fd_);
  input_fd_ = -1;
  for (Source* source : {&out_, &err_}) {
    if (!source->is_file && source->fd != terminal_master_) CloseFd(source->fd);
    source->fd = -1;
    source->open = false;
  }
  CloseFd(terminal_master_);
}

int Runner::OpenPath(const char* path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) {
    Fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
    return -1;
  }
  parent_closes_.push_back(fd);
  return fd;
}

bool Runner::OpenTerminal() {
  // O_NOCTTY keeps the terminal from becoming the harness's own controlling terminal; the child
  // claims it after the fork.
  terminal_master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal_master_ < 0 || ::grantpt(terminal_master_) != 0 ||
      ::unlockpt(terminal_master_) != 0) {
    Fail("cannot create a pseudo-terminal");
    return false;
  }
  SetCloseOnExec(terminal_master_);
  const char* name = ::ptsname(terminal_master_);
  if (name == nullptr) {
    Fail("cannot name the pseudo-terminal");
    return false;
  }
  terminal_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_slave_ < 0) {
    Fail("cannot open the pseudo-terminal");
    return false;
  }
  // From here on parent_closes_ owns the slave. The parent must drop its copy after the fork, or
  // reading the master would not report the end once the program has closed its side.
  parent_closes_.push_back(terminal_slave_);
  termios mode{};
  ::tcgetattr(terminal_slave_, &mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | IMAXBEL);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  if (options_.canonical_terminal) {
    mode.c_lflag |= ICANON;
    // Only the end-of-file character keeps its meaning; line editing is off.
    mode.c_cc[VERASE] = _POSIX_VDISABLE;
    mode.c_cc[VKILL] = _POSIX_VDISABLE;
    mode.c_cc[VEOL] = _POSIX_VDISABLE;
    mode.c_cc[VEOL2] = _POSIX_VDISABLE;
    mode.c_cc[VEOF] = 4;
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // Without line mode a read returns as soon as one byte is there and waits without a time limit
    // for that byte.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  }
  if (::tcsetattr(terminal_slave_, TCSANOW, &mode) != 0) {
    Fail("cannot set the terminal's mode");
    return false;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(terminal_slave_, TIOCSWINSZ, &size);
  return true;
}

// Only picks or opens the descriptor for the child; the pipes and files must exist already. A
// result of -1 means closed, joined or failed, and a failure is told apart by Fail having cleared
// script_ok.
int Runner::ChildFdFor(Channel channel, bool is_input, int pipe_child_end, int file_fd) {
  switch (channel) {
    case Channel::kPipe:
      return pipe_child_end;
    case Channel::kGoneReader:
      if (is_input) {
        Fail("a pipe without a reader is for output only");
        return -1;
      }
      return pipe_child_end;
    case Channel::kFile:
      return file_fd;
    case Channel::kTerminal:
      return terminal_slave_;
    case Channel::kClosed:
      return -1;
    case Channel::kDirectory:
      return OpenPath(TempDirectory().c_str(), O_RDONLY | O_DIRECTORY);
    case Channel::kDevNull:
      return OpenPath("/dev/null", is_input ? O_RDONLY : O_WRONLY);
    case Channel::kDevFull:
      if (is_input) {
        Fail("/dev/full is for output only");
        return -1;
      }
      return OpenPath("/dev/full", O_WRONLY);
    case Channel::kJoinOutput:
      return -1;  // resolved in the child
  }
  return -1;
}

void Runner::BuildEnvironment() {
  if (!options_.clear_environment) {
    // The test's own environment without its locale: the locale variables choose the message
    // file a program loads, so a program speaks another language only where a test says so.
    const auto is_locale = [](std::string_view entry) {
      return entry.starts_with("LC_ALL=") || entry.starts_with("LC_MESSAGES=") ||
             entry.starts_with("LANG=");
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!is_locale(*entry)) environment_.emplace_back(*entry);
    }
  }
  // Each change first removes the variable and then adds it again if it has a value, so the last
  // entry for a name wins. The test for '=' right after the name keeps "PATH" from also removing
  // "PATHEXT=x".
  for (const std::string& change : options_.environment) {
    std::size_t equals = change.find('=');
    std::string name = change.substr(0, equals);
    std::erase_if(environment_, [&](const std::string& entry) {
      return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
             entry[name.size()] == '=';
    });
    if (equals != std::string::npos) environment_.push_back(change);
  }
}

bool Runner::Prepare() {
  if (options_.input == Channel::kJoinOutput || options_.output == Channel::kJoinOutput) {
    Fail("only standard error can join standard output");
    return false;
  }
  if (options_.input == Channel::kTerminal || options_.output == Channel::kTerminal ||
      options_.error == Channel::kTerminal) {
    if (!OpenTerminal()) return false;
  }

  // Standard input.
  int input_pipe[2] = {-1, -1};
  if (options_.input == Channel::kPipe) {
    if (::pipe2(input_pipe, O_CLOEXEC) != 0) {
      Fail("cannot create a pipe");
      return false;
    }
    input_fd_ = input_pipe[1];
    SetNonBlocking(input_fd_);
    parent_closes_.push_back(input_pipe[0]);
  } else if (options_.input == Channel::kTerminal) {
    input_fd_ = terminal_master_;
  } else if (options_.input == Channel::kFile) {
    if (!CreateFile(input_file_)) return false;
    std::string all;
    for (const Step& step : options_.script) {
      if (step.kind == Step::Kind::kWrite) all += step.bytes;
    }
    // The child inherits this same open file and with it the read position. Without the seek back
    // to 0 the program would start at the end and see no input.
    if (::write(input_file_.fd, all.data(), all.size()) != static_cast<ssize_t>(all.size()) ||
        ::lseek(input_file_.fd, 0, SEEK_SET) != 0) {
      Fail("cannot fill the input file");
      return false;
    }
    // The program has all of its input from the start.
    input_written_ = all.size();
  }
  child_fds_[0] = ChildFdFor(options_.input, true, input_pipe[0], input_file_.fd);

  // Standard output and standard error.
  auto prepare_output = [&](Channel channel, Source& source, TempFile& file, bool from_error) {
    source.from_error = from_error;
    int pipe_fds[2] = {-1, -1};
    if (channel == Channel::kPipe || channel == Channel::kGoneReader) {
      if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        Fail("cannot create a pipe");
        return -1;
      }
      parent_closes_.push_back(pipe_fds[1]);
      if (channel == Channel::kGoneReader) {
        ::close(pipe_fds[0]);
      } else {
        source.fd = pipe_fds[0];
        source.open = true;
      }
    } else if (channel == Channel::kTerminal) {
      // When output and error share the terminal, their bytes arrive mixed on one master and
      // cannot be told apart. Only the output source reads it then, so the error text lands in the
      // output.
      if (!from_error || options_.output != Channel::kTerminal) {
        source.fd = terminal_master_;
        source.open = true;
      }
    } else if (channel == Channel::kFile) {
      if (!CreateFile(file)) return -1;
      source.fd = file.fd;
      source.is_file = true;
      source.open = true;
    }
    return ChildFdFor(channel, false, pipe_fds[1], file.fd);
  };
  child_fds_[1] = prepare_output(options_.output, out_, output_file_, false);
  child_fds_[2] = prepare_output(options_.error, err_, error_file_, true);
  // Tested once for all three channels, as ChildFdFor reports failure through script_ok. An
  // unsuitable input channel therefore still lets the output channels add their own problems to
  // the message.
  if (!result_.script_ok) return false;
  for (int fd : {out_.fd, err_.fd}) {
    // ReadSource is called in a loop until nothing is left; on a blocking descriptor that last
    // read would hang the harness.
    if (fd >= 0) SetNonBlocking(fd);
  }
  if (terminal_master_ >= 0) SetNonBlocking(terminal_master_);
  BuildEnvironment();
  return true;
}

// Makes at most one read of up to 4096 bytes and answers whether it got any, so callers repeat it
// until it says false. That answer can mean "nothing yet" or "ended"; source.open tells which for
// a pipe or terminal.
bool Runner::ReadSource(Source& source) {
  if (!source.open) return false;
  char buffer[4096];
  ssize_t count;
  if (source.is_file) {
    // The program writes through the same open file description, so an ordinary read would move
    // the position it writes at. pread leaves that position alone, and file_offset remembers how
    // far the harness has got.
    count = ::pread(source.fd, buffer, sizeof buffer, source.file_offset);
    // A file has no end while the program may still write to it.
    if (count <= 0) return false;
    source.file_offset += count;
  } else {
    count = ::read(source.fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (count <= 0) {
      // The end of a pipe, or EIO from a terminal whose program side is closed.
      source.open = false;
      return false;
    }
  }
  OutputPiece piece;
  piece.bytes.assign(buffer, static_cast<std::size_t>(count));
  piece.input_written = input_written_;
  piece.step = current_step_;
  piece.from_error = source.from_error;
  (source.from_error ? result_.error : result_.output) += piece.bytes;
  result_.pieces.push_back(std::move(piece));
  return true;
}

// Does one round: poll, drain the ready pipes and the files, then look without blocking whether
// the child has ended. A timeout of 0 just collects what is there. Poll does not wake when the
// child exits, so callers waiting for that pass short timeouts and call again.
bool Runner::Pump(int timeout_ms, bool want_write) {
  pollfd fds[3];
  int count = 0;
  bool watch_files = false;
  for (Source* source : {&out_, &err_}) {
    if (!source->open) continue;
    if (source->is_file) {
      watch_files = true;
      continue;
    }
    fds[count++] = pollfd{source->fd, POLLIN, 0};
  }
  int write_index = -1;
  if (want_write && input_fd_ >= 0) {
    for (int i = 0; i < count; ++i) {
      // Input and output can both be the terminal master. Its one entry then gets POLLOUT added,
      // which keeps the array within its three places.
      if (fds[i].fd == input_fd_) write_index = i;
    }
    if (write_index < 0) {
      write_index = count;
      fds[count++] = pollfd{input_fd_, 0, 0};
    }
    fds[write_index].events |= POLLOUT;
  }
  // Files cannot be polled: look at them every few milliseconds.
  int wait = watch_files ? std::min(timeout_ms, 5) : timeout_ms;
  int ready = ::poll(fds, static_cast<nfds_t>(count), std::max(wait, 0));
  bool writable = false;
  if (ready > 0) {
    for (int i = 0; i < count; ++i) {
      // An error or hang-up also counts as writable, so that the next write is tried and reports
      // the real reason.
      if (i == write_index && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        writable = true;
      }
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        for (Source* source : {&out_, &err_}) {
          if (source->open && !source->is_file && source->fd == fds[i].fd) {
            while (ReadSource(*source)) {
            }
          }
        }
      }
    }
  }
  for (Source* source : {&out_, &err_}) {
    if (source->open && source->is_file) {
      while (ReadSource(*source)) {
      }
    }
  }
  if (child_ > 0 && !reaped_) ReapChild(false);
  return writable;
}

// Keeps writing until all bytes are taken, the program refuses them or the run's deadline passes.
// Partial writes are normal because the descriptor does not block: if 4096 of 10000 bytes fit,
// input_written_ grows by 4096 at once and output read before the next write carries that count.
bool Runner::WriteInput(const std::string& bytes, bool refusal_fails) {
  if (options_.input == Channel::kFile) return true;  // the file holds them from the start
  if (input_ended_ || input_fd_ < 0) {
    Fail("input written after its end, or to an input the harness does not feed");
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(input_fd_, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      input_written_ += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      if (!refusal_fails) return false;
      Fail("the program did not take its input after " + std::to_string(input_written_) +
           " bytes: " + std::strerror(errno));
      return false;
    }
    if (RemainingMs() == 0) {
      Fail("deadline passed while writing input");
      return false;
    }
    // Reads output while waiting for room. A program stuck on a full output pipe would otherwise
    // stop reading its input, and both sides would wait until the deadline.
    Pump(std::min(RemainingMs(), 50), true);
  }
  if (!bytes.empty()) at_line_start_ = bytes.back() == '\n' || bytes.back() == '\x04';
  return true;
}

void Runner::EndInput() {
  if (input_ended_) return;
  input_ended_ = true;
  if (options_.input == Channel::kPipe) {
    CloseFd(input_fd_);
  } else if (options_.input == Channel::kTerminal && options_.canonical_terminal) {
    // The end-of-file character at the start of a line ends the input; a pending partial line
    // needs one to be delivered first.
    std::string eof = at_line_start_ ? "\x04" : "\x04\x04";
    // A program that has ended already needs no end of input.
    input_ended_ = false;
    if (!reaped_) WriteInput(eof, false);
    input_ended_ = true;
  }
}

// Files are left out because their open flag never turns false by itself; counting them would keep
// Finish waiting until the deadline.
bool Runner::PipesOpen() const {
  return (out_.open && !out_.is_file) || (err_.open && !err_.is_file);
}

bool Runner::OutputCanGrow() const {
  return PipesOpen() || !reaped_;
}

// Later calls return at once, which matters because waitpid can collect a child only once. The
// input count and step recorded here belong to the moment the harness noticed the end, which may
// be a little after the program really ended.
bool Runner::ReapChild(bool block) {
  if (reaped_) return true;
  int status = 0;
  pid_t done = ::waitpid(child_, &status, block ? 0 : WNOHANG);
  if (done != child_) return false;
  reaped_ = true;
  result_.ended_with_input = input_written_;
  result_.ended_at_step = current_step_;
  if (WIFEXITED(status)) {
    result_.exited = true;
    result_.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  return true;
}

void Runner::RunScript() {
  const std::vector<Step>& script = options_.script;
  for (current_step_ = 0; current_step_ < script.size(); ++current_step_) {
    // Collects output that is already waiting before the step acts. Without it, bytes written
    // before this step's input could be read later and be stamped with the larger input count.
    Pump(0, false);
    const Step& step = script[current_step_];
    const std::string label = "step " + std::to_string(current_step_) + ": ";
    int step_deadline = step.milliseconds > 0 ? step.milliseconds : options_.deadline_ms;
    // A step never outlasts the run: a wait of 500 ms begun with 200 ms left on the run ends after
    // 200 ms.
    Clock::time_point until =
        std::min(deadline_, Clock::now() + std::chrono::milliseconds(step_deadline));
    auto left = [&] { return MsUntil(until); };
    switch (step.kind) {
      case Step::Kind::kWrite:
        if (!WriteInput(step.bytes)) return;
        break;
      case Step::Kind::kEndInput:
        EndInput();
        break;
      case Step::Kind::kCall:
        if (step.action) step.action();
        break;
      case Step::Kind::kWaitForEnd:
        while (!reaped_) {
          if (left() == 0) {
            Fail(label + "timed out waiting for the program to end");
            return;
          }
          Pump(std::min(left(), 20), false);
        }
        break;
      // Polls no descriptors at all, so it is a plain sleep that leaves the output unread. The
      // child is not reaped meanwhile either; the next Pump notices its end.
      case Step::Kind::kHold:
        ::poll(nullptr, 0, std::min(step.milliseconds, RemainingMs()));
        break;
      // The added millisecond covers the rounding down in MsUntil. With 0.4 ms left, Pump would
      // otherwise get 0 and the loop would spin until the time was up.
      case Step::Kind::kPause: {
        Clock::time_point pause_end =
            std::min(deadline_, Clock::now() + std::chrono::milliseconds(step.milliseconds));
        while (Clock::now() < pause_end) Pump(MsUntil(pause_end) + 1, false);
        break;
      }
      case Step::Kind::kWaitForText:
      case Step::Kind::kWaitForBytes: {
        // Looks at all standard output received so far, including text from before this step. A
        // prompt that already appeared once satisfies a second wait for the same text immediately.
        auto met = [&] {
          return step.kind == Step::Kind::kWaitForText
                     ? result_.output.find(step.bytes) != std::string::npos
                     : result_.output.size() >= step.count;
        };
        while (!met()) {
          if (left() == 0) {
            Fail(label + "timed out waiting for " +
                 (step.kind == Step::Kind::kWaitForText ? "\"" + Printable(step.bytes) + "\""
                                                        : std::to_string(step.count) + " bytes"));
            return;
          }
          if (!reaped_) ReapChild(false);
          // The child is reaped and no pipe is open, but a file may still hold bytes not yet read.
          // One more Pump fetches them before the wait is declared hopeless.
          if (!OutputCanGrow()) {
            Pump(0, false);
            if (met()) break;
            Fail(label + "the program ended before the output it waited for arrived");
            return;
          }
          Pump(std::min(left(), 50), false);
        }
        break;
      }
    }
  }
}

void Runner::Finish() {
  // Output read from here on is stamped with the script's size, one past the last step's index.
  current_step_ = options_.script.size();
  if (options_.end_input_after_script || !result_.script_ok) EndInput();
  // After a failed script, give the program only a moment to end by itself.
  if (!result_.script_ok) {
    deadline_ = std::min(deadline_, Clock::now() + std::chrono::milliseconds(2000));
  }
  while (OutputCanGrow()) {
    if (RemainingMs() == 0) {
      // The child leads its own session and process group, so the negative number also reaches
      // helpers it started that stayed in that group.
      if (!reaped_) {
        ::kill(-child_, SIGKILL);
        ::kill(child_, SIGKILL);
        ReapChild(true);
        result_.timed_out = true;
      } else {
        // The program has ended but something, such as a process it left behind, still holds its
        // output open. This is noted in the problem text only; timed_out and script_ok keep their
        // values.
        if (!result_.problem.empty()) result_.problem += "; ";
        result_.problem += "output stayed open after the program ended";
      }
      Pump(0, false);
      break;
    }
    if (!reaped_) ReapChild(false);
    // With pipes open, poll wakes as soon as output comes, so 20 ms only limits how late the
    // child's end is seen. With none open that wait is pure delay, hence 1 ms.
    Pump(std::min(RemainingMs(), PipesOpen() ? 20 : 1), false);
  }
  // The last bytes of a file.
  Pump(0, false);
}

RunResult Runner::Run() {
  deadline_ = Clock::now() + std::chrono::milliseconds(options_.deadline_ms);
  const bool behind_runner = options_.use_runner && !ProgramRunner().empty();
  // The runner starts, whether or not the program behind it can run: ask for the program first.
  if (behind_runner && ::access(program_.c_str(), X_OK) != 0) {
    Fail("cannot run " + program_ + ": " + std::strerror(errno));
    return result_;
  }
  if (!Prepare()) return result_;

  std::vector<std::string> arguments;
  if (behind_runner) arguments = ProgramRunner();
  arguments.push_back(program_);
  for (const std::string& argument : options_.arguments) arguments.push_back(argument);
  std::vector<char*> argv;
  // The pointers lead into the strings, so arguments must be complete before this loop and stay
  // unchanged until the exec. The same holds for environment_ and envp.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment_) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Tells a failed exec from a program that ran. Close-on-exec shuts the writing end when execve
  // succeeds, so the parent reads 0 bytes; after a failure it reads the child's errno.
  int exec_status[2];
  if (::pipe2(exec_status, O_CLOEXEC) != 0) {
    Fail("cannot create a pipe");
    return result_;
  }
  // A write to a program that has closed its input must come back as EPIPE for WriteInput to
  // report, not kill the test. The setting covers the whole process, so the old one is put back at
  // the end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved_pipe {};
  ::sigaction(SIGPIPE, &ignore, &saved_pipe);

  // Everything the child needs is ready; it only calls async-signal-safe functions.
  int fds[3] = {child_fds_[0], child_fds_[1], child_fds_[2]};
  const bool join_error = options_.error == Channel::kJoinOutput;
  const int slave = terminal_slave_;
  const long long file_size_limit = options_.file_size_limit;
  const bool nonblocking_output = options_.nonblocking_output;
  const bool nonblocking_input = options_.nonblocking_input;
  const long long stack_limit = options_.stack_limit;
  const bool fixed_stack_place = options_.fixed_stack_place;
  child_ = ::fork();
  if (child_ == 0) {
    ::setsid();
    // Works only after setsid, because a process must lead a session without a terminal to take
    // one as its controlling terminal.
    if (slave >= 0) ::ioctl(slave, TIOCSCTTY, 0);
    // Move the sources out of 0-2 so that no dup2 overwrites one still needed.
    for (int& fd : fds) {
      // It also matters when a descriptor already has its target number: dup2 onto itself does
      // nothing and would leave close-on-exec set, so the program would start without it.
      if (fd >= 0 && fd <= 2) fd = ::fcntl(fd, F_DUPFD, 10);
    }
    for (int target = 0; target < 3; ++target) {
      if (fds[target] >= 0) {
        ::dup2(fds[target], target);
      } else if (target == 2 && join_error && fds[1] >= 0) {
        ::dup2(1, 2);
      } else {
        ::close(target);
      }
    }
    // Ignored signals stay ignored across an exec, so without this the program would inherit the
    // harness's setting and not die from SIGPIPE as it normally would.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    ::sigaction(SIGXFSZ, &standard, nullptr);
    if (file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The flag belongs to the open file description, not the descriptor. When input and output
    // share the terminal, setting it for one sets it for both.
    if (nonblocking_output) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
    if (nonblocking_input) ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    if (stack_limit >= 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_STACK, &limit);
      // Lowers only the soft limit; the hard limit keeps the value just read.
      limit.rlim_cur = static_cast<rlim_t>(stack_limit);
      ::setrlimit(RLIMIT_STACK, &limit);
    }
    // The argument 0xFFFFFFFF asks for the current personality without changing it, so the other
    // flags are kept. The setting takes effect at the exec below.
    if (fixed_stack_place) ::personality(::personality(0xFFFFFFFF) | ADDR_NO_RANDOMIZE);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    int error = errno;
    ssize_t ignored = ::write(exec_status[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(exec_status[1]);
  // The child's ends belong to the child now.
  for (int fd : parent_closes_) ::close(fd);
  // Emptied so that CloseAll, which runs later from the destructor, does not close these numbers
  // again.
  parent_closes_.clear();
  terminal_slave_ = -1;
  if (child_ < 0) {
    Fail(std::string("cannot fork: ") + std::strerror(errno));
    ::close(exec_status[0]);
  } else {
    int error = 0;
    ssize_t got;
    // Waits until the child has either run execve or failed. The parent closed its own writing end
    // above; while it held that end, a successful exec would never show as the end of the pipe.
    do {
      got = ::read(exec_status[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(exec_status[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
      Fail("cannot run " + program_ + ": " + std::strerror(error));
      ReapChild(true);
      // ReapChild has just recorded status 127 from the child's own _exit. That was not the
      // program's doing, so the result goes back to "did not end".
      result_.exited = false;
      result_.exit_status = -1;
    } else {
      RunScript();
      Finish();
    }
  }
  ::sigaction(SIGPIPE, &saved_pipe, nullptr);
  return result_;
}

}  // namespace

const std::vector<std::string>& ProgramRunner() {
  // Worked out once, on the first call; later changes to PATH have no effect on it.
  static const std::vector<std::string> runner = [] {
    // The configured runner: its words joined by "|".
    const std::string text = TENREALS_PROGRAM_RUNNER;
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('|', start);
      if (end == std::string::npos) end = text.size();
      // Empty words are dropped: "tool||-v" gives "tool" and "-v".
      if (end > start) words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // The runner's program is started with execve, which does not search PATH.
    if (!words.empty() && words[0].find('/') == std::string::npos) {
      const char* path = std::getenv("PATH");
      std::string folders = path != nullptr ? path : "/usr/bin:/bin";
      std::size_t from = 0;
      // For "/usr/bin:/bin" the two rounds cover positions 0 to 8 and 9 to 13; from then becomes
      // 14, past the size of 13, and the loop ends. Empty folders are skipped, and if no folder
      // matches, the word stays as it was.
      while (from <= folders.size()) {
        std::size_t to = folders.find(':', from);
        if (to == std::string::npos) to = folders.size();
        const std::string candidate = folders.substr(from, to - from) + "/" + words[0];
        if (to > from && ::access(candidate.c_str(), X_OK) == 0) {
          words[0] = candidate;
          break;
        }
        from = to + 1;
      }
    }
    return words;
  }();
  return runner;
}

RunResult RunProgram(const std::string& program, const RunOptions& options) {
  Runner runner(program, options);
  RunResult result = runner.Run();
  // Filters only the two collected strings; the pieces keep the bytes as they were read.
  if (options.use_runner) {
    // What the runner itself says on standard error is not the program's.
    result.error = WithoutRunnerDiagnostics(result.error);
    if (options.error == Channel::kJoinOutput)
      result.output = WithoutRunnerDiagnostics(result.output);
  }
  return result;
}

}  // namespace tenreals::testing
