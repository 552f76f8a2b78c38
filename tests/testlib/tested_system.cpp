#include "tests/testlib/tested_system.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

namespace tenreals::testing {

namespace {

// Set when the tests are configured (tests/CMakeLists.txt).
#ifndef TENREALS_TESTED_SYSTEM
#define TENREALS_TESTED_SYSTEM ""
#endif
#ifndef TENREALS_PROGRAM_SUFFIX
#define TENREALS_PROGRAM_SUFFIX ""
#endif
#ifndef TENREALS_PROGRAM_RUNNER
#define TENREALS_PROGRAM_RUNNER ""
#endif
// The command (words joined by "|") that builds a message module from a text: cmake with
// cmake/scripts/message_module.cmake, the resource compiler and the linker of the tested build. Empty
// where message files are text.
#ifndef TENREALS_MESSAGE_MODULE_COMMAND
#define TENREALS_MESSAGE_MODULE_COMMAND ""
#endif

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// A word in single quotes for the shell.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The ERROR_PIPE_NOT_CONNECTED that wine gives a write whose reader has gone.
constexpr std::uint32_t kWineGoneReaderCode = 233;

TestedSystem Describe() {
  TestedSystem system;
  system.windows = std::string_view(TENREALS_TESTED_SYSTEM) == "Windows";
  system.under_wine =
      system.windows && std::string_view(TENREALS_PROGRAM_RUNNER).find("wine") != std::string::npos;
  system.program_suffix = TENREALS_PROGRAM_SUFFIX;
  if (system.windows) {
    system.program_name_resolves_links = false;
    system.long_program_paths_start = false;
    system.file_size_limits = false;
  }
  if (std::string_view(TENREALS_TESTED_SYSTEM) == "WASI") {
    system.wasi = true;
    system.faults_caught = false;
    system.closed_descriptors_seen = false;
    system.message_links_leave_the_folder = false;
  }
  if (system.under_wine) {
    system.gone_reader_code = kWineGoneReaderCode;
    system.terminal_bytes_exact = false;
    system.unusable_descriptors_seen = false;
  }
  return system;
}

// "wine: ..." or a debug channel line "0024:err:module:...", or a warning of the fontconfig
// library that wine loads ("Fontconfig warning: ignoring xx_YY: not a valid region tag", for a
// locale variable it cannot take).
bool IsWineDiagnostic(std::string_view line) {
  if (line.substr(0, 6) == "wine: ") return true;
  if (line.substr(0, 20) == "Fontconfig warning: ") return true;
  std::size_t i = 0;
  while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 0 || i >= line.size() || line[i] != ':') return false;
  const std::string_view rest = line.substr(i + 1);
  for (std::string_view channel : {"err:", "fixme:", "warn:", "trace:"}) {
    if (rest.substr(0, channel.size()) == channel) return true;
  }
  return false;
}

}  // namespace

const TestedSystem& Tested() {
  static const TestedSystem system = Describe();
  return system;
}

std::string ProgramFile(const std::string& name) {
  return name + Tested().program_suffix;
}

std::string SystemFileName(const std::string& path) {
  if (!Tested().under_wine) return path;
  // Wine maps drive Z: to the host's root directory, so /tmp/a becomes Z:\tmp\a. The prefix is
  // added to whatever comes in, so the path has to be absolute.
  std::string name = "Z:" + path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

std::string HostFileName(const std::string& name) {
  if (!Tested().under_wine) return name;
  // A name without the drive prefix, such as a relative one, only has its slashes turned.
  std::string path = name.rfind("Z:", 0) == 0 ? name.substr(2) : name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::vector<std::string> MessageLocaleEnvironment(std::vector<std::string> environment) {
  if (!Tested().under_wine) return environment;
  std::string value;
  bool found = false;
  // The names stand in their order of precedence, and found keeps the first hit. With LANG=de_DE
  // and LC_MESSAGES=fr_FR the result holds LC_ALL=fr_FR alone, whatever the order of the entries.
  for (const char* name : {"LC_ALL=", "LC_MESSAGES=", "LANG="}) {
    for (const std::string& entry : environment) {
      if (!found && entry.rfind(name, 0) == 0) {
        value = entry.substr(std::string_view(name).size());
        found = true;
      }
    }
  }
  std::vector<std::string> result;
  for (const std::string& entry : environment) {
    if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_MESSAGES=", 0) != 0 &&
        entry.rfind("LANG=", 0) != 0) {
      result.push_back(entry);
    }
  }
  if (found) result.push_back("LC_ALL=" + value);
  return result;
}

void WriteMessageFile(const std::string& path, const std::string& text) {
  const std::string command_words = TENREALS_MESSAGE_MODULE_COMMAND;
  if (!Tested().windows || command_words.empty()) {
    WriteBytes(path, text);
    return;
  }
  const std::string source = path + ".source-text";
  WriteBytes(source, text);
  std::string command;
  std::size_t start = 0;
  // The comparison includes the end so that the last word, which has no "|" after it, is handled
  // like the others; start then lands one past the size and the loop stops.
  while (start <= command_words.size()) {
    std::size_t end = command_words.find('|', start);
    if (end == std::string::npos) end = command_words.size();
    const std::string word = command_words.substr(start, end - start);
    // The script comes last: the input and output go before it.
    if (word == "-P") command += "-DINPUT=" + Quoted(source) + " -DOUTPUT=" + Quoted(path) + " ";
    command += Quoted(word) + " ";
    start = end + 1;
  }
  command += ">/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::remove(source.c_str());
  // When the command fails, path still gets a file: the plain text.
  if (status != 0) WriteBytes(path, text);
}

void NoteTerminalCaseSkipped() {
  std::cout << "note: terminal case skipped: " << kTerminalNotExact << "\n";
}

std::string WithoutRunnerDiagnostics(const std::string& text) {
  if (!Tested().under_wine) return text;
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The line keeps its LF, so the kept lines join up to the original bytes; a last line without
    // LF runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    // wine's own lines end with LF alone; a program's report line ends with CR LF.
    const bool own_line_end =
        line.size() >= 2 && line[line.size() - 2] != '\r' && line.back() == '\n';
    // Both conditions must hold: "0024:err:x" with LF alone is dropped, while the same line ending
    // in CR LF, or cut off without a line end, is kept.
    if (!(own_line_end && IsWineDiagnostic(line))) kept.append(line);
    start = end;
  }
  return kept;
}

}  // namespace tenreals::testing
