// The dialogues' lines as the tests, the fuzz target and the fault sweep's model expect them,
// written once: the prompt, each program's result lines in order and the question. A result line
// is a pattern: literal text, with '#' where a number stands in its field of 5 columns and 2
// decimals. The golden transcripts in tests/fixtures are checked against this table
// (dialogue_transcripts_test.cpp: every case's standard output is made of these lines, in this
// order), so a line the programs write differently, or a new one, fails there until it is
// written here; everything that takes its lines from here then follows.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tenreals::testing {

inline constexpr std::string_view kPromptLine = "vvedite 10 elementov massiva";
inline constexpr std::string_view kQuestionLine = "Exit?(y/n)";

struct ResultLine {
  std::string_view pattern;
  // The failure class of the one failure that can end the run just before this line is written
  // (its value's arithmetic traps), or empty.
  std::string_view failure_before;
};

// kelvarn: the two smallest magnitudes, then their sum, which may overflow.
inline constexpr ResultLine kKelvarnMagnitudes = {"minimalnye po modulu elementy: #, #", ""};
inline constexpr ResultLine kKelvarnSum = {"summa minimalyh po modulu elementov: #+#=#",
                                           "EOverflow"};
inline constexpr ResultLine kKelvarnResults[] = {kKelvarnMagnitudes, kKelvarnSum};

// pindrel: the largest and the smallest number, then their mean, invalid for +Inf and -Inf.
inline constexpr ResultLine kPindrelMaximum = {"max=#", ""};
inline constexpr ResultLine kPindrelMinimum = {"min=#", ""};
inline constexpr ResultLine kPindrelMean = {"srednee arifmeti4eskoe ravno: #", "EInvalidOp"};
inline constexpr ResultLine kPindrelResults[] = {kPindrelMaximum, kPindrelMinimum, kPindrelMean};

// The program's result lines, in the order it writes them.
std::span<const ResultLine> ResultLines(bool pindrel);

// The number of fields ('#') of a pattern.
std::size_t FieldCount(std::string_view pattern);

// Reads one number field at `at`: the text of a value at width 5 with 2 decimals. The fixed form
// is an optional "-", digits, "." and two digits; from 2^120 on the exponent form is a blank or
// "-", one digit, ".", one digit, "E+" and four digits; an infinity is "+Inf" or "-Inf".
// Blanks before it fill the field to 5 columns, no more. A NaN is never written: the invalid
// operation that makes one traps. False when no such field stands there; otherwise `at` moves
// past it and `field` holds it, its blanks included.
bool TakeField(std::string_view line, std::size_t& at, std::string_view& field);

// Matches `line` against `pattern` and collects its fields.
bool MatchLine(std::string_view line, std::string_view pattern,
               std::vector<std::string_view>& fields);

// Where a run stands after a line of the dialogue: before the first line, after the prompt,
// after result line `result` (0 the first), or after the question.
struct DialoguePlace {
  enum Kind { kStart, kPrompt, kResult, kQuestion } kind = kStart;
  std::size_t result = 0;
};

// A line of standard output where it stands in the dialogue, with its fields.
struct WalkedLine {
  DialoguePlace place;
  std::vector<std::string_view> fields;
};

// Walks a standard output made of the dialogue's lines, each ended by CR LF, into `lines`.
// Returns an empty text when every line is the one expected where it stands; otherwise what is
// wrong first (with `lines` the lines before it).
std::string WalkDialogue(bool pindrel, std::string_view output, std::vector<WalkedLine>& lines);

// Where a run stands after the lines walked.
DialoguePlace PlaceAfter(const std::vector<WalkedLine>& lines);

// The failure class that can end the run after `place`, besides a number being read (after the
// prompt): the one of the next result line, or empty.
std::string_view FailureAfter(bool pindrel, const DialoguePlace& place);

}  // namespace tenreals::testing
