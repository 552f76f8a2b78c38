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
  ReadRealLines(ConsoleInput, elements);
}

void PutResultField(double value) {
  if (PutShortReal(ConsoleOutput, value, kFieldWidth, kFieldDecimals)) return;
  // Only a denormal raises a flag when it is loaded.
  Extended loaded;
  if (!LoadDoubleDirect(value, loaded)) loaded = fpu::Evaluate(fpu::LoadDouble(value));
  PutReal(ConsoleOutput, loaded, kFieldWidth, kFieldDecimals);
}

DialogueState ProcessDialogue;

namespace dialogue_internal {

std::uint32_t MakeNewShortField(double value, FloatEnv& trial, char* out) {
  FloatEnv own{trial.control, 0};
  const std::uint32_t length = FormatDoubleShort(value, kFieldWidth, kFieldDecimals, own, out);
  trial.status |= own.status;
  if (length != 0 && length <= kKeptFieldText) {
    // The entry is taken from memory again, not kept in a register across the making.
    MadeField& made = *ProcessDialogue.making;
    made.bits = std::bit_cast<std::uint64_t>(value);
    made.control = trial.control;
    made.raised = own.status;
    made.length = static_cast<std::uint16_t>(length);
    std::memcpy(made.text, out, sizeof made.text);
  }
  return length;
}

namespace {

// The pieces one by one, then the line end.
[[gnu::noinline]] void PutResultLineInSteps(std::span<const LinePiece> pieces) {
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

// The line made, piece by piece from its texts.
[[gnu::noinline]] void PutMadeLineInSteps(std::span<const LinePiece> pieces, const char* line,
                                          const std::uint32_t* ends) {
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

}  // namespace

void PutLineAnotherWay(std::span<const LinePiece> pieces, const MadeLine& line, bool accepted) {
  if (!accepted) {
    PutResultLineInSteps(pieces);
  } else {
    PutMadeLineInSteps(pieces, line.bytes, line.ends);
  }
}

}  // namespace dialogue_internal

namespace {

// TakeChar and then DiscardLine, for an answer line that lies in the input buffer: a character
// other than byte 26, then LF or CR LF. The answer and the stream's position are theirs; false,
// with nothing taken, for any other line.
bool TakeShortAnswerLine(TConsoleStream& stream, int& answer) {
  const std::uint32_t at = stream.position;
  if (stream.mode != StreamMode::kInput || at + 2 > stream.end) return false;
  const unsigned char* const bytes = stream.buffer + at;
  if (bytes[0] == kEndOfInput) return false;
  std::uint32_t taken = 2;
  if (bytes[1] != '\n') {
    if (bytes[1] != '\r' || at + 3 > stream.end || bytes[2] != '\n') return false;
    taken = 3;
  }
  answer = bytes[0];
  stream.position = at + taken;
  return true;
}

}  // namespace

bool AskForAnotherPass() {
  if (!PutPiecesAsLine(ConsoleOutput, kQuestion.data(), kQuestion.size(), kQuestionEnds, 1, 0)) {
    PutText(ConsoleOutput, kQuestion);
    PutLineEnd(ConsoleOutput);
  }
  CheckIo();
  int answer;
  if (!TakeShortAnswerLine(ConsoleInput, answer)) {
    answer = TakeChar(ConsoleInput);
    DiscardLine(ConsoleInput);
  }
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
