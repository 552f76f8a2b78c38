/*
 * Works out what a program run should leave behind and compares that with what it did leave.
 * ExpectRun picks one of two report forms and puts a placeholder where a code address would stand.
 * EndedAsExpected then checks exit status, standard output and standard error in that order and
 * tells of the first difference. Both streams go through MatchesExpectedText, so the placeholder
 * works in either.
 */
#include "tests/testlib/run_ending.h"

#include <cstdio>

#include "tests/testlib/printable.h"

namespace tenreals::testing {

std::string ModuleName(const std::string& program) {
  std::size_t slash = program.find_last_of("/\\");
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::string PlainReport(int number) {
  char text[40];
  // Numbers under 100 are padded with blanks to three places; even the longest int gives 29
  // characters, which fit the buffer.
  std::snprintf(text, sizeof text, "Runtime error %3d at ", number);
  return std::string(text) + std::string(kPlaceDigits) + "\r\n";
}

std::string FailureReport(const std::string& module, const ExpectedFailure& failure) {
  // "Disk full" gains a full stop, "Disk full." stays as it is, and an empty message gets none.
  std::string end_mark = !failure.message.empty() && failure.message.back() != '.' ? "." : "";
  return "Exception " + failure.failure_class + " in module " + module + " at " +
         std::string(kPlaceDigits) + ".\r\n" + failure.message + end_mark + "\r\n\r\n";
}

ExpectedRun ExpectRun(const std::string& program, const std::string& dialogue_output,
                      const std::optional<ExpectedFailure>& failure, int normal_status,
                      bool reports_failures) {
  ExpectedRun run;
  run.output = dialogue_output;
  run.exit_status = normal_status;
  if (failure.has_value()) {
    if (reports_failures) {
      run.error = FailureReport(ModuleName(program), *failure);
      run.exit_status = 1;
    } else {
      run.output += PlainReport(failure->number);
      run.exit_status = failure->number;
    }
  }
  return run;
}

bool MatchesExpectedText(std::string_view expected, std::string_view actual) {
  std::size_t e = 0;
  std::size_t a = 0;
  while (e < expected.size()) {
    if (expected.substr(e, kPlaceDigits.size()) == kPlaceDigits) {
      // The index a never passes the end of actual, so this unsigned subtraction cannot wrap.
      if (actual.size() - a < kPlaceDigits.size()) return false;
      for (std::size_t i = 0; i < kPlaceDigits.size(); ++i) {
        char c = actual[a + i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
      }
      e += kPlaceDigits.size();
      a += kPlaceDigits.size();
      continue;
    }
    if (a >= actual.size() || expected[e] != actual[a]) return false;
    ++e;
    ++a;
  }
  // Text left over in actual after the whole expectation has matched is a mismatch too.
  return a == actual.size();
}

::testing::AssertionResult EndedAsExpected(const ExpectedRun& expected, int exit_status,
                                           const std::string& output, const std::string& error) {
  if (exit_status != expected.exit_status) {
    return ::testing::AssertionFailure()
           << "exit status " << exit_status << ", expected " << expected.exit_status;
  }
  if (!MatchesExpectedText(expected.output, output)) {
    return ::testing::AssertionFailure() << "expected stdout \"" << Printable(expected.output)
                                         << "\", got \"" << Printable(output) << "\"";
  }
  if (!MatchesExpectedText(expected.error, error)) {
    return ::testing::AssertionFailure() << "expected stderr \"" << Printable(expected.error)
                                         << "\", got \"" << Printable(error) << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tenreals::testing
