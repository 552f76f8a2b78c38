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
// magnitudes, then their sum with them): the fields made last are kept, and a value met again
// under the same control word is copied from there.
struct MadeField {
  // The value's bits; while the entry holds nothing, those of a NaN, which is never made.
  std::uint64_t bits = ~std::uint64_t{0};
  // The control word with bit 16 set, so that a value and its control word are looked for in one
  // comparison; 0 while the entry holds nothing.
  std::uint32_t key = 0;
  std::uint16_t raised = 0;
  std::uint32_t length = 0;  // 0 while the entry holds nothing
  char text[kShortFieldCapacity] = {};
};
// The key of an entry made under `control`.
constexpr std::uint32_t MadeFieldKey(std::uint16_t control) {
  return control | 0x10000u;
}
inline constexpr std::size_t kMadeFieldCount = 4;

// The longest result line made at once, and its most pieces.
inline constexpr std::size_t kMadeLineCapacity = 128;
inline constexpr std::size_t kMostMadePieces = 8;

// The dialogue frame's process-wide state: the fields made last, in turn, and the result line
// being made (in static storage, so that a dialogue's statements take little stack).
struct DialogueState {
  char line[kMadeLineCapacity] = {};
  // Each piece's end in `line`.
  std::uint32_t line_ends[kMostMadePieces] = {};
  // One entry more, which stays empty: the one a lookup that finds no value looks at.
  MadeField made_fields[kMadeFieldCount + 1] = {};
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
namespace dialogue_internal {

// A field not kept: made at `out` (kShortFieldCapacity characters) with its flags raised on
// `trial`, and kept; 0 when the value does not take the short way.
std::uint32_t MakeNewShortField(double value, FloatEnv& trial, char* out);

// The short text of a field at `out` (kShortFieldCapacity characters), its flags raised on
// `trial`; 0 when the value does not take the short way. A kept text goes in and out whole, all
// kShortFieldCapacity characters, so that the copy is of one size and takes no branch on the
// length: the characters past the text are of no use but stay inside `out`. The entries' values
// are looked at all together, with one branch on whether the first that holds the value was
// made under this control word (an entry holding the value under another one makes the field
// again). An entry is only ever filled with a field made: an empty one (key 0) matches no
// control word.
TENREALS_AT_THE_CALL std::uint32_t MakeShortField(double value, FloatEnv& trial, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const MadeField* const made_fields = ProcessDialogue.made_fields;
  // The first entry with the value, or the empty one past them (a selection per entry, from the
  // last to the first); its key must be this control word's.
  const MadeField* found = &made_fields[kMadeFieldCount];
  for (std::size_t i = kMadeFieldCount; i-- > 0;) {
    found = made_fields[i].bits == bits ? &made_fields[i] : found;
  }
  const MadeField& made = *found;
  if (made.key != MadeFieldKey(trial.control)) return MakeNewShortField(value, trial, out);
  __builtin_memcpy(out, made.text, sizeof made.text);
  trial.status |= made.raised;
  return made.length;
}

// The line made so far: its bytes, each piece's end, which pieces are characters, whether every
// piece was made, and the fields' flags.
struct MadeLine {
  char* const bytes = ProcessDialogue.line;
  std::uint32_t* const ends = ProcessDialogue.line_ends;
  std::uint32_t char_pieces = 0;
  std::size_t length = 0;
  bool made = true;
  FloatEnv trial = TrialCopyOfUnit();
};

// Adds the piece `index` to the line.
TENREALS_AT_THE_CALL void MakePiece(MadeLine& line, const LinePiece& piece, std::size_t index) {
  if (piece.kind == LinePiece::Kind::kField) {
    const std::uint32_t field =
        line.length + kShortFieldCapacity <= kMadeLineCapacity
            ? MakeShortField(piece.field, line.trial, line.bytes + line.length)
            : 0;
    line.made = line.made && field != 0;
    line.length += field;
  } else {
    const std::size_t size = piece.text.size();
    const bool fits = line.length + size <= kMadeLineCapacity;
    if (fits) __builtin_memcpy(line.bytes + line.length, piece.text.data(), size);
    line.made = line.made && fits;
    line.length += size;
    if (piece.kind == LinePiece::Kind::kChar) line.char_pieces |= 1u << index;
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
TENREALS_AT_THE_CALL void PutMadeLine(std::size_t piece_count, const MadeLine& line,
                                      AnotherWay another_way) {
  // The fields' flags count only when every field was made.
  const bool accepted = line.made && AcceptTrial(line.trial);
  if (!accepted || !PutPiecesAsLine(ConsoleOutput, line.bytes, line.length, line.ends, piece_count,
                                    line.char_pieces)) [[unlikely]] {
    another_way(accepted);
  }
  CheckIo();
}

// The pieces of a line of a size known at the call, passed whole: made only on the way that
// needs them, from the values the line was made of.
template <std::size_t N>
struct LinePieces {
  LinePiece pieces[N];
};
template <std::size_t N>
[[gnu::noinline]] void PutLineAnotherWay(LinePieces<N> pieces, const MadeLine& line,
                                         bool accepted) {
  PutLineAnotherWay(std::span<const LinePiece>(pieces.pieces), line, accepted);
}

}  // namespace dialogue_internal

// Writes a result line, one statement: its pieces in turn (PutText, PutChar, PutResultField),
// the line end, the check.
//
// Mostly every field takes the short way: the line is then made at once and written in place.
// The pieces are written at the call, a list of a size known there: the function is inlined
// with a step for each piece, so that each piece's kind and each text's size are known there
// and a text is copied in fixed-size moves.
template <std::size_t N>
TENREALS_AT_THE_CALL void PutResultLine(const LinePiece (&pieces)[N]) {
  using namespace dialogue_internal;
  MadeLine line;
  if constexpr (N > kMostMadePieces) {
    line.made = false;
    PutMadeLine(N, line, [&](bool accepted) { PutLineAnotherWay(pieces, line, accepted); });
  } else {
    [&]<std::size_t... I>(std::index_sequence<I...>) TENREALS_LAMBDA_AT_THE_CALL {
      // The pieces copied first, before any call: what the call site wrote stays known.
      const LinePiece copies[N] = {pieces[I]...};
      // The pieces after one not made are left alone.
      ((line.made ? MakePiece(line, copies[I], I) : void()), ...);
      PutMadeLine(N, line, [&](bool accepted) {
        PutLineAnotherWay(LinePieces<N>{{copies[I]...}}, line, accepted);
      });
    }
    (std::make_index_sequence<N>());
  }
}
// The same for pieces given at run time, any number of them.
void PutResultLine(std::span<const LinePiece> pieces);

// Writes the question "Exit?(y/n)", then reads the answer line, one statement: its first
// character (or the end of input) and the rest of the line. True when another pass is asked for,
// that is when the first character is "n" or "N".
bool AskForAnotherPass();

// Runs passes until the answer declines another one. Each pass reads the elements, lets
// `report` write the statistic's lines, and asks the question.
void RunStatisticsDialogue(void (*report)(const Elements& elements));

}  // namespace tenreals
