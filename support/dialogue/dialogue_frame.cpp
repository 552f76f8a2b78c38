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

namespace tenreals {

namespace {
constexpr std::int32_t kFieldWidth = 5;
constexpr std::int32_t kFieldDecimals = 2;

// Loads a double; only a denormal can raise a flag.
[[gnu::always_inline]] inline Extended LoadDouble(double value) {
  Extended loaded;
  if (LoadDoubleDirect(value, loaded)) return loaded;
  return OnTrialCopy([&](FloatEnv& env) { return ExtendedFromDouble(value, env); },
                     [&] { return FpuLoadDouble(value); });
}

// The prompt and the question as whole lines, for the streams that take them in place.
static_assert(kElementCount == 10);
constexpr std::string_view kPromptLine = "vvedite 10 elementov massiva";
constexpr std::string_view kQuestion = "Exit?(y/n)";
}  // namespace

void ReadElements(Elements& elements) {
  if (!PutLineInPlace(ConsoleOutput, kPromptLine.data(), kPromptLine.size())) {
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
  PutReal(ConsoleOutput, LoadDouble(value), kFieldWidth, kFieldDecimals);
}

namespace {

// A result field's short text, and the flags its making raises, follow from the value and the
// control word alone. A pass shows some values in more than one of its lines (the smallest
// magnitudes, then their sum with them): the fields made last are kept, and a value met again
// under the same control word is copied from there.
struct MadeField {
  std::uint64_t bits = 0;
  std::uint16_t control = 0;
  std::uint16_t raised = 0;
  std::uint32_t length = 0;  // 0 while the entry holds nothing
  char text[kShortFieldCapacity];
};
constexpr std::size_t kMadeFieldCount = 4;
MadeField MadeFields[kMadeFieldCount];
std::size_t NextMadeField = 0;

// The short text of a field at `out` (kShortFieldCapacity characters), its flags raised on
// `trial`; 0 when the value does not take the short way.
std::uint32_t MakeShortField(double value, FloatEnv& trial, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (const MadeField& made : MadeFields) {
    if (made.length != 0 && made.bits == bits && made.control == trial.control) {
      std::memcpy(out, made.text, made.length);
      trial.status |= made.raised;
      return made.length;
    }
  }
  FloatEnv own{trial.control, 0};
  const std::uint32_t length = FormatDoubleShort(value, kFieldWidth, kFieldDecimals, own, out);
  trial.status |= own.status;
  if (length != 0) {
    MadeField& made = MadeFields[NextMadeField];
    NextMadeField = (NextMadeField + 1) % kMadeFieldCount;
    made.bits = bits;
    made.control = trial.control;
    made.raised = own.status;
    made.length = length;
    std::memcpy(made.text, out, length);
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
  std::size_t ends[kMostPieces];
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
    }
    ends[count++] = length;
  }
  if (!made || !AcceptTrial(trial)) {
    PutResultLineInSteps(pieces);
  } else {
    if (!PutLineInPlace(ConsoleOutput, line, length)) {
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
  if (!PutLineInPlace(ConsoleOutput, kQuestion.data(), kQuestion.size())) {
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
