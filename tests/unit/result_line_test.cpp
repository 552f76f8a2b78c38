// A dialogue's result line written in place against the pieces it stands for: the bytes, the
// stream's state and the traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/dialogue/dialogue_frame.h"
#include "support/platform/platform.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/startup/program_frame.h"
#include "support/text/power_of_ten.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/extended_print.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/real_text_cases.h"

namespace tenreals {
namespace {

using namespace real_text_cases;
using testing::ReadStep;
using testing::RunFrame;
using testing::ScopedFakePlatform;

using ResultLineTest = testing::DefaultFloatUnitTest;

// --- a result line written ---

// A piece as the steps write it.
struct ModelPiece {
  enum class Kind : std::uint8_t { kText, kChar, kField };
  Kind kind;
  std::string text;
  double field = 0;
};
template <std::size_t N>
ModelPiece Model(const line_pieces::Text<N>& piece) {
  return {ModelPiece::Kind::kText, std::string(piece.chars, N)};
}
ModelPiece Model(const line_pieces::Char& piece) {
  return {ModelPiece::Kind::kChar, std::string(1, piece.character)};
}
ModelPiece Model(const line_pieces::Field& piece) {
  return {ModelPiece::Kind::kField, {}, piece.value};
}

// A line as its pieces for the steps, and the call that writes it at once.
struct LineCase {
  const char* name;
  std::vector<ModelPiece> pieces;
  std::function<void()> at_once;
};
template <class... Pieces>
LineCase Line(const char* name, Pieces... pieces) {
  return {name, {Model(pieces)...}, [pieces...] { PutResultLine(pieces...); }};
}

// The line piece by piece: PutText, PutChar, the field as PutReal writes the double widened to
// extended, then the line end.
void PutLineStepByStep(const std::vector<ModelPiece>& pieces) {
  for (const ModelPiece& piece : pieces) {
    switch (piece.kind) {
      case ModelPiece::Kind::kText:
        PutText(ConsoleOutput, piece.text);
        break;
      case ModelPiece::Kind::kChar:
        PutChar(ConsoleOutput, piece.text[0]);
        break;
      case ModelPiece::Kind::kField: {
        FloatEnv& unit = FloatUnit();
        FloatEnv load{unit.control, unit.status};
        const Extended value = ExtendedFromDouble(piece.field, load);
        unit.status = load.status;
        PutReal(ConsoleOutput, value, 5, 2);
        break;
      }
    }
  }
  PutLineEnd(ConsoleOutput);
}

// A text of N times `c`, as a piece.
template <std::size_t N, char C>
constexpr auto kRepeated = [] {
  std::array<char, N> chars{};
  chars.fill(C);
  return chars;
}();
template <std::size_t N, char C>
constexpr line_pieces::Text<N> Repeated() {
  return {kRepeated<N, C>.data()};
}

std::vector<LineCase> LineCases() {
  const double inf = std::numeric_limits<double>::infinity();
  return {
      Line("max", LineText("max="), LineField(3.25)),
      Line("min", LineText("min="), LineField(-0.005)),
      Line("mean", LineText("srednee arifmeti4eskoe ravno: "), LineField(123456.789)),
      Line("two fields", LineText("minimalnye po modulu elementy: "), LineField(0.125),
           LineText(", "), LineField(-0.0)),
      Line("sum", LineText("summa minimalyh po modulu elementov: "), LineField(9.999),
           LineChar('+'), LineField(99.995), LineChar('='), LineField(109.994)),
      Line("exponent form", LineText("max="), LineField(1e300)),
      Line("infinity", LineText("min="), LineField(-inf)),
      Line("nan", LineField(std::numeric_limits<double>::quiet_NaN())),
      Line("twenty digits", LineText("max="), LineField(1e20), LineChar(' '), LineField(1)),
      Line("subnormal", LineText("min="), LineField(4.9e-324)),
      Line("empty"),
      Line("char only", LineChar('=')),
      Line("long text", Repeated<100, 'w'>(), LineField(2.675), LineChar(' '), LineField(1.005)),
      Line("longest text", Repeated<126, 'z'>()),
      // As many pieces and fields as a line may have, the fields long: the line made passes the
      // buffer's end at most offsets, or by a buffer or more.
      Line("most pieces", LineField(99999999999999.99), LineChar(' '), LineField(-1234567.891),
           LineText(" and "), LineField(1e17), LineChar(' '), LineField(0.015), LineText(".")),
      // Values met again in the line: a short text copied from the field kept for it, a long
      // one (more than the kept characters) made again, at every offset either way.
      Line("again", LineField(-2.675), LineChar('|'), LineField(-1234567890123.25), LineChar('|'),
           LineField(-2.675), LineText("|"), LineField(-1234567890123.25)),
      // Two values kept in the same entry (2.5 and 0.26), each taking it from the other in turn,
      // and a text of the most characters kept, 16, met again.
      Line("same entry", LineField(2.5), LineField(0.26), LineField(2.5), LineChar('|'),
           LineField(0.26)),
      Line("longest kept", LineField(-123456789012.25), LineChar('|'), LineField(-123456789012.25)),
  };
}

struct Written {
  std::vector<std::string> writes;
  std::int32_t pending;
  std::uint16_t status;
  std::uint32_t position;
  bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Written& w) {
  out << "{pending " << w.pending << " status " << w.status << " position " << w.position
      << " writes";
  for (const std::string& write : w.writes) out << " [" << write.size() << "] \"" << write << "\"";
  return out << "}";
}

// A fill of `offset` bytes (none at all, not even the opening, for -1), the line that `write`
// puts, a second line "ok" and a flush, on a file or a device, with the first write-out failing
// when asked: what reached the handle, and what was pending and where the stream stood after the
// line.
template <class Write>
Written WriteAfterFill(int offset, bool device, bool failing, Write write) {
  ScopedFakePlatform fake;
  fake->output.file_type = device ? platform::kFileTypeChar : platform::kFileTypeDisk;
  if (offset >= 0) PutText(ConsoleOutput, std::string(static_cast<std::size_t>(offset), 'a'));
  if (failing) fake->output.write_errors = {platform::kErrorNoData};
  write();
  Written written{{}, PendingIoError, FloatUnit().status, ConsoleOutput.position};
  PutText(ConsoleOutput, "ok");
  PutLineEnd(ConsoleOutput);
  FlushStream(ConsoleOutput);
  written.writes = fake->output.writes;
  return written;
}

// A result line at once or step by step after the fill, from the default control word with
// `flags` raised.
Written WriteLine(const LineCase& line, int offset, bool device, bool at_once,
                  std::uint16_t flags) {
  return WriteAfterFill(offset, device, false, [&] {
    FloatControlWord = kDefaultFloatControlWord;
    ResetFloatUnit();
    FloatUnit().status = flags;
    if (at_once) {
      line.at_once();
    } else {
      PutLineStepByStep(line.pieces);
    }
  });
}

TEST_F(ResultLineTest, PutResultLineWritesWhatThePiecesWriteAtEveryOffset) {
  // The line "same entry" holds two values of one entry.
  ASSERT_EQ(MadeFieldSlot(std::bit_cast<std::uint64_t>(2.5)),
            MadeFieldSlot(std::bit_cast<std::uint64_t>(0.26)));
  int compared = 0;
  for (const LineCase& line : LineCases()) {
    for (const bool device : {false, true}) {
      for (int offset = -1; offset < static_cast<int>(kStreamBufferSize); ++offset) {
        const std::uint16_t flags = kStartingFlags[offset & 1];
        SCOPED_TRACE(::testing::Message() << line.name << " device " << device << " offset "
                                          << offset << " flags " << flags);
        const Written at_once = WriteLine(line, offset, device, true, flags);
        const Written steps = WriteLine(line, offset, device, false, flags);
        ASSERT_EQ(at_once, steps);
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, static_cast<int>(LineCases().size()) * 2 * 129);
}

// A line written in a program frame after `offset` bytes, at once (way 0) or piece by piece
// (way 1), then one more line; under `control`, and with the first write-out failing when asked.
// The exit status and what reached the handle; a report names the place of its check, which
// differs between the ways, so only its number is kept.
struct FrameOutcome {
  int status;
  std::vector<std::string> writes;
};

FrameOutcome WriteLineInFrame(const LineCase& line, bool device, int offset, int way,
                              bool failing_write, std::uint16_t control) {
  ScopedFakePlatform fake;
  fake->output.file_type = device ? platform::kFileTypeChar : platform::kFileTypeDisk;
  // The fill writes nothing out: the first write-out is the line's.
  if (failing_write) fake->output.write_errors = {platform::kErrorDiskFull};
  FrameOutcome outcome;
  outcome.status = RunFrame(kCoreOnlyTable, [&line, offset, way, control] {
    PutText(ConsoleOutput, std::string(static_cast<std::size_t>(offset), 'a'));
    FloatControlWord = control;
    ResetFloatUnit();
    if (way == 0) {
      line.at_once();
    } else {
      PutLineStepByStep(line.pieces);
      CheckIo();
    }
    PutText(ConsoleOutput, "after");
    PutLineEnd(ConsoleOutput);
    CheckIo();
  });
  for (const std::string& write : fake->output.writes) {
    outcome.writes.push_back(write.rfind("Runtime error", 0) == 0 ? write.substr(0, 17) : write);
  }
  return outcome;
}

// The line written both ways in a frame: the two must end alike and leave the same bytes at the
// handle. Returns the exit status.
int BothWaysInFrame(const LineCase& line, bool device, int offset, bool failing_write,
                    std::uint16_t control) {
  const FrameOutcome at_once = WriteLineInFrame(line, device, offset, 0, failing_write, control);
  const FrameOutcome in_pieces = WriteLineInFrame(line, device, offset, 1, failing_write, control);
  EXPECT_EQ(at_once.status, in_pieces.status);
  EXPECT_EQ(at_once.writes, in_pieces.writes);
  return at_once.status;
}

// The same with a failing write-out: the statement's CheckIo ends the run with the code, and what
// reached the handle before the report must be the same.
TEST_F(ResultLineTest, PutResultLineWithAFailingWriteLeavesWhatThePiecesLeave) {
  int failed_runs = 0;
  for (const LineCase& line : LineCases()) {
    for (const bool device : {false, true}) {
      for (int offset = 0; offset < static_cast<int>(kStreamBufferSize); ++offset) {
        SCOPED_TRACE(::testing::Message()
                     << line.name << " device " << device << " offset " << offset);
        failed_runs += BothWaysInFrame(line, device, offset, true, kDefaultFloatControlWord) != 0;
      }
    }
  }
  // Every device line fails at its line end; a file line only where it passes the buffer's end.
  EXPECT_GE(failed_runs, static_cast<int>(LineCases().size()) * 128);
}

// Under a control word that leaves more conditions unmasked, a field that raises one traps: the
// short way must step aside and the line end where the pieces end it.
TEST_F(ResultLineTest, PutResultLineTrapsWhereThePiecesTrap) {
  const std::uint16_t controls[] = {
      kDefaultFloatControlWord & ~kFloatAllExceptions, kDefaultFloatControlWord & ~kFloatPrecision,
      kDefaultFloatControlWord & ~kFloatUnderflow, kDefaultFloatControlWord & ~kFloatDenormal};
  int trapped = 0;
  for (const std::uint16_t control : controls) {
    for (const LineCase& line : LineCases()) {
      for (const bool device : {false, true}) {
        for (const int offset : {0, 1, 60, 100, 127}) {
          SCOPED_TRACE(::testing::Message()
                       << line.name << " control " << std::hex << control << std::dec << " device "
                       << device << " offset " << offset);
          trapped += BothWaysInFrame(line, device, offset, false, control) != 0;
        }
      }
    }
  }
  // Under the first two control words at least the lines with an inexact field trap: min, mean,
  // sum, exponent form, long text and most pieces, on both kinds of handle at every offset.
  EXPECT_GE(trapped, 2 * 6 * 2 * 5);
}

// A field made once is copied when its value comes again under the same control word; under
// another rounding or precision its text is made again, as the pieces make it, not copied.
TEST_F(ResultLineTest, PutResultLineMakesAFieldAgainUnderAnotherControlWord) {
  // Just below 0.005: its digits round up to nearest, down when the rounding is directed down.
  const double below_half = std::nextafter(0.005, 0.0);
  const LineCase line = Line("fields", LineField(below_half), LineChar(' '), LineField(-below_half),
                             LineChar(' '), LineField(2.675), LineField(1.0 / 3));
  const std::uint16_t others[] = {kRoundUp, kRoundDown, kRoundTowardZero, kPrecision53,
                                  kPrecision24};
  int differing = 0;
  for (const std::uint16_t other : others) {
    const auto control = static_cast<std::uint16_t>(
        (kDefaultFloatControlWord & ~(kRoundingControlMask | kPrecisionControlMask)) |
        (other & kRoundingControlMask ? kPrecision64 | other : kRoundToNearest | other));
    SCOPED_TRACE(::testing::Message() << "control " << std::hex << control);
    ScopedFakePlatform fake;
    fake->output.file_type = platform::kFileTypeDisk;
    FloatControlWord = kDefaultFloatControlWord;
    ResetFloatUnit();
    line.at_once();
    line.at_once();  // the same values again: copied
    FloatControlWord = control;
    ResetFloatUnit();
    line.at_once();
    const std::uint16_t at_once_status = FloatUnit().status;
    ResetFloatUnit();
    PutLineStepByStep(line.pieces);
    EXPECT_EQ(FloatUnit().status, at_once_status);
    FlushStream(ConsoleOutput);
    std::string written;
    for (const std::string& write : fake->output.writes) written += write;
    std::vector<std::string> lines;
    for (std::size_t from = 0, end; (end = written.find("\r\n", from)) != std::string::npos;
         from = end + 2) {
      lines.push_back(written.substr(from, end - from));
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[3]);
    differing += lines[2] != lines[0];
  }
  // Rounding down or toward zero and the 24-bit precision change some of the digits.
  EXPECT_GE(differing, 3);
}

// A field copied from the one kept for its value raises the flags its making raised, as the
// field made again would: the unit's flags are cleared between the line that made it and the
// line that copies it. The text kept is the one made, the longest kept ones among them; a text
// longer than that, or a value the short way declines (a denormal), is not kept.
TEST_F(ResultLineTest, AKeptFieldRaisesTheFlagsItsMakingRaised) {
  struct Case {
    double value;
    bool kept;
  };
  const Case cases[] = {{0.1, true},
                        {0.5, true},
                        {-123.456, true},
                        {99.995, true},
                        {1e-5, true},
                        {-123456789012.25, true},
                        {-1234567890123.25, false},
                        {1e17, false},
                        {4.9e-324, false}};
  int inexact = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value);
    ScopedFakePlatform fake;
    fake->output.file_type = platform::kFileTypeDisk;
    FloatControlWord = kDefaultFloatControlWord;
    ResetFloatUnit();
    PutResultLine(LineField(c.value));
    const std::uint16_t made = FloatUnit().status;
    const MadeField& entry =
        ProcessDialogue.made_fields[MadeFieldSlot(std::bit_cast<std::uint64_t>(c.value))];
    EXPECT_EQ(entry.bits == std::bit_cast<std::uint64_t>(c.value), c.kept);
    if (c.kept) {
      EXPECT_EQ(entry.raised, made);
    }
    FloatUnit().status = 0;
    PutResultLine(LineField(c.value));
    const std::uint16_t copied = FloatUnit().status;
    FloatUnit().status = 0;
    PutLineStepByStep({Model(LineField(c.value))});
    EXPECT_EQ(copied, FloatUnit().status);
    EXPECT_EQ(copied, made);
    inexact += (copied & kFloatPrecision) != 0;
    FlushStream(ConsoleOutput);
    std::string written;
    for (const std::string& write : fake->output.writes) written += write;
    const std::string field = written.substr(0, written.find("\r\n"));
    EXPECT_EQ(written, field + "\r\n" + field + "\r\n" + field + "\r\n");
    if (c.kept) {
      EXPECT_EQ(std::string_view(entry.text, entry.length), field);
    }
  }
  EXPECT_GE(inexact, 3);
}

// An empty entry holds the bits of a NaN under control word 0: that NaN, looked up under that
// control word, finds it, and its field goes the general way as the NaN's would anyway.
TEST_F(ResultLineTest, TheNaNOfAnEmptyEntryIsWrittenAsThePiecesWriteIt) {
  const double nan = std::bit_cast<double>(~std::uint64_t{0});
  ASSERT_TRUE(std::isnan(nan));
  const LineCase line = Line("empty entry's NaN", LineText("x="), LineField(nan));
  for (const std::uint16_t control : {std::uint16_t{0}, kDefaultFloatControlWord}) {
    SCOPED_TRACE(::testing::Message() << "control " << std::hex << control);
    for (const bool device : {false, true}) {
      BothWaysInFrame(line, device, 0, false, control);
      BothWaysInFrame(line, device, 127, false, control);
    }
  }
}

// PutLineInPlace on its own against PutText and PutLineEnd, with the first write-out failing.
TEST_F(ResultLineTest, PutLineInPlaceWritesWhatPutTextAndPutLineEndWrite) {
  const std::string lines[] = {"",
                               "x",
                               "vvedite 10 elementov massiva",
                               "Exit?(y/n)",
                               std::string(100, 'q'),
                               std::string(125, 'r'),
                               std::string(126, 's'),
                               std::string(127, 't'),
                               std::string(200, 'u')};
  int taken = 0;
  for (const std::string& line : lines) {
    for (const bool device : {false, true}) {
      for (const bool failing : {false, true}) {
        for (int offset = -1; offset < static_cast<int>(kStreamBufferSize); ++offset) {
          SCOPED_TRACE(::testing::Message() << "line of " << line.size() << " device " << device
                                            << " failing " << failing << " offset " << offset);
          auto pieces = [&] {
            PutText(ConsoleOutput, line);
            PutLineEnd(ConsoleOutput);
          };
          const Written in_place = WriteAfterFill(offset, device, failing, [&] {
            if (PutLineInPlace(ConsoleOutput, line.data(), line.size())) {
              ++taken;
            } else {
              pieces();
            }
          });
          ASSERT_EQ(in_place, WriteAfterFill(offset, device, failing, pieces));
        }
      }
    }
  }
  // A line and its end in the room left, with a byte to spare: taken at the offsets below
  // 126 - length, on an open stream.
  int expected = 0;
  for (const std::string& line : lines) {
    for (int offset = 0; offset < static_cast<int>(kStreamBufferSize); ++offset) {
      expected += line.size() + 2 < kStreamBufferSize - static_cast<std::size_t>(offset);
    }
  }
  EXPECT_EQ(taken, 4 * expected);
}

// PutPiecesAsLine against its pieces written one by one (PutText, or PutChar for a character)
// and PutLineEnd, at every offset, on a file and a device, with the first write-out failing or
// not: the line passes the buffer's end in each of its pieces and in its line end.
TEST_F(ResultLineTest, PutPiecesAsLineWritesWhatItsPiecesWrite) {
  struct Piece {
    std::string text;
    bool is_char;
  };
  const std::vector<std::vector<Piece>> lines = {
      {{"vvedite ", false}, {"10", false}, {" elementov massiva", false}},
      {{"Exit?(y/n)", false}},
      {{"summa: ", false},
       {"0.13", false},
       {"+", true},
       {" 1.00", false},
       {"=", true},
       {" 1.13", false}},
      {{"a", true}, {"b", true}, {"cd", false}, {"", false}, {"e", true}},
      {{"", false}, {"x", true}, {"", false}, {"yz", false}},
      {{std::string(126, 'l'), false}},
      {{std::string(60, 'm'), false}, {"+", true}, {std::string(66, 'n'), false}},
      {},
  };
  int taken = 0;
  for (const std::vector<Piece>& pieces : lines) {
    std::string line;
    std::vector<std::uint32_t> ends;
    std::uint32_t char_pieces = 0;
    for (const Piece& piece : pieces) {
      if (piece.is_char) char_pieces |= 1u << ends.size();
      line += piece.text;
      ends.push_back(static_cast<std::uint32_t>(line.size()));
    }
    for (const bool device : {false, true}) {
      for (const bool failing : {false, true}) {
        for (int offset = -1; offset < static_cast<int>(kStreamBufferSize); ++offset) {
          SCOPED_TRACE(::testing::Message() << "line \"" << line << "\" device " << device
                                            << " failing " << failing << " offset " << offset);
          auto one_by_one = [&] {
            for (const Piece& piece : pieces) {
              if (piece.is_char) {
                PutChar(ConsoleOutput, piece.text[0]);
              } else {
                PutText(ConsoleOutput, piece.text);
              }
            }
            PutLineEnd(ConsoleOutput);
          };
          const Written as_line = WriteAfterFill(offset, device, failing, [&] {
            if (PutPiecesAsLine(ConsoleOutput, line.data(), line.size(), ends.data(), ends.size(),
                                char_pieces)) {
              ++taken;
            } else {
              one_by_one();
            }
          });
          ASSERT_EQ(as_line, WriteAfterFill(offset, device, failing, one_by_one));
        }
      }
    }
  }
  // Taken wherever the stream is open and the line and its end pass the buffer's end by less
  // than a buffer.
  int expected = 0;
  for (const std::vector<Piece>& pieces : lines) {
    std::size_t length = 2;
    for (const Piece& piece : pieces) length += piece.text.size();
    for (std::size_t offset = 0; offset < kStreamBufferSize; ++offset) {
      expected += length < kStreamBufferSize - offset + kStreamBufferSize;
    }
  }
  EXPECT_EQ(taken, 4 * expected);
}

// --- the answer line ---

// What the answer line leaves: the answer, then everything the stream gives after it, and the
// reads that took.
struct AnswerOutcome {
  bool another;
  std::string rest;
  int read_calls;
  std::int32_t pending;
  friend bool operator==(const AnswerOutcome&, const AnswerOutcome&) = default;
};

// The answer line taken after `offset` bytes of other lines, its input delivered in reads of
// `chunk` bytes: by AskForAnotherPass (way 0), or by TakeChar and DiscardLine (way 1).
AnswerOutcome TakeAnswerLine(const std::string& answer, std::size_t offset, std::size_t chunk,
                             int way) {
  ScopedFakePlatform fake;
  std::string input(offset, 'x');
  if (offset > 0) input[offset - 1] = '\n';
  input += answer + "after\n";
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    fake->input.reads.push_back(ReadStep{input.substr(at, chunk)});
  }
  // The lines before the answer, as a pass leaves them.
  for (std::size_t i = 0; i < offset; ++i) TakeChar(ConsoleInput);
  AnswerOutcome outcome{};
  if (way == 0) {
    outcome.another = AskForAnotherPass();
  } else {
    int first = TakeChar(ConsoleInput);
    DiscardLine(ConsoleInput);
    if (first >= 'A' && first <= 'Z') first += 'a' - 'A';
    outcome.another = first == 'n';
  }
  for (int c = TakeChar(ConsoleInput); c != kEndOfInput; c = TakeChar(ConsoleInput)) {
    outcome.rest += static_cast<char>(c);
  }
  outcome.read_calls = fake->input.read_calls;
  outcome.pending = PendingIoError;
  return outcome;
}

TEST_F(ResultLineTest, TheAnswerLineTakesWhatTakeCharAndDiscardLineTakeAtEveryOffset) {
  const std::string answers[] = {"n\n",   "N\r\n",  "y\n",      "\n",     "\r\n",     "no\n",
                                 "n\r",   "n\rx\n", "\x1A",     "\x1A\n", "\x1A\r\n", "\x1An",
                                 "n\x1A", "n",      "nn\r\r\n", "\r\n\n", "\nn\n",    "n\n\n"};
  int compared = 0;
  for (const std::string& answer : answers) {
    for (std::size_t offset = 0; offset <= 2 * kStreamBufferSize + 2; ++offset) {
      for (const std::size_t chunk : {kStreamBufferSize, std::size_t{1}, std::size_t{3}}) {
        if (chunk != kStreamBufferSize && offset > 8) continue;
        SCOPED_TRACE(::testing::Message()
                     << "answer \"" << answer << "\" offset " << offset << " chunk " << chunk);
        ASSERT_EQ(TakeAnswerLine(answer, offset, chunk, 0),
                  TakeAnswerLine(answer, offset, chunk, 1));
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 18 * (259 + 2 * 9));
}

}  // namespace
}  // namespace tenreals
