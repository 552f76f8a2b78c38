// What the two statistics dialogues share: the prompt, the reading of the ten numbers, the
// result fields, the question and the answer test, and the loop of passes around them.
//
// Every console statement ends with CheckIo, so a pending I/O error ends the run at the
// statement that met it. Each number is stored as a double through the floating-point unit: a
// finite value beyond the double range traps there, before the rest of its line is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "support/text/real_text.h"

namespace tenreals {

// The number of elements read in each pass; the prompt shows it too.
inline constexpr int kElementCount = 10;

using Elements = double[kElementCount];

// Writes the prompt line "vvedite 10 elementov massiva", then reads the ten elements, one
// statement each: the number, the rest of its line, the check.
void ReadElements(Elements& elements);

// A result field's short text, and the flags its making raises, follow from the value and the
// control word alone. A pass shows some values in more than one of its lines (kelvarn's smallest
// magnitudes, then their sum with them): the fields made last are kept, and a value met again
// under the same control word is copied from there.
struct MadeField {
  std::uint64_t bits = 0;
  std::uint16_t control = 0;
  std::uint16_t raised = 0;
  std::uint32_t length = 0;  // 0 while the entry holds nothing
  char text[kShortFieldCapacity] = {};
};
inline constexpr std::size_t kMadeFieldCount = 4;

// The dialogue frame's process-wide state: the fields made last, in turn.
struct DialogueState {
  MadeField made_fields[kMadeFieldCount] = {};
  // The entry the next field made goes to.
  std::size_t next_made_field = 0;
};
extern DialogueState ProcessDialogue;

// Writes a number in a field of 5 columns with 2 decimals.
void PutResultField(double value);

// A piece of a result line: a text, one character, or a number in a result field.
struct LinePiece {
  enum class Kind : std::uint8_t { kText, kChar, kField };
  Kind kind;
  std::string_view text;
  double field = 0;
};
constexpr LinePiece LineText(std::string_view text) {
  return LinePiece{LinePiece::Kind::kText, text};
}
constexpr LinePiece LineChar(const char& character) {
  return LinePiece{LinePiece::Kind::kChar, std::string_view(&character, 1)};
}
constexpr LinePiece LineField(double value) {
  return LinePiece{LinePiece::Kind::kField, {}, value};
}
// Writes a result line, one statement: its pieces in turn (PutText, PutChar, PutResultField),
// the line end, the check.
void PutResultLine(std::initializer_list<LinePiece> pieces);

// Writes the question "Exit?(y/n)", then reads the answer line, one statement: its first
// character (or the end of input) and the rest of the line. True when another pass is asked for,
// that is when the first character is "n" or "N".
bool AskForAnotherPass();

// Runs passes until the answer declines another one. Each pass reads the elements, lets
// `report` write the statistic's lines, and asks the question.
void RunStatisticsDialogue(void (*report)(const Elements& elements));

}  // namespace tenreals
