// What a run of kelvarn or pindrel should leave behind, derived from how it ends.
//
// A run ends normally (an exit status, normally 0) or with a failure. A failure is described
// once, by what it is: its run-time error number, its failure class and its message. Which
// report the programs make for it depends on whether their failure hooks are filled
// (`kProgramsReportFailures`, the one switch):
//   - the plain report: standard output gets "Runtime error NNN at PPPPPPPP" and CR LF after
//     the dialogue's lines, and the exit status is the number;
//   - the failure report: standard error gets "Exception CLASS in module NAME at PPPPPPPP."
//     CR LF, the message with its end mark ".", CR LF, CR LF; the exit status is 1.
// The place's eight digits depend on the code's layout: the expectation holds "########" there
// and `MatchesExpectedText` accepts any eight upper-case hexadecimal digits in their stead.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tenreals::testing {

// Whether run failures of the programs get the failure report (true) or the plain run-time
// error report (false): the programs start the utilities module, which fills the failure hooks.
inline constexpr bool kProgramsReportFailures = true;

struct ExpectedFailure {
  int number = 0;             // the run-time error number (106, 205, 207, ...)
  std::string failure_class;  // "EInOutError", "EOverflow", "EInvalidOp", ...
  std::string message;        // "Invalid numeric input", ...
};

struct ExpectedRun {
  std::string output;  // may hold "########" for a place
  std::string error;
  int exit_status = 0;
};

// Stands for the eight hexadecimal digits of a place.
inline constexpr std::string_view kPlaceDigits = "########";

// The expectation for a run of `program` (its path: the module name is its file name) whose
// dialogue wrote `dialogue_output` and which then ended with `failure`, or normally with
// `normal_status`.
ExpectedRun ExpectRun(const std::string& program, const std::string& dialogue_output,
                      const std::optional<ExpectedFailure>& failure, int normal_status = 0,
                      bool reports_failures = kProgramsReportFailures);

// The two reports on their own.
std::string PlainReport(int number);
std::string FailureReport(const std::string& module, const ExpectedFailure& failure);

// True when `actual` equals `expected`, where each "########" of `expected` matches any eight
// upper-case hexadecimal digits.
bool MatchesExpectedText(std::string_view expected, std::string_view actual);

// Whether a run ended as `expected` says: its exit status, its standard output and its standard
// error (each place matching any eight digits). A mismatch names what differs, with the bytes
// expected and seen.
::testing::AssertionResult EndedAsExpected(const ExpectedRun& expected, int exit_status,
                                           const std::string& output, const std::string& error);

// The file name of a path, without its directories.
std::string ModuleName(const std::string& program);

}  // namespace tenreals::testing
