// The system the tested programs are built for, as far as the process tests must know it. The
// process tests are built for this machine; the programs they run may be Windows programs, run
// under wine through the runner (ProgramRunner()). What differs there by right (the programs'
// file names, and with them the names of their candidate message files; what a message file is;
// the code a gone reader gives; what a terminal shows) comes from here, so that one test states
// one behaviour for every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/platform/platform.h"

namespace tenreals::testing {

struct TestedSystem {
  bool windows = false;        // the programs are Windows programs
  bool under_wine = false;     // and wine runs them on this machine
  std::string program_suffix;  // what the build appends to a program's name (".exe")
  // The code a write to a pipe whose reader has gone fails with: ERROR_NO_DATA (232) on Windows,
  // and the code the POSIX layer gives EPIPE; wine answers ERROR_PIPE_NOT_CONNECTED (233).
  std::uint32_t gone_reader_code = platform::kErrorNoData;
  // Whether what a program writes to a terminal arrives there byte for byte. Under wine it does
  // not: wine's console wraps every write in cursor escapes, turns LF into CR CR LF and echoes
  // the input.
  bool terminal_bytes_exact = true;
  // Whether a standard descriptor that is closed, or open on a directory, when the program starts
  // reaches it as a handle that cannot be used. Under wine it does not: the program gets a handle
  // of wine's own, whose writes fail with code 6 (with descriptor 1 closed or a directory) and
  // whose reads fail with code 1 (descriptor 0 closed). Windows itself has no such start.
  bool unusable_descriptors_seen = true;
  // Whether a standard descriptor that is closed when the program starts reaches it closed.
  // Under node it does not: node opens /dev/null in its place when it starts.
  bool closed_descriptors_seen = true;
  // Whether a program started through a symbolic link knows the file it was loaded from (Linux:
  // /proc/self/exe). A Windows program's file name is the name it was started by.
  bool program_name_resolves_links = true;
  // Whether a program can be started from a path of more than 260 characters. wine cannot start
  // one ("ShellExecuteEx failed: file not found"), as Windows without long-path support cannot.
  bool long_program_paths_start = true;
  // Whether a file-size limit of the process (RLIMIT_FSIZE) makes a write fail with EFBIG, code
  // 223. Windows has no such limit, and wine does not report one: the write succeeds unseen.
  bool file_size_limits = true;
  // Whether the programs are WebAssembly modules, run by node's WASI through the runner.
  bool wasi = false;
  // Whether a message file beside the program that is a symbolic link to a file outside the
  // program's folder is read. Under node it is not: the program reaches only its own folder, and
  // node's WASI follows no link out of it; the candidate is passed over as unreadable.
  bool message_links_leave_the_folder = true;
  // Whether a processor fault (an access violation, a stack overflow, an illegal instruction, an
  // integer division by zero) reaches the program's trap. Under WebAssembly it does not: the
  // fault ends the instance in the host (platform::kFaultsCanBeCaught), and address 0 is
  // ordinary memory.
  bool faults_caught = true;
};

const TestedSystem& Tested();

// A program's file name in the tested build: `name` with the system's suffix.
std::string ProgramFile(const std::string& name);

// Why a terminal test is skipped where terminal_bytes_exact is false.
inline constexpr const char kTerminalNotExact[] =
    "wine's console wraps every write in cursor escapes, turns LF into CR CR LF and echoes the "
    "input: terminal transcripts cannot be compared byte for byte under wine (the device "
    "behaviour is covered through the fake platform)";

// Why a fault test is skipped where faults_caught is false.
inline constexpr const char kFaultsNotCaught[] =
    "a WebAssembly program cannot catch a processor fault: a trap ends the instance in the host "
    "before any code of the program runs, and address 0 is ordinary memory (the fault path is "
    "covered through the fake platform)";

// Why a case that starts a program with a closed standard descriptor is left out where
// closed_descriptors_seen is false.
inline constexpr const char kNodeReopensClosedDescriptors[] =
    "node opens /dev/null in place of a closed standard descriptor 0, 1 or 2 at its start: the "
    "program gets a usable descriptor";

// The full file name that the tested programs see for a file of this machine: the path itself;
// under wine the path on drive Z: ("Z:\\tmp\\k.exe" for "/tmp/k.exe").
std::string SystemFileName(const std::string& path);
// The path on this machine of a full file name of the tested system (the inverse).
std::string HostFileName(const std::string& name);

// The environment that gives a program the message locale that `environment` gives a program
// on Linux (the first of LC_ALL, LC_MESSAGES and LANG that is set). Under wine, whose thread
// locale follows LC_ALL alone on a machine without those locales installed, that value becomes
// LC_ALL and the other two are dropped; elsewhere the environment stays as it is.
std::vector<std::string> MessageLocaleEnvironment(std::vector<std::string> environment);

// Writes a satellite message file as the tested programs take it, from its text in the
// message-file format: the text itself on Linux, a resource-only module built from it on
// Windows. A text that is no valid message file is written as it is, which no program loads.
void WriteMessageFile(const std::string& path, const std::string& text);

// Says on standard output that a terminal case of a test was left out, and why.
void NoteTerminalCaseSkipped();

// `text` without the diagnostic lines of the runner itself: under wine the lines wine writes to
// standard error of its own ("wine: Unhandled page fault ...", "0024:err:...", and the warnings
// of the fontconfig library it loads), and only those.
std::string WithoutRunnerDiagnostics(const std::string& text);

}  // namespace tenreals::testing
