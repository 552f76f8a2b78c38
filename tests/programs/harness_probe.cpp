// A small program for testing the process harness itself. Its arguments are commands, run in
// order; each writes with one system call so that the harness sees exactly these pieces:
//   out:TEXT      write TEXT to standard output
//   err:TEXT      write TEXT to standard error
//   echo          until the input ends: read once, write "<" the bytes ">" to standard output
//   line          read until LF or the end, then write "[" the line "]" (one read per byte)
//   kinds:FD      write "in=K out=K err=K\n" to descriptor FD (1 or 2): t terminal, f file, p pipe,
//                 d directory, c character device, x closed
//   modes         write the terminal flags of standard input: "echo=0 opost=0 icanon=1\n"
//   env:NAME      write the variable's value, or "(unset)", and LF to standard output
//   probe-in      one read of standard input; writes "read=N\n" or "read-errno=E\n" to stderr
//   probe-out     one write of "x" to standard output; writes "write=1\n" or
//                 "write-errno=E\n" to standard error
//   sleep:MS      sleep
//   hang          sleep until killed
//   exit:N        end with status N (the default end is status 0)
//   abort         end by the abort signal
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Put(int fd, const std::string& text) {
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

char Kind(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return 'x';
  if (::isatty(fd)) return 't';
  if (S_ISREG(info.st_mode)) return 'f';
  if (S_ISFIFO(info.st_mode)) return 'p';
  if (S_ISDIR(info.st_mode)) return 'd';
  if (S_ISCHR(info.st_mode)) return 'c';
  return '?';
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string command = argv[i];
    std::string argument;
    std::size_t colon = command.find(':');
    if (colon != std::string::npos) {
      argument = command.substr(colon + 1);
      command.resize(colon);
    }
    if (command == "out") {
      Put(1, argument);
    } else if (command == "err") {
      Put(2, argument);
    } else if (command == "echo") {
      char buffer[4096];
      ssize_t count;
      while ((count = ::read(0, buffer, sizeof buffer)) > 0) {
        Put(1, "<" + std::string(buffer, static_cast<std::size_t>(count)) + ">");
      }
    } else if (command == "line") {
      std::string line;
      char c;
      while (::read(0, &c, 1) == 1 && c != '\n') line += c;
      Put(1, "[" + line + "]");
    } else if (command == "kinds") {
      std::string text = "in=";
      text += Kind(0);
      text += " out=";
      text += Kind(1);
      text += " err=";
      text += Kind(2);
      Put(std::atoi(argument.c_str()), text + "\n");
    } else if (command == "modes") {
      termios mode{};
      if (::tcgetattr(0, &mode) != 0) {
        Put(1, "not a terminal\n");
      } else {
        std::string text = "echo=" + std::to_string((mode.c_lflag & ECHO) != 0) +
                           " opost=" + std::to_string((mode.c_oflag & OPOST) != 0) +
                           " icanon=" + std::to_string((mode.c_lflag & ICANON) != 0) + "\n";
        Put(1, text);
      }
    } else if (command == "env") {
      const char* value = std::getenv(argument.c_str());
      Put(1, std::string(value != nullptr ? value : "(unset)") + "\n");
    } else if (command == "probe-in") {
      char buffer[16];
      ssize_t count = ::read(0, buffer, sizeof buffer);
      Put(2, count >= 0 ? "read=" + std::to_string(count) + "\n"
                        : "read-errno=" + std::to_string(errno) + "\n");
    } else if (command == "probe-out") {
      ssize_t count = ::write(1, "x", 1);
      Put(2, count >= 0 ? "write=" + std::to_string(count) + "\n"
                        : "write-errno=" + std::to_string(errno) + "\n");
    } else if (command == "sleep") {
      ::usleep(static_cast<useconds_t>(std::atoi(argument.c_str())) * 1000);
    } else if (command == "hang") {
      for (;;) ::pause();
    } else if (command == "exit") {
      std::_Exit(std::atoi(argument.c_str()));
    } else if (command == "abort") {
      std::abort();
    } else {
      Put(2, "unknown command " + command + "\n");
      return 2;
    }
  }
  return 0;
}
