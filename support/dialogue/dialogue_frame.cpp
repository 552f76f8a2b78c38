#include "support/dialogue/dialogue_frame.h"

#include <bit>
#include <cstring>

#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/runtime/run_time.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/unit_arithmetic.h"

namespace tenreals {

namespace {
constexpr std::int32_t kFieldWidth = 5;
constexpr std::int32_t kFieldDecimals = 2;

// The prompt and the question as whole lines, for the streams that take them in place.
static_assert(kElementCount == 10);
constexpr std::string_view kPromptLine = "vvedite 10 elementov massiva";
// Its pieces: "vvedite ", the count, " elementov massiva".
constexpr std::uint32_t kPromptEnds[] = {8, 10, 28};
static_assert(kPromptLine.size() == kPromptEnds[2]);
constexpr std::string_view kQuestion = "Exit?(y/n)";
constexpr std::uint32_t kQuestionEnds[] = {static_cast<std::uint32_t>(kQuestion.size())};
}  // namespace

void ReadElements(Elements& elements) {
  if (!PutPiecesAsLine(ConsoleOutput, kPromptLine.data(), kPromptLine.size(), kPromptEnds, 3, 0)) {
    PutText(ConsoleOutput, "vvedite ");
    PutInteger(ConsoleOutput, kElementCount, 0);
    PutText(ConsoleOutput, " elementov massiva");
    PutLineEnd(ConsoleOutput);
  }
  CheckIo();
  for (double& element : elements) {
    element = ReadRealLine(ConsoleInput);
    CheckIo();
  }
}

void PutResultField(double value) {
  if (PutShortReal(ConsoleOutput, value, kFieldWidth, kFieldDecimals)) return;
  // Only a denormal raises a flag when it is loaded.
  Extended loaded;
  if (!LoadDoubleDirect(value, loaded)) loaded = fpu::Evaluate(fpu::LoadDouble(value));
  PutReal(ConsoleOutput, loaded, kFieldWidth, kFieldDecimals);
}

DialogueState ProcessDialogue;

namespace {

// The short text of a field at `out` (kShortFieldCapacity characters), its flags raised on
// `trial`; 0 when the value does not take the short way. A kept text goes in and out whole, all
// kShortFieldCapacity characters, so that the copy is of one size and takes no branch on the
// length: the characters past the text are of no use but stay inside `out`.
std::uint32_t MakeShortField(double value, FloatEnv& trial, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (const MadeField& made : ProcessDialogue.made_fields) {
    if (made.length != 0 && made.bits == bits && made.control == trial.control) {
      std::memcpy(out, made.text, sizeof made.text);
      trial.status |= made.raised;
      return made.length;
    }
  }
  FloatEnv own{trial.control, 0};
  const std::uint32_t length = FormatDoubleShort(value, kFieldWidth, kFieldDecimals, own, out);
  trial.status |= own.status;
  if (length != 0) {
    std::size_t& next = ProcessDialogue.next_made_field;
    MadeField& made = ProcessDialogue.made_fields[next];
    next = (next + 1) % kMadeFieldCount;
    made.bits = bits;
    made.control = trial.control;
    made.raised = own.status;
    made.length = length;
    std::memcpy(made.text, out, sizeof made.text);
  }
  return length;
}

// The pieces one by one, then the line end.
[[gnu::noinline]] void PutResultLineInSteps(std::initializer_list<LinePiece> pieces) {
  for (const LinePiece& piece : pieces) {
    switch (piece.kind) {
      case LinePiece::Kind::kText:
        PutText(ConsoleOutput, piece.text);
        break;
      case LinePiece::Kind::kChar:
        PutChar(ConsoleOutput, piece.text[0]);
        break;
      case LinePiece::Kind::kField:
        PutResultField(piece.field);
        break;
    }
  }
  PutLineEnd(ConsoleOutput);
}

}  // namespace

void PutResultLine(std::initializer_list<LinePiece> pieces) {
  // Mostly every field takes the short way: the line is then made at once, and written in place
  // when it fits in the output buffer, otherwise piece by piece from the texts made. The fields'
  // flags count only then.
  constexpr std::size_t kMostPieces = 8;
  char line[kStreamBufferSize];
  std::uint32_t ends[kMostPieces];
  std::uint32_t char_pieces = 0;
  std::size_t length = 0;
  std::size_t count = 0;
  bool made = pieces.size() <= kMostPieces;
  FloatEnv trial = TrialCopyOfUnit();
  for (const LinePiece& piece : pieces) {
    if (!made) break;
    if (piece.kind == LinePiece::Kind::kField) {
      const std::uint32_t field = length + kShortFieldCapacity <= sizeof line
                                      ? MakeShortField(piece.field, trial, line + length)
                                      : 0;
      made = field != 0;
      length += field;
    } else {
      made = length + piece.text.size() <= sizeof line;
      if (made) std::memcpy(line + length, piece.text.data(), piece.text.size());
      length += piece.text.size();
      if (piece.kind == LinePiece::Kind::kChar) char_pieces |= 1u << count;
    }
    ends[count++] = static_cast<std::uint32_t>(length);
  }
  if (!made || !AcceptTrial(trial)) {
    PutResultLineInSteps(pieces);
  } else {
    if (!PutPiecesAsLine(ConsoleOutput, line, length, ends, count, char_pieces)) {
      std::size_t from = 0;
      std::size_t i = 0;
      for (const LinePiece& piece : pieces) {
        const std::size_t to = ends[i++];
        if (piece.kind == LinePiece::Kind::kChar) {
          PutChar(ConsoleOutput, line[from]);
        } else {
          PutText(ConsoleOutput, std::string_view(line + from, to - from));
        }
        from = to;
      }
      PutLineEnd(ConsoleOutput);
    }
  }
  CheckIo();
}

bool AskForAnotherPass() {
  if (!PutPiecesAsLine(ConsoleOutput, kQuestion.data(), kQuestion.size(), kQuestionEnds, 1, 0)) {
    PutText(ConsoleOutput, kQuestion);
    PutLineEnd(ConsoleOutput);
  }
  CheckIo();
  int answer = TakeChar(ConsoleInput);
  DiscardLine(ConsoleInput);
  CheckIo();
  // Only the letters A to Z are lower-cased; no locale is consulted.
  if (answer >= 'A' && answer <= 'Z') answer += 'a' - 'A';
  return answer == 'n';
}

void RunStatisticsDialogue(void (*report)(const Elements& elements)) {
  Elements elements = {};
  do {
    ReadElements(elements);
    report(elements);
  } while (AskForAnotherPass());
}

}  // namespace tenreals
