// What the two statistics dialogues share: the prompt, the reading of the ten numbers, the
// result fields, the question and the answer test, and the loop of passes around them.
//
// Every console statement ends with CheckIo, so a pending I/O error ends the run at the
// statement that met it. Each number is stored as a double through the floating-point unit: a
// finite value beyond the double range traps there, before the rest of its line is read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/text/real_text.h"
#include "support/x87/float_unit.h"

// The result line's steps are inlined at each call where the build optimizes. An unoptimized
// build keeps each a call of its own: inlined there, every step would keep its own frame
// space, and a statement would need several KiB of stack.
#if defined(__OPTIMIZE__)
#define TENREALS_AT_THE_CALL [[gnu::always_inline]] inline
#define TENREALS_LAMBDA_AT_THE_CALL __attribute__((always_inline))
#else
#define TENREALS_AT_THE_CALL inline
#define TENREALS_LAMBDA_AT_THE_CALL
#endif

namespace tenreals {

// The number of elements read in each pass; the prompt shows it too.
inline constexpr int kElementCount = 10;

using Elements = double[kElementCount];

// Writes the prompt line "vvedite 10 elementov massiva", then reads the ten elements, one
// statement each: the number, the rest of its line, the check.
void ReadElements(Elements& elements);

// A result field's short text, and the flags its making raises, follow from the value and the
// control word alone. A pass shows some values in more than one of its lines (kelvarn's smallest
// magnitudes, then their sum with them), and many passes show the same values: the fields made
// last are kept, those of at most kKeptFieldText characters, each in its value's entry (a value
// made later in the same entry takes its place), and a value met again under the same control
// word is copied from there.
inline constexpr std::size_t kKeptFieldText = 16;
struct MadeField {
  // The value's bits; while the entry holds nothing, those of a NaN, which is never made.
  std::uint64_t bits = ~std::uint64_t{0};
  std::uint16_t control = 0;  // the control word the field was made under
  std::uint16_t raised = 0;
  std::uint16_t length = 0;  // 0 while the entry holds nothing
  char text[kKeptFieldText] = {};
};
inline constexpr std::size_t kMadeFieldCount = 32;
// The entry a value is kept in: the top bits of its bits times a large odd number, so that
// values of one pass seldom share an entry.
constexpr std::size_t MadeFieldSlot(std::uint64_t bits) {
  static_assert(kMadeFieldCount == 32);
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 59);
}

// A result line's limits, checked where the line is written (PutResultLine): its most pieces,
// and the most bytes its texts, characters and fields can take (each field its longest short
// text). A line beyond them does not build.
inline constexpr std::size_t kMostMadePieces = 8;
inline constexpr std::size_t kMadeLineCapacity = 256;

// The dialogue frame's process-wide state: the fields made last, each in its value's entry, and
// the result line being made (in static storage, so that a dialogue's statements take little
// stack).
struct DialogueState {
  char line[kMadeLineCapacity] = {};
  // Each piece's end in `line`.
  std::uint32_t line_ends[kMostMadePieces] = {};
  MadeField made_fields[kMadeFieldCount] = {};
  // The entry of the field being made (MakeNewShortField).
  MadeField* making = nullptr;
};
extern DialogueState ProcessDialogue;

// Writes a number in a field of 5 columns with 2 decimals.
void PutResultField(double value);

// The pieces of a result line, each of a kind and a size known where the line is written: a
// text (a string literal), one character, or a number in a result field.
namespace line_pieces {
template <std::size_t N>
struct Text {
  const char* chars;
};
struct Char {
  char character;
};
struct Field {
  double value;
};
}  // namespace line_pieces
template <std::size_t N>
constexpr line_pieces::Text<N - 1> LineText(const char (&text)[N]) {
  return {text};
}
constexpr line_pieces::Char LineChar(char character) {
  return {character};
}
constexpr line_pieces::Field LineField(double value) {
  return {value};
}

namespace dialogue_internal {

// A field not kept: made at `out` (kShortFieldCapacity characters) with its flags raised on
// `trial`, and kept in ProcessDialogue.making, its value's entry, when its text is short enough;
// 0 when the value does not take the short way.
std::uint32_t MakeNewShortField(double value, FloatEnv& trial, char* out);

// The short text of a field at `out` (kShortFieldCapacity characters), its flags raised on
// `trial`; 0 when the value does not take the short way. A kept text goes out whole, all
// kKeptFieldText characters, so that the copy is of one size and takes no branch on the length:
// the characters past the text are of no use but stay inside `out`. The value's entry is looked
// at with one branch on whether it holds the value made under this control word (an entry
// holding another value, or this one under another control word, makes the field again). An
// entry is only ever filled with a field made; an empty one found gives length 0, the short
// way's decline, so that its field goes the general way as that NaN's would anyway.
TENREALS_AT_THE_CALL std::uint32_t MakeShortField(double value, FloatEnv& trial, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  MadeField& made = ProcessDialogue.made_fields[MadeFieldSlot(bits)];
  if (((made.bits ^ bits) | (made.control ^ trial.control)) != 0) {
    ProcessDialogue.making = &made;
    return MakeNewShortField(value, trial, out);
  }
  __builtin_memcpy(out, made.text, kKeptFieldText);
  trial.status |= made.raised;
  return made.length;
}

// A piece as the line's other ways take it, at run time.
struct LinePiece {
  enum class Kind : std::uint8_t { kText, kChar, kField };
  Kind kind;
  std::string_view text;
  double field = 0;
};
template <std::size_t N>
constexpr LinePiece ToLinePiece(const line_pieces::Text<N>& piece) {
  return LinePiece{LinePiece::Kind::kText, std::string_view(piece.chars, N)};
}
constexpr LinePiece ToLinePiece(const line_pieces::Char& piece) {
  return LinePiece{LinePiece::Kind::kChar, std::string_view(&piece.character, 1)};
}
constexpr LinePiece ToLinePiece(const line_pieces::Field& piece) {
  return LinePiece{LinePiece::Kind::kField, {}, piece.value};
}

// The most bytes a piece takes in the line made, and whether it is a character.
template <std::size_t N>
constexpr std::size_t MostBytes(const line_pieces::Text<N>*) {
  return N;
}
constexpr std::size_t MostBytes(const line_pieces::Char*) {
  return 1;
}
constexpr std::size_t MostBytes(const line_pieces::Field*) {
  return kShortFieldCapacity;
}
template <class Piece>
inline constexpr bool kIsChar = std::is_same_v<Piece, line_pieces::Char>;

// The line made so far: its bytes, each piece's end, whether every field was made, and the
// fields' flags.
struct MadeLine {
  char* const bytes = ProcessDialogue.line;
  std::uint32_t* const ends = ProcessDialogue.line_ends;
  std::size_t length = 0;
  bool made = true;
  FloatEnv trial = TrialCopyOfUnit();
};

// Adds a piece to the line, the piece `index`: a text or a character is copied (in moves of its
// size), a field made the short way; the fields after one not made are left alone.
template <std::size_t N>
TENREALS_AT_THE_CALL void MakePiece(MadeLine& line, const line_pieces::Text<N>& piece,
                                    std::size_t index) {
  __builtin_memcpy(line.bytes + line.length, piece.chars, N);
  line.length += N;
  line.ends[index] = static_cast<std::uint32_t>(line.length);
}
TENREALS_AT_THE_CALL void MakePiece(MadeLine& line, const line_pieces::Char& piece,
                                    std::size_t index) {
  line.bytes[line.length++] = piece.character;
  line.ends[index] = static_cast<std::uint32_t>(line.length);
}
TENREALS_AT_THE_CALL void MakePiece(MadeLine& line, const line_pieces::Field& piece,
                                    std::size_t index) {
  if (line.made) {
    const std::uint32_t field = MakeShortField(piece.value, line.trial, line.bytes + line.length);
    line.made = field != 0;
    line.length += field;
  }
  line.ends[index] = static_cast<std::uint32_t>(line.length);
}

// The line's other ways, out of line: when the line made was not written in place (`accepted`
// when every piece was made and the trial was accepted, which the line then passed), the line
// from its texts piece by piece; otherwise the pieces the general way.
void PutLineAnotherWay(std::span<const LinePiece> pieces, const MadeLine& line, bool accepted);

// The end of a result line: when every piece was made and the trial is accepted, the line made
// is written in place, or from its texts piece by piece; otherwise the pieces go the general
// way (`another_way(accepted)`, which calls PutLineAnotherWay). Then the check.
template <class AnotherWay>
TENREALS_AT_THE_CALL void PutMadeLine(std::size_t piece_count, std::uint32_t char_pieces,
                                      const MadeLine& line, AnotherWay another_way) {
  // The fields' flags count only when every field was made.
  const bool accepted = line.made && AcceptTrial(line.trial);
  if (!accepted || !PutPiecesAsLine(ConsoleOutput, line.bytes, line.length, line.ends, piece_count,
                                    char_pieces)) [[unlikely]] {
    another_way(accepted);
  }
  CheckIo();
}

// The pieces of a line of a size known at the call, passed whole: made only on the way that
// needs them, from the values the line was made of.
template <std::size_t N>
struct LinePieces {
  // (One entry at least, which a line of no pieces leaves unused.)
  LinePiece pieces[N == 0 ? 1 : N];
};
template <std::size_t N>
[[gnu::noinline]] void PutLineAnotherWay(LinePieces<N> pieces, const MadeLine& line,
                                         bool accepted) {
  PutLineAnotherWay(std::span<const LinePiece>(pieces.pieces, N), line, accepted);
}

}  // namespace dialogue_internal

// Writes a result line, one statement: its pieces in turn (PutText, PutChar, PutResultField),
// the line end, the check. The one route of a result line:
//
//   PutResultLine(LineText("max="), LineField(largest));
//
// Mostly every field takes the short way: the line is then made at once and written in place.
// Each piece's kind and each text's size are known at the call, where the line is made with a
// step for each piece (a text copied in moves of its size). The line's limits are checked
// there: at most kMostMadePieces pieces, and at most kMadeLineCapacity bytes with every field at
// its longest short text.
template <class... Pieces>
TENREALS_AT_THE_CALL void PutResultLine(Pieces... pieces) {
  using namespace dialogue_internal;
  constexpr std::size_t kPieces = sizeof...(Pieces);
  static_assert(kPieces <= kMostMadePieces, "a result line has at most kMostMadePieces pieces");
  static_assert(
      (std::size_t{0} + ... + MostBytes(static_cast<const Pieces*>(nullptr))) <= kMadeLineCapacity,
      "a result line, its fields at their longest, fits in kMadeLineCapacity bytes");
  MadeLine line;
  [&]<std::size_t... I>(std::index_sequence<I...>) TENREALS_LAMBDA_AT_THE_CALL {
    constexpr std::uint32_t kCharPieces = (0u | ... | (std::uint32_t{kIsChar<Pieces>} << I));
    (MakePiece(line, pieces, I), ...);
    PutMadeLine(kPieces, kCharPieces, line, [&](bool accepted) {
      PutLineAnotherWay(LinePieces<kPieces>{{ToLinePiece(pieces)...}}, line, accepted);
    });
  }
  (std::index_sequence_for<Pieces...>());
}

// Writes the question "Exit?(y/n)", then reads the answer line, one statement: its first
// character (or the end of input) and the rest of the line. True when another pass is asked for,
// that is when the first character is "n" or "N".
bool AskForAnotherPass();

// Runs passes until the answer declines another one. Each pass reads the elements, lets
// `report` write the statistic's lines, and asks the question.
void RunStatisticsDialogue(void (*report)(const Elements& elements));

}  // namespace tenreals
