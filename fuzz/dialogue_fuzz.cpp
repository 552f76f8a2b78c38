// Fuzzes a whole program: kelvarn's or pindrel's dialogue from start-up to the end of the process,
// in-process on the scripted platform, with the fuzz input as standard input.
//
// The input: byte 0 chooses the program (bit 0: pindrel); then chunks, each a length byte L
// followed by up to L + 1 bytes, one read each. The run is made twice, with standard output a
// file and a terminal, which must not change what is written. What must always hold:
//   - the run ends normally (status 0, nothing on standard error) or with one failure report on
//     standard error and status 1, for a malformed number, an overflow or an invalid operation;
//   - standard output is the dialogue's lines in order, each ended by CR LF, with every number in
//     its field of 5 columns and 2 decimals; a normal end comes after the question, a failure
//     only where one can arise (after the prompt, after kelvarn's first result line for its sum,
//     after pindrel's minimum for its mean);
//   - nothing reaches standard output after the report.
// The sanitizers report the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/smallest_magnitudes.h"
#include "pindrel/extremes_mean.h"
#include "support/startup/standard_modules.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "dialogue_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void Check(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

constexpr char kKelvarnPath[] = "/usr/bin/kelvarn";
constexpr char kPindrelPath[] = "/usr/bin/pindrel";

struct Ending {
  int status;
  std::string output;
  std::string error;
  std::string write_order;
};

Ending Run(bool pindrel, bool terminal, const std::vector<std::string>& chunks) {
  testing::ScopedFakePlatform fake;
  fake->modules = {testing::FakeModule{0, UINTPTR_MAX, pindrel ? kPindrelPath : kKelvarnPath}};
  for (const std::string& chunk : chunks) fake->input.reads.push_back(testing::ReadStep{chunk});
  fake->output.file_type = terminal ? platform::kFileTypeChar : platform::kFileTypeDisk;
  void (*dialogue)() =
      pindrel ? &pindrel::RunExtremesMeanDialogue : &kelvarn::RunSmallestMagnitudesDialogue;
  Ending ending;
  ending.status = testing::RunFrame(StandardModuleTable(), dialogue);
  ending.output = fake->output.Written();
  ending.error = fake->error.Written();
  ending.write_order = fake->write_order;
  return ending;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads one number field at `at`: the text of a value at width 5 with 2 decimals. The fixed form
// is an optional "-", digits, "." and two digits; from 2^120 on the exponent form is a blank or
// "-", one digit, ".", one digit, "E+" and four digits; an infinity is "+Inf" or "-Inf".
// Blanks before it fill the field to 5 columns, no more. A NaN is never written: the invalid
// operation that makes one traps. False when no such field stands there.
bool TakeField(std::string_view line, std::size_t& at, std::string_view& field) {
  const std::size_t start = at;
  std::size_t i = at;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t blanks = i - start;
  const std::string_view rest = line.substr(i);
  std::size_t length = 0;
  bool exponent_form = false;
  if (rest.substr(0, 4) == "+Inf" || rest.substr(0, 4) == "-Inf") {
    length = 4;
  } else {
    std::size_t j = rest.substr(0, 1) == "-" ? 1 : 0;
    const std::size_t digits_start = j;
    while (j < rest.size() && IsDigit(rest[j])) ++j;
    if (j == digits_start || j >= rest.size() || rest[j] != '.') return false;
    const std::size_t integer_digits = j - digits_start;
    ++j;
    if (j + 1 < rest.size() && rest[j + 1] == 'E') {
      // d.dE+dddd
      if (integer_digits != 1 || !IsDigit(rest[j])) return false;
      j += 2;
      // Only a magnitude of 2^120 and more takes this form: its decimal exponent is +0036 or
      // more.
      if (rest.substr(j, 5) < "+0036" || rest[j] != '+') return false;
      ++j;
      for (int k = 0; k < 4; ++k, ++j) {
        if (j >= rest.size() || !IsDigit(rest[j])) return false;
      }
      exponent_form = true;
    } else {
      // Below 2^120: at most 37 integer digits, without a leading zero.
      if (integer_digits > 37 || (integer_digits > 1 && rest[digits_start] == '0')) return false;
      for (int k = 0; k < 2; ++k, ++j) {
        if (j >= rest.size() || !IsDigit(rest[j])) return false;
      }
      if (j < rest.size() && IsDigit(rest[j])) return false;
    }
    length = j;
  }
  if (exponent_form) {
    // The sign's place holds a blank for a value that is not negative.
    if (blanks != (rest[0] == '-' ? 0u : 1u)) return false;
  } else {
    const std::size_t fill = length < 5 ? 5 - length : 0;
    if (blanks != fill) return false;
  }
  at = i + length;
  field = line.substr(start, at - start);
  return true;
}

// Matches `line` against a pattern of literal texts and fields ('#' stands for a field) and
// collects the fields.
bool MatchLine(std::string_view line, std::string_view pattern,
               std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t at = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == '#') {
      std::string_view field;
      if (!TakeField(line, at, field)) return false;
      fields.push_back(field);
      ++p;
      continue;
    }
    const std::size_t next = pattern.find('#', p);
    const std::string_view literal =
        pattern.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p);
    if (line.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    p += literal.size();
  }
  return at == line.size();
}

// Where a run can stand after a line of standard output.
enum class After { kStart, kPrompt, kResult1, kResult2, kResult3, kQuestion };

// Checks that standard output is the dialogue's lines in order and returns where it ended.
After CheckLines(bool pindrel, const std::string& output) {
  After state = After::kStart;
  std::vector<std::string_view> fields;
  std::vector<std::string_view> magnitudes;  // kelvarn's first line's two fields
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    Check(end != std::string::npos, "standard output ends without CR LF", output.substr(start));
    const std::string_view line(output.data() + start, end - start);
    Check(line.find_first_of("\r\n") == std::string_view::npos, "a lone CR or LF in a line",
          std::string(line));
    const std::string text(line);
    const auto expect = [&](std::string_view pattern) {
      Check(MatchLine(line, pattern, fields), "a line out of order or malformed",
            "got \"" + text + "\", expected \"" + std::string(pattern) + "\"");
    };
    switch (state) {
      case After::kStart:
      case After::kQuestion:
        expect("vvedite 10 elementov massiva");
        state = After::kPrompt;
        break;
      case After::kPrompt:
        if (pindrel) {
          expect("max=#");
        } else {
          expect("minimalnye po modulu elementy: #, #");
          magnitudes = fields;
        }
        state = After::kResult1;
        break;
      case After::kResult1:
        if (pindrel) {
          expect("min=#");
          state = After::kResult2;
        } else {
          expect("summa minimalyh po modulu elementov: #+#=#");
          Check(fields[0] == magnitudes[0] && fields[1] == magnitudes[1],
                "the sum's line shows other magnitudes than the line before", text);
          for (std::string_view field : fields) {
            Check(field.find('-') == std::string_view::npos, "a negative magnitude or sum", text);
          }
          state = After::kResult3;
        }
        break;
      case After::kResult2:
        expect("srednee arifmeti4eskoe ravno: #");
        state = After::kResult3;
        break;
      case After::kResult3:
        expect("Exit?(y/n)");
        state = After::kQuestion;
        break;
    }
    if (!pindrel && state == After::kResult1) {
      for (std::string_view field : fields) {
        Check(field.find('-') == std::string_view::npos, "a negative magnitude", text);
      }
    }
    start = end + 2;
  }
  return state;
}

std::string Report(const char* path, std::string_view failure_class, std::string_view message) {
  std::string_view module(path);
  module.remove_prefix(module.rfind('/') + 1);
  return "Exception " + std::string(failure_class) + " in module " + std::string(module) +
         " at ########.\r\n" + std::string(message) + ".\r\n\r\n";
}

// The report with its place's eight upper-case hexadecimal digits in the place of "########".
bool IsReport(const std::string& expected, const std::string& actual) {
  if (expected.size() != actual.size()) return false;
  const std::size_t place = expected.find("########");
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (i >= place && i < place + 8) {
      const char c = actual[i];
      if (!(IsDigit(c) || (c >= 'A' && c <= 'F'))) return false;
    } else if (actual[i] != expected[i]) {
      return false;
    }
  }
  return true;
}

void CheckEnding(bool pindrel, const Ending& ending) {
  const After after = CheckLines(pindrel, ending.output);
  const char* path = pindrel ? kPindrelPath : kKelvarnPath;
  if (ending.status == 0) {
    Check(ending.error.empty(), "a normal end with text on standard error", ending.error);
    Check(after == After::kQuestion, "a normal end before the question", ending.output);
    Check(ending.write_order.find('e') == std::string::npos, "a write to standard error");
    return;
  }
  Check(ending.status == 1, "an ending other than a normal end or a failure report",
        std::to_string(ending.status));
  // The report: two writes to standard error, the last writes of the run.
  Check(ending.write_order.size() >= 2 &&
            ending.write_order.compare(ending.write_order.size() - 2, 2, "ee") == 0 &&
            ending.write_order.find('e') == ending.write_order.size() - 2,
        "standard output written after the report, or the report not in two writes",
        ending.write_order);
  const bool malformed =
      IsReport(Report(path, "EInOutError", "Invalid numeric input"), ending.error);
  const bool overflow =
      IsReport(Report(path, "EOverflow", "Floating point overflow"), ending.error);
  const bool invalid =
      IsReport(Report(path, "EInvalidOp", "Invalid floating point operation"), ending.error);
  Check(malformed || overflow || invalid, "not a report of the failures the dialogue can meet",
        ending.error);
  // Where each can arise: reading a number (after the prompt), kelvarn's sum (after its first
  // line), pindrel's mean (after its minimum).
  const bool reading = after == After::kPrompt && (malformed || overflow);
  const bool sum = !pindrel && after == After::kResult1 && overflow;
  const bool mean = pindrel && after == After::kResult2 && invalid;
  Check(reading || sum || mean, "a failure where none can arise", ending.output + ending.error);
}

}  // namespace
}  // namespace tenreals

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tenreals;
  if (size == 0) return 0;
  const bool pindrel = (data[0] & 1) != 0;
  std::vector<std::string> chunks;
  for (std::size_t at = 1; at < size;) {
    const std::size_t length = std::size_t{data[at]} + 1;
    ++at;
    const std::size_t taken = length < size - at ? length : size - at;
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), taken);
    at += taken;
  }
  const Ending to_file = Run(pindrel, false, chunks);
  CheckEnding(pindrel, to_file);
  const Ending to_terminal = Run(pindrel, true, chunks);
  Check(to_terminal.status == to_file.status && to_terminal.output == to_file.output &&
            to_terminal.error == to_file.error,
        "a terminal's run differs from a file's", to_terminal.output);
  return 0;
}
