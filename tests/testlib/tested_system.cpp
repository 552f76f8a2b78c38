#include "tests/testlib/tested_system.h"

#include <cctype>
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

// The ERROR_PIPE_NOT_CONNECTED that wine gives a write whose reader has gone.
constexpr std::uint32_t kWineGoneReaderCode = 233;

TestedSystem Describe() {
  TestedSystem system;
  system.windows = std::string_view(TENREALS_TESTED_SYSTEM) == "Windows";
  system.under_wine =
      system.windows && std::string_view(TENREALS_PROGRAM_RUNNER).find("wine") != std::string::npos;
  system.program_suffix = TENREALS_PROGRAM_SUFFIX;
  if (system.windows) {
    system.satellite_naming = platform::CandidateNaming::kReplaceAfterLastDot;
  }
  if (system.under_wine) {
    system.gone_reader_code = kWineGoneReaderCode;
    system.terminal_bytes_exact = false;
    system.unusable_descriptors_seen = false;
  }
  return system;
}

// "wine: ..." or a debug channel line "0024:err:module:...".
bool IsWineDiagnostic(std::string_view line) {
  if (line.substr(0, 6) == "wine: ") return true;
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

void NoteTerminalCaseSkipped() {
  std::cout << "note: terminal case skipped: " << kTerminalNotExact << "\n";
}

std::string WithoutRunnerDiagnostics(const std::string& text) {
  if (!Tested().under_wine) return text;
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    // wine's own lines end with LF alone; a program's report line ends with CR LF.
    const bool own_line_end = line.size() >= 2 && line[line.size() - 2] != '\r' && line.back() == '\n';
    if (!(own_line_end && IsWineDiagnostic(line))) kept.append(line);
    start = end;
  }
  return kept;
}

}  // namespace tenreals::testing
