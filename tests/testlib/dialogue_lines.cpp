/*
 * Checks captured dialogue output against the expected line patterns and tells how far a run got.
 * WalkDialogue cuts the output at CR LF, steps a DialoguePlace from line to line and hands each
 * line to MatchLine, which compares the literal text and leaves each '#' to TakeField. The
 * collected fields are views into the caller's output, so that text must outlive them. PlaceAfter
 * and FailureAfter then turn the walked lines into the failure class that could end the run next.
 */
#include "tests/testlib/dialogue_lines.h"

#include <algorithm>

namespace tenreals::testing {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::span<const ResultLine> ResultLines(bool pindrel) {
  if (pindrel) return kPindrelResults;
  return kKelvarnResults;
}

std::size_t FieldCount(std::string_view pattern) {
  return static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '#'));
}

bool TakeField(std::string_view line, std::size_t& at, std::string_view& field) {
  const std::size_t start = at;
  std::size_t i = at;
  while (i < line.size() && line[i] == ' ') ++i;
  // Counted here but judged at the end, since the blanks allowed depend on the form and length of
  // the number after them.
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
    // In "1.3E+0036" j is now 2 and rest[3] is 'E'; in "0.50" rest[3] is a digit, which leads to
    // the fixed form.
    if (j + 1 < rest.size() && rest[j + 1] == 'E') {
      // d.dE+dddd
      if (integer_digits != 1 || !IsDigit(rest[j])) return false;
      // Comparing the exponent as text works because its width is fixed. The sign needs its own
      // test: '-' sorts after '+', so "-0001" would pass the comparison.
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
      // A third decimal is refused here, so "0.505" is not read as "0.50" with text left over.
      if (j < rest.size() && IsDigit(rest[j])) return false;
    }
    length = j;
  }
  if (exponent_form) {
    // The sign's place holds a blank for a value that is not negative.
    if (blanks != (rest[0] == '-' ? 0u : 1u)) return false;
  } else {
    // "0.50" and "+Inf" have 4 characters and need one blank; "12.50" and "-0.50" fill the 5
    // columns and need none.
    const std::size_t fill = length < 5 ? 5 - length : 0;
    if (blanks != fill) return false;
  }
  // Both outputs change only here, so a false return leaves them as they were.
  at = i + length;
  field = line.substr(start, at - start);
  return true;
}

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
  // The line must end with the pattern: "max= 0.50" matches "max=#" with `at` at 9, and one more
  // character would fail.
  return at == line.size();
}

std::string WalkDialogue(bool pindrel, std::string_view output, std::vector<WalkedLine>& lines) {
  const std::span<const ResultLine> results = ResultLines(pindrel);
  DialoguePlace place;
  lines.clear();
  std::vector<std::string_view> line_fields;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    if (end == std::string_view::npos) {
      return "standard output ends without CR LF: \"" + std::string(output.substr(start)) + "\"";
    }
    const std::string_view line = output.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      return "a lone CR or LF in the line \"" + std::string(line) + "\"";
    }
    // The place moves on only after its line has matched. A question leads back to a prompt, so
    // any number of rounds is accepted, and output may stop after any complete line.
    DialoguePlace next;
    std::string_view pattern;
    switch (place.kind) {
      case DialoguePlace::kStart:
      case DialoguePlace::kQuestion:
        next.kind = DialoguePlace::kPrompt;
        pattern = kPromptLine;
        break;
      case DialoguePlace::kPrompt:
        next = results.empty() ? DialoguePlace{DialoguePlace::kQuestion, 0}
                               : DialoguePlace{DialoguePlace::kResult, 0};
        break;
      case DialoguePlace::kResult:
        next = place.result + 1 < results.size()
                   ? DialoguePlace{DialoguePlace::kResult, place.result + 1}
                   : DialoguePlace{DialoguePlace::kQuestion, 0};
        break;
    }
    if (next.kind == DialoguePlace::kResult) {
      pattern = results[next.result].pattern;
    } else if (next.kind == DialoguePlace::kQuestion) {
      pattern = kQuestionLine;
    }
    if (!MatchLine(line, pattern, line_fields)) {
      return "got \"" + std::string(line) + "\", expected \"" + std::string(pattern) + "\"";
    }
    lines.push_back(WalkedLine{next, line_fields});
    place = next;
    start = end + 2;
  }
  return "";
}

DialoguePlace PlaceAfter(const std::vector<WalkedLine>& lines) {
  return lines.empty() ? DialoguePlace{} : lines.back().place;
}

std::string_view FailureAfter(bool pindrel, const DialoguePlace& place) {
  const std::span<const ResultLine> results = ResultLines(pindrel);
  std::size_t next;
  if (place.kind == DialoguePlace::kPrompt) {
    next = 0;
  } else if (place.kind == DialoguePlace::kResult) {
    next = place.result + 1;
  } else {
    return "";
  }
  // After the last result line `next` equals the table's size, and the answer is empty.
  return next < results.size() ? results[next].failure_before : std::string_view();
}

}  // namespace tenreals::testing
