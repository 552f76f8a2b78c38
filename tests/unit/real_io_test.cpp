// Reading real numbers from and writing them to the console streams: tokens across blanks, line
// ends, reads and refills, the traps of the conversions, and the short way of a number line
// against the statement step by step.
#include "support/runtime/real_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

using RealIoTest = testing::DefaultFloatUnitTest;

// --- reading from and writing to the console streams ---

constexpr ModuleEntry kCoreOnly[] = {{CoreStartup, CoreShutdown}, {nullptr, ProgramModuleShutdown}};
constexpr ModuleTable kCoreOnlyTable{kCoreOnly, 2};

TEST_F(RealIoTest, ReadRealTakesTokensAcrossBlanksAndLineEnds) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{"  3.5\r\n\t-2"}, ReadStep{"5 7"}, ReadStep{"\n\n \x01 1e1\r\n"}};
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(3.5));
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(-25));  // a token split between two reads
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(7));
  EXPECT_EQ(TakeChar(ConsoleInput), '\n');  // the ending blank was put back
  EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(10));
  EXPECT_EQ(PendingIoError, 0);
  // At the end of input: +0, and again, without an error.
  for (int i = 0; i < 3; ++i) {
    const Extended value = ReadReal(ConsoleInput);
    EXPECT_EQ(value, kExtendedPositiveZero);
    EXPECT_EQ(PendingIoError, 0);
  }
}

TEST_F(RealIoTest, ReadRealEndsATokenAtTheEndOfInput) {
  struct Case {
    std::string input;
    double value;
  };
  const Case cases[] = {{"12", 12},
                        {"-4\x1A"
                         "5",
                         -4},
                        {"  ", 0},
                        {"\x1A"
                         "9",
                         0},
                        {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    PendingIoError = 2;  // an earlier error stays as it was
    EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(c.value));
    EXPECT_EQ(PendingIoError, 2);
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  }
}

TEST_F(RealIoTest, ReadRealMalformedTokenLeaves106AndStandsAfterIt) {
  struct Case {
    std::string input;
    double value;  // the accumulated mantissa
    int next;      // what the next TakeChar gives
  };
  const Case cases[] = {
      {"1x 5\r\n", 1, ' '},   {"12.5x\r\n", 125, '\r'}, {"+\t", 0, '\t'},
      {"1e", 1, kEndOfInput}, {"1.5.3\n", 15, '\n'},    {"--1 2", 0, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    PendingIoError = 2;  // replaced
    EXPECT_EQ(ReadReal(ConsoleInput), FromDouble(c.value));
    EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
    EXPECT_EQ(TakeChar(ConsoleInput), c.next);
  }
}

TEST_F(RealIoTest, ReadRealCutsATokenAtSixtyFourCharacters) {
  std::string digits;
  for (int i = 0; i < 65; ++i) digits += static_cast<char>('0' + (i + 1) % 10);
  {
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{digits + "\r\n"}};
    const Extended value = ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(value, ParseReal(digits.substr(0, 64)).value);
    EXPECT_EQ(TakeChar(ConsoleInput), '5');  // the 65th character stays for the next read
    PutReal(ConsoleOutput, StoredAsDouble(value), 5, 2);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), " 1.2E+0063");
  }
  {
    // Exactly 64 characters followed by a blank: nothing more is taken.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{digits.substr(0, 64) + " x"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(TakeChar(ConsoleInput), ' ');
  }
  {
    // The cut happens before the fault is seen: 63 digits and "x" are malformed, the rest waits.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{std::string(63, '1') + "x9"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
    EXPECT_EQ(TakeChar(ConsoleInput), '9');
  }
  {
    // 64 valid characters, then a character that would have made the token malformed.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{std::string(64, '1') + "x"}};
    ReadReal(ConsoleInput);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(TakeChar(ConsoleInput), 'x');
  }
}

// However the input arrives, in reads of any size, every number reads as its token parses, the
// error code follows the token, and the stream stands where the character-by-character reading
// leaves it: the numbers read in the buffer, the ones read in the same pass as their end, and the
// ones that run into a refill all agree.
TEST_F(RealIoTest, ReadRealGivesTheTokensValuesWhereverTheReadsEnd) {
  const std::string tokens[] = {"3.5",
                                "-12.375",
                                "0.005",
                                "1234.56",
                                "-7",
                                "1.5e10",
                                "-2.25E-7",
                                "6e300",
                                "+.5",
                                "-.",
                                "1x",
                                "1e",
                                "+",
                                "12345678901234567890123",
                                "9e-4950",
                                "1e5120",
                                "e5",
                                std::string(63, '1') + "x9",
                                std::string(64, '2'),
                                std::string(70, '3'),
                                "1.5.3",
                                "0e99"};
  std::string input;
  for (std::size_t i = 0; i < std::size(tokens); ++i) {
    input += (i % 3 == 0 ? "  " : "\t") + tokens[i] + (i % 2 == 0 ? "\r\n" : " \n");
  }
  for (std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
    SCOPED_TRACE(chunk);
    ScopedFakePlatform fake;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      fake->input.reads.push_back(ReadStep{input.substr(at, chunk)});
    }
    for (const std::string& token : tokens) {
      SCOPED_TRACE(token);
      PendingIoError = 0;
      const Extended value = ReadReal(ConsoleInput);
      const std::string cut = token.substr(0, kRealTokenCapacity);
      ResetFloatUnit();
      const RealParse expected = ParseReal(cut);
      EXPECT_EQ(value, expected.value);
      EXPECT_EQ(PendingIoError, expected.error_position != 0 ? kIoErrorInvalidNumber : 0);
      // What is left of the line: a blank, or the rest of a token cut at 64 characters.
      const int next = TakeChar(ConsoleInput);
      if (token.size() > kRealTokenCapacity) {
        EXPECT_EQ(next, token[kRealTokenCapacity]);
      } else {
        EXPECT_TRUE(next == ' ' || next == '\r' || next == '\t') << next;
      }
      DiscardLine(ConsoleInput);
    }
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  }
}

TEST_F(RealIoTest, PutRealWritesTheTextWithTheWidthAsFieldWidth) {
  struct Case {
    double value;
    std::int32_t width;
    std::int32_t decimals;
    std::string written;
  };
  const Case cases[] = {
      {1, 300, 2, Blanks(296) + "1.00"},  // the stream completes what FormatReal leaves
      {1, 255, 2, Blanks(251) + "1.00"},
      {-12.345, 5, 2, "-12.35"},
      {0.5, 5, 2, " 0.50"},
      {std::numeric_limits<double>::infinity(), 5, 2, " +Inf"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 2, "  Nan"},
      {1e300, 5, 2, " 1.0E+0300"},
      {2, 262, -1, Blanks(236) + " 2.00000000000000000E+0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " width=" << c.width);
    ScopedFakePlatform fake;
    PutReal(ConsoleOutput, FromDouble(c.value), c.width, c.decimals);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), c.written);
    EXPECT_EQ(PendingIoError, 0);
  }
}

// A product beyond the extended range while reading reaches the top-level trap as the
// floating-point overflow; with the failure hooks empty that is run-time error 205.
TEST_F(RealIoTest, ReadRealDeliversTheOverflowOfItsScaling) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{"1e5000\r\n"}};
  bool returned = false;
  const int status = RunFrame(kCoreOnlyTable, [&returned] {
    ReadReal(ConsoleInput);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(status, 205);
  ASSERT_FALSE(fake->output.writes.empty());
  EXPECT_EQ(fake->output.writes[0].substr(0, 17), "Runtime error 205");
}

TEST_F(RealIoTest, ReadRealUnderAStrictControlWordTrapsOnAnInexactTenth) {
  struct Case {
    const char* input;
    int status;
  };
  const Case cases[] = {{"0.1\r\n", 207}, {"1.5\r\n", 0}, {"1e5120\r\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    const int status = RunFrame(kCoreOnlyTable, [] {
      FloatControlWord = kDefaultFloatControlWord & ~kFloatAllExceptions;
      ResetFloatUnit();
      ReadReal(ConsoleInput);
    });
    EXPECT_EQ(status, c.status);
  }
}

// PutReal hands the operating system the very writes that PutText of the formatted text makes:
// the same bytes in the same 128-byte blocks, whatever the buffer held before, the texts that
// end exactly at the buffer's end and the ones wider than the field among them.
TEST_F(RealIoTest, PutRealWritesAsPutTextOfItsText) {
  struct Field {
    double value;
    std::int32_t width;
    std::int32_t decimals;
  };
  Field fields[400];
  Random random;
  const double values[] = {0.5, -12.345, 123456.789, 1e300, -1e17, 9.999, -0.0, 3.25};
  for (Field& field : fields) {
    const std::int32_t widths[] = {0, 5, 5, 5, 9, -3, 40, 300};
    const std::int32_t decimals[] = {2, 2, 2, 0, 7, -1};
    field = Field{values[random.Below(8)], widths[random.Below(8)], decimals[random.Below(6)]};
  }
  // Each write-out as its length and bytes.
  auto writes = [](const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& call : calls) all += std::to_string(call.size()) + ":" + call + "|";
    return all;
  };
  std::string expected;
  std::size_t expected_calls = 0;
  {
    ScopedFakePlatform fake;
    for (const Field& f : fields) {
      const RealText text = FormatReal(FromDouble(f.value), f.width, f.decimals);
      PutText(ConsoleOutput, text.view(), f.width);
    }
    FlushStream(ConsoleOutput);
    expected = writes(fake->output.writes);
    expected_calls = fake->output.writes.size();
  }
  ScopedFakePlatform fake;
  for (const Field& f : fields) PutReal(ConsoleOutput, FromDouble(f.value), f.width, f.decimals);
  FlushStream(ConsoleOutput);
  EXPECT_EQ(writes(fake->output.writes), expected);
  EXPECT_GT(expected_calls, 20U);
  EXPECT_EQ(PendingIoError, 0);
}

// --- a number line read ---

// What one statement left: the value, the pending error, the unit's flags, the next character
// and how many reads had been made.
struct Statement {
  std::uint64_t bits;
  std::int32_t pending;
  std::uint16_t status;
  int next;
  int reads;
  bool operator==(const Statement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Statement& s) {
  return out << "{bits " << std::hex << s.bits << std::dec << " pending " << s.pending << " status "
             << s.status << " next " << s.next << " reads " << s.reads << "}";
}

// ReadReal as it is defined, a character at a time: the blanks skipped, up to 64 characters
// taken, a blank ending the token put back (a byte 26 stays unread), the token's text converted
// by ParseReal. Nothing of the number line's own reading is shared with it.
Extended ReadRealByCharacters(TConsoleStream& stream) {
  if (SkipBlanks(stream)) return kExtendedPositiveZero;
  std::string token;
  while (token.size() < kRealTokenCapacity) {
    const int c = TakeChar(stream);
    if (c == kEndOfInput) break;
    if (c <= ' ') {
      PutBackChar(stream);
      break;
    }
    token += static_cast<char>(c);
  }
  const RealParse parsed = ParseReal(token);
  if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
  return parsed.value;
}

// The statement step by step: ReadReal a character at a time, the store as a double through the
// unit (a finite value beyond the double range traps there), the rest of the line.
double NumberLineStepByStep() {
  const Extended value = ReadRealByCharacters(ConsoleInput);
  FloatEnv& unit = FloatUnit();
  FloatEnv trial{unit.control, unit.status};
  const double stored = ExtendedToDouble(value, trial);
  if (UnmaskedFlags(trial) != 0) return FpuStoreDouble(value);
  unit.status = trial.status;
  DiscardLine(ConsoleInput);
  return stored;
}

std::vector<ReadStep> InChunks(const std::string& input, std::size_t chunk) {
  std::vector<ReadStep> reads;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    reads.push_back(ReadStep{input.substr(at, chunk)});
  }
  return reads;
}

// The statements on scripted reads, under a control word that masks every condition or the
// programs' own one (with input that does not trap).
std::vector<Statement> ReadLines(const std::vector<ReadStep>& reads, int statements, bool short_way,
                                 std::uint16_t control = kDefaultFloatControlWord) {
  ScopedFakePlatform fake;
  FloatControlWord = control;
  ResetFloatUnit();
  fake->input.reads.assign(reads.begin(), reads.end());
  std::vector<Statement> seen;
  for (int i = 0; i < statements; ++i) {
    PendingIoError = 0;
    FloatUnit().status = kStartingFlags[i % 3 == 0 ? 1 : 0];
    const double value = short_way ? ReadRealLine(ConsoleInput) : NumberLineStepByStep();
    Statement s{Bits(value), PendingIoError, FloatUnit().status, 0, 0};
    s.next = TakeChar(ConsoleInput);
    if (s.next != kEndOfInput) PutBackChar(ConsoleInput);
    s.reads = fake->input.read_calls;
    seen.push_back(s);
  }
  return seen;
}

// A run of number lines as two ways of reading them are compared: how the run ended (its
// run-time error number, or 0), the values read, where the input stream stood after it and how
// many reads it made.
struct NumberLinesRun {
  int status = 0;
  std::vector<std::uint64_t> values;
  std::uint32_t position = 0;
  std::uint32_t end = 0;
  int reads = 0;
};

// `read_lines(values)` run in a program frame over scripted reads; it appends the bits of each
// value it reads to `values`, and a trap or a failed check ends it there.
template <class ReadLines>
NumberLinesRun RunNumberLines(const std::vector<ReadStep>& reads, const ReadLines& read_lines) {
  ScopedFakePlatform fake;
  fake->input.reads.assign(reads.begin(), reads.end());
  NumberLinesRun run;
  run.status = RunFrame(kCoreOnlyTable, [&run, &read_lines] { read_lines(run.values); });
  run.position = ConsoleInput.position;
  run.end = ConsoleInput.end;
  run.reads = fake->input.read_calls;
  return run;
}

void ExpectSameRuns(const NumberLinesRun& a, const NumberLinesRun& b) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.reads, b.reads);
}

// A line of the random mix: blanks, a number (now and then a malformed one, one over 64
// characters, or none at all), perhaps text after it, and a line end.
std::string RandomLine(Random& random) {
  static constexpr const char* kLeads[] = {"", "", "", " ", "  ", "\t", " \t ", "\x01"};
  static constexpr const char* kTails[] = {"",     "",  "",   " ",      "\t",
                                           " abc", "x", "\r", " 12 34", "\rq"};
  static constexpr const char* kEnds[] = {"\r\n", "\r\n", "\n", "\n", "\r\r\n", "\n\r\n"};
  std::string line = kLeads[random.Below(8)];
  switch (random.Below(12)) {
    case 0:
      break;  // an empty line or blanks only: the number is on a later line
    case 1:
      line += std::string(65 + random.Below(20), static_cast<char>('1' + random.Below(9)));
      break;
    case 2:
      line += LongIntegerToken(random);
      break;
    case 3:
      line += PrintedToken(random);
      break;
    default: {
      std::string token = RandomToken(random);
      // Nothing beyond the double range: that traps, and has its own test.
      const TokenShape shape = ShapeOf(token);
      if (shape.decimal_exponent > 250) token = "1";
      line += token;
      break;
    }
  }
  line += kTails[random.Below(10)];
  line += kEnds[random.Below(6)];
  return line;
}

TEST_F(RealIoTest, ReadRealLineAgreesWithTheStatementStepByStep) {
  Random random(0x9E3779B97F4A7C15ULL);
  int statements_compared = 0;
  for (int script = 0; script < 48; ++script) {
    std::string input;
    const int lines = 40;
    for (int i = 0; i < lines; ++i) input += RandomLine(random);
    switch (script % 4) {
      case 1:
        // A byte 26 in the data ends the input there.
        input.insert(random.Below(static_cast<unsigned>(input.size())), 1, '\x1a');
        break;
      case 2:
        // The input ends without a line end, perhaps inside a number.
        while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
        if (random.Chance(2)) input += "12.5";
        break;
      default:
        break;
    }
    for (const std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
      SCOPED_TRACE(::testing::Message() << "script " << script << " chunk " << chunk << " input \""
                                        << Printable(input) << "\"");
      const std::vector<Statement> short_way = ReadLines(InChunks(input, chunk), lines + 3, true);
      const std::vector<Statement> steps = ReadLines(InChunks(input, chunk), lines + 3, false);
      ASSERT_EQ(short_way.size(), steps.size());
      for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(short_way[i], steps[i]) << "statement " << i;
      }
      statements_compared += static_cast<int>(steps.size());
    }
  }
  EXPECT_EQ(statements_compared, 48 * 9 * 43);
}

TEST_F(RealIoTest, ReadRealLineAgreesOnHandPickedLines) {
  struct Case {
    std::string input;
  };
  const Case cases[] = {
      {"3.5\r\n-2\n7"},
      {"3.5"},
      {"3.5\r"},
      {"3.5\r\r\n4\n"},
      {"\r\n\r\n\n  \t 3.5 trailing text\r\n4"},
      {"1.5\x1a"
       "2.5\n"},
      {"\x1a"
       "1\n"},
      {"  \x1a"},
      {""},
      {"\n\n\n"},
      {"1x\n2\n"},
      {".\n-.\ne5\n+\n1e\n1e+\n"},
      {std::string(64, '2') + "\r\n" + std::string(70, '3') + "\n5\n"},
      {std::string(63, '1') + "x9\n"},
      // Longer than 64 characters with fewer digits: read as the first 64.
      {"+" + std::string(62, '1') + "5e3\n2\n"},
      {"-" + std::string(60, '1') + ".5e-10\n2\n"},
      {std::string(120, ' ') + "12.25\r\n"},
      {std::string(126, ' ') + "12.25\r\n"},
      {std::string(127, ' ') + "1\r\n2"},
      {std::string(125, ' ') + "0.1\r\n"},
      {std::string(124, ' ') + "0.1\r\n"},
      {"4.9e-324\n2.2250738585072011e-308\n-0\n0e600\n1e-400\n"},
      {"1.7976931348623157e308\n-1.7976931348623158e308\n"},
      {"12345678901234567890123456789\r\n0.000000000000000000000000000001\n"},
      // Text after the number longer than a word, a lone CR in it, a byte 26 after it, and a
      // tail that runs past the block.
      {"1 " + std::string(30, 'x') +
       "\n2 abcdefghijk\x1a"
       "3\n"},
      {"5" + std::string(20, ' ') + "\r" + std::string(9, 'q') + "\r\n6\r\n"},
      {std::string(100, ' ') + "7 " + std::string(40, 'z') + "\n8\n"},
      {std::string(115, ' ') + "9 abc\rdefgh\rijklmn\r\n10\n"},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 100, 128}) {
      SCOPED_TRACE(::testing::Message()
                   << "chunk " << chunk << " input \"" << Printable(c.input) << "\"");
      EXPECT_EQ(ReadLines(InChunks(c.input, chunk), 8, true),
                ReadLines(InChunks(c.input, chunk), 8, false));
    }
  }
}

// Other control words: a lower precision or another rounding, all masked, where the short way
// must step aside or agree.
TEST_F(RealIoTest, ReadRealLineAgreesUnderOtherControlWords) {
  const std::uint16_t controls[] = {
      kDefaultFloatControlWord | kFloatAllExceptions,
      (kDefaultFloatControlWord & ~kPrecisionControlMask) | kPrecision53 | kFloatAllExceptions,
      (kDefaultFloatControlWord & ~kPrecisionControlMask) | kPrecision24 | kFloatAllExceptions,
      kDefaultFloatControlWord | kRoundTowardZero | kFloatAllExceptions,
      kDefaultFloatControlWord | kRoundUp | kFloatAllExceptions,
  };
  const std::string input =
      "0.1\r\n2.675\n1.7976931348623158e308\n1e400\n-1e400\n4.9e-324\n1e5000\n"
      "12345678901234567890123456789\r\n9007199254740993\n0.30000000000000004 x\n" +
      std::string(64, '7') + "\n";
  for (const std::uint16_t control : controls) {
    for (const std::size_t chunk : {1, 5, 13, 128}) {
      SCOPED_TRACE(::testing::Message()
                   << "control " << std::hex << control << std::dec << " chunk " << chunk);
      EXPECT_EQ(ReadLines(InChunks(input, chunk), 13, true, control),
                ReadLines(InChunks(input, chunk), 13, false, control));
    }
  }
}

// Failed reads among the chunks: the failed TakeChar gives the end of input, the code is
// pending, and the next read goes on with the data.
TEST_F(RealIoTest, ReadRealLineAgreesAcrossFailedReads) {
  struct Case {
    std::vector<ReadStep> reads;
  };
  const ReadStep failed{"", platform::kErrorAccessDenied};
  const ReadStep closed_pipe{"", platform::kErrorBrokenPipe};
  const Case cases[] = {
      {{ReadStep{"1.5\r\n2"}, failed, ReadStep{".5\n3\n"}}},
      {{ReadStep{"12"}, failed, ReadStep{"3\r\n4\n"}}},
      {{ReadStep{"12\r"}, failed, ReadStep{"\n4\n"}}},
      {{failed, ReadStep{"7\n"}, failed, failed, ReadStep{"8"}}},
      {{ReadStep{"  "}, failed, ReadStep{"9 x\n10\n"}}},
      {{ReadStep{"1e"}, failed, ReadStep{"5\n"}}},
      {{ReadStep{"6.25"}, closed_pipe, ReadStep{"never\n"}}},
      {{ReadStep{"6.25\r\n"}, ReadStep{""}, ReadStep{"never\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first read \"" << Printable(c.reads[0].bytes) << "\"");
    EXPECT_EQ(ReadLines(c.reads, 6, true), ReadLines(c.reads, 6, false));
  }
}

// A token that crosses the end of a block, with each count of its first characters in the block:
// then the next block ends the token, or it too runs out (a short read, the end of the data, a
// failed read), against the statement step by step.
TEST_F(RealIoTest, ReadRealLineAgreesOnTokensCrossingABlockAtEveryOffset) {
  const std::string tokens[] = {"12.5",
                                "-0.125",
                                "1234567.875",
                                "9.3e-13",
                                "-1.5831e-25",
                                std::string(30, '7') + ".5",
                                std::string(63, '1'),
                                std::string(64, '2'),
                                std::string(70, '3'),
                                "1x5",
                                "1e",
                                "-1.7976931348623157e308",
                                "4.9e-324",
                                "+.5"};
  const std::string endings[] = {"\r\n", "\n", " tail\n", "\x1a"};
  const ReadStep failed{"", platform::kErrorAccessDenied};
  int statements_compared = 0;
  for (const std::string& token : tokens) {
    for (const std::string& ending : endings) {
      for (std::size_t in_block = 1; in_block <= kRealTokenCapacity; ++in_block) {
        // The first block: a number that opens the stream, blanks, then the token's first
        // characters (or all of it).
        const std::string input = "1\n" + std::string(kStreamBufferSize - 2 - in_block, ' ') +
                                  token + ending + "2\n" + std::string(kStreamBufferSize, '\n') +
                                  "3\n";
        const std::string first = input.substr(0, kStreamBufferSize);
        const std::string rest = input.substr(kStreamBufferSize);
        std::vector<std::vector<ReadStep>> scripts;
        for (const std::size_t chunk : {1, 5, 64, 128}) {
          std::vector<ReadStep> reads{ReadStep{first}};
          for (const ReadStep& step : InChunks(rest, chunk)) reads.push_back(step);
          scripts.push_back(reads);
        }
        scripts.push_back({ReadStep{first}});
        scripts.push_back({ReadStep{first}, failed, ReadStep{rest}});
        // A shorter first block of 64 bytes and more.
        const std::string short_first = input.substr(kStreamBufferSize - 64);
        scripts.push_back({ReadStep{short_first.substr(0, 64)}, ReadStep{short_first.substr(64)}});
        for (const std::vector<ReadStep>& reads : scripts) {
          SCOPED_TRACE(::testing::Message()
                       << "token \"" << Printable(token) << "\" ending \"" << Printable(ending)
                       << "\" in block " << in_block << " reads " << reads.size());
          const std::vector<Statement> short_way = ReadLines(reads, 4, true);
          const std::vector<Statement> steps = ReadLines(reads, 4, false);
          ASSERT_EQ(short_way, steps);
          statements_compared += static_cast<int>(steps.size());
        }
      }
    }
  }
  EXPECT_EQ(statements_compared, 14 * 4 * 64 * 7 * 4);
}

// A token across a refill whose first block holds fewer bytes than a token's 64, after a full
// block of digits, so that bytes of the earlier block stand after the data; and a token that runs
// through a second short block into a third. The statement against the statement step by step.
TEST_F(RealIoTest, ReadRealLineAgreesOnTokensCrossingShortBlocks) {
  const std::string tokens[] = {"12.5",
                                "-1.5831e-25",
                                std::string(30, '7') + ".5",
                                std::string(63, '1'),
                                std::string(64, '2'),
                                std::string(65, '4'),
                                "1x5",
                                "+.5",
                                "9e-4950",
                                "-0.125"};
  const std::string endings[] = {"\r\n", " tail\n", "\x1a", ""};
  const ReadStep failed{"", platform::kErrorAccessDenied};
  // A block of digits first: a long number line that leaves its digits in the buffer.
  const ReadStep digits{std::string(kStreamBufferSize - 1, '9') + "\n"};
  int statements_compared = 0;
  for (const std::string& token : tokens) {
    for (const std::string& ending : endings) {
      const std::string line = "  " + token + ending;
      const std::string rest = "2\n3\n";
      for (std::size_t first = 3; first < std::min<std::size_t>(line.size(), 70); ++first) {
        const std::string head = line.substr(0, first);
        const std::string tail = line.substr(first) + rest;
        std::vector<std::vector<ReadStep>> scripts = {
            {digits, ReadStep{head}, ReadStep{tail}},
            {digits, ReadStep{head}, failed, ReadStep{tail}},
            {digits, ReadStep{head}},
        };
        // The rest in short blocks: a token runs through one into the next.
        std::vector<ReadStep> short_blocks{digits, ReadStep{head}};
        for (const ReadStep& step : InChunks(tail, 3)) short_blocks.push_back(step);
        scripts.push_back(short_blocks);
        for (const std::vector<ReadStep>& reads : scripts) {
          SCOPED_TRACE(::testing::Message() << "line \"" << Printable(line) << "\" first block "
                                            << first << " reads " << reads.size());
          const std::vector<Statement> short_way = ReadLines(reads, 4, true);
          ASSERT_EQ(short_way, ReadLines(reads, 4, false));
          statements_compared += 4;
        }
      }
    }
  }
  EXPECT_GT(statements_compared, 4000);
}

// A finite number beyond the double range traps at its store, before the rest of its line is
// read; a scaling beyond the extended range traps inside the read.
// Under a stricter control word an inexact step or an underflowing store traps as well.
TEST_F(RealIoTest, ReadRealLineTrapsWhereTheStatementStepByStepTraps) {
  constexpr std::uint16_t kStrict = kDefaultFloatControlWord & ~kFloatAllExceptions;
  constexpr std::uint16_t kUnderflowTraps = kDefaultFloatControlWord & ~kFloatUnderflow;
  struct Case {
    const char* input;
    std::uint16_t control;
    int status;  // the run-time error number that ends the run
  };
  const Case cases[] = {
      {"1.5\n1e400\n2\n", kDefaultFloatControlWord, 205},
      {"1.5\r\n-1e400 x\r\n2\n", kDefaultFloatControlWord, 205},
      {"1.8e308\n", kDefaultFloatControlWord, 205},
      {"1.7976931348623159e308\n", kDefaultFloatControlWord, 205},
      {"2\n1e5000\r\n3\n", kDefaultFloatControlWord, 205},
      {"1000000000000000000000000000000e300\n", kDefaultFloatControlWord, 205},
      {"1.5\n0.1\n2\n", kStrict, 207},
      {"1.5\n123456789012345678901234\n", kStrict, 207},
      {"1.5\n2.25\n-0\n", kStrict, 0},
      {"2\n1e-310\n3\n", kUnderflowTraps, 206},
      {"2\n2.2250738585072014e-308\n3\n", kUnderflowTraps, 0},
  };
  for (const Case& c : cases) {
    const char* const input = c.input;
    const std::uint16_t control = c.control;
    for (const std::size_t chunk : {1, 3, 7, 128}) {
      SCOPED_TRACE(::testing::Message() << "chunk " << chunk << " control " << std::hex << control
                                        << std::dec << " input \"" << Printable(input) << "\"");
      NumberLinesRun runs[2];
      for (int way = 0; way < 2; ++way) {
        runs[way] = RunNumberLines(InChunks(input, chunk), [way, control](auto& values) {
          FloatControlWord = control;
          ResetFloatUnit();
          for (int i = 0; i < 4; ++i) {
            values.push_back(Bits(way == 0 ? ReadRealLine(ConsoleInput) : NumberLineStepByStep()));
          }
        });
      }
      EXPECT_EQ(runs[0].status, c.status);
      ExpectSameRuns(runs[0], runs[1]);
    }
  }
}

// A line whose number lies in one word after its sign, and the shapes beside it that must take
// the statement's other ways, at every offset of the block (the last eight bytes among them),
// in a block cut right after the number or its line end and in blocks shorter than a word, under
// the control words that decide whether the word's way may be taken, each against the statement
// step by step: the same value, flags, pending error, position and reads. (The precision
// condition unmasked traps: ReadRealLineTrapsAsTheStepsWithAnUnmaskedCondition.)
TEST_F(RealIoTest, ReadRealLineAgreesOnNumbersOfOneWordAtEveryOffset) {
  const std::string tokens[] = {
      // taken
      "5", "-5", "0", "-0", "12.5", "-123.45", "1234567", "-1234567", "-1234.56", ".5", "-.5", "5.",
      "0.000", "-0.00", "0.1234", "1.000001", "-0.0123", "99999.9", "007",
      // declined
      "12345678", "-12345678", "1.2345678", "+5", "1e5", "1.5e3", "--5", ".", "-.", "-", "1..2",
      "12a", "5,5",
      "\x01"
      "5",
      "\xB5", "5\xB0"};
  const std::string endings[] = {
      "\n", "\r\n", "\r", "\rx\n", " tail\n", "\t\n", "\x1a", "", std::string("\0\n", 2)};
  constexpr std::uint16_t kDefault = kDefaultFloatControlWord;
  const std::uint16_t controls[] = {
      kDefault, kDefault | kRoundTowardZero, (kDefault & ~kPrecisionControlMask) | kPrecision53,
      // Every condition masked: nothing traps, and the word's way is taken all the same.
      kDefault | kFloatAllExceptions};
  int statements_compared = 0;
  for (const std::uint16_t control : controls) {
    for (std::size_t offset = 0; offset < kStreamBufferSize; ++offset) {
      // Every offset under the programs' control word, the block's first and last words under the
      // others.
      if (control != kDefault && offset > 3 && offset < kStreamBufferSize - 10) continue;
      for (const std::string& token : tokens) {
        for (const std::string& ending : endings) {
          // The line before: a number that leaves the stream at `offset`, in the block or, for
          // the first two offsets, by the end of its own block.
          const std::string line = token + ending;
          const std::string rest = "7\n";
          std::vector<std::vector<ReadStep>> scripts;
          if (offset == 0) {
            scripts.push_back({ReadStep{"1\n"}, ReadStep{line + rest}});
            scripts.push_back({ReadStep{"1\n"}, ReadStep{line}, ReadStep{rest}});
          } else if (offset == 1) {
            scripts.push_back({ReadStep{"1"}, ReadStep{"\n" + line + rest}});
            scripts.push_back({ReadStep{"1"}, ReadStep{"\n" + line}, ReadStep{rest}});
          } else {
            const std::string before = "1" + std::string(offset - 2, ' ') + "\n";
            const std::string input = before + line + rest;
            scripts.push_back(InChunks(input, kStreamBufferSize));
            // The block ends right after the line, or right after the number.
            scripts.push_back({ReadStep{before + line}, ReadStep{rest}});
            scripts.push_back(
                {ReadStep{before + token}, ReadStep{ending.empty() ? rest : ending + rest}});
            // The block ends inside the line end, with line ends of an earlier block left past
            // its end in the buffer.
            if (!ending.empty()) {
              scripts.push_back({ReadStep{"1" + std::string(kStreamBufferSize - 1, '\n')},
                                 ReadStep{before + token + ending.substr(0, 1)},
                                 ReadStep{ending.substr(1) + rest}});
            }
          }
          for (const std::vector<ReadStep>& reads : scripts) {
            SCOPED_TRACE(::testing::Message()
                         << "control " << std::hex << control << std::dec << " offset " << offset
                         << " line \"" << Printable(line) << "\" reads " << reads.size());
            const std::vector<Statement> word_way = ReadLines(reads, 4, true, control);
            const std::vector<Statement> steps = ReadLines(reads, 4, false, control);
            ASSERT_EQ(word_way, steps);
            statements_compared += 4;
          }
        }
      }
    }
  }
  EXPECT_GT(statements_compared, 0);
  // Blocks shorter than a word: the number and its line end in reads of 1 to 7 bytes.
  for (const std::string& token : tokens) {
    for (const std::string& ending : endings) {
      for (const std::size_t chunk : {1, 2, 3, 4, 5, 6, 7}) {
        const std::string input = token + ending + "7\n";
        SCOPED_TRACE(::testing::Message()
                     << "chunk " << chunk << " input \"" << Printable(input) << "\"");
        EXPECT_EQ(ReadLines(InChunks(input, chunk), 3, true),
                  ReadLines(InChunks(input, chunk), 3, false));
      }
    }
  }
}

// A flag already raised that the control word leaves unmasked, or the precision condition
// unmasked with inexact numbers: the word's way steps aside, and the statement traps where the
// statement step by step traps, with the stream where it leaves it.
TEST_F(RealIoTest, ReadRealLineTrapsAsTheStepsWithAnUnmaskedCondition) {
  constexpr std::uint16_t kPrecisionTraps = kDefaultFloatControlWord & ~kFloatPrecision;
  struct Case {
    const char* input;
    std::uint16_t control;
    std::uint16_t raised;
    int status;  // the run-time error number that ends the run
  };
  const Case cases[] = {
      {"5\n6\n", kDefaultFloatControlWord, kFloatInvalid, 207},
      {"-12.25\r\n3\n", kDefaultFloatControlWord, kFloatOverflow, 205},
      {"0.5\n2\n", kDefaultFloatControlWord, kFloatZeroDivide, 200},
      {"5\n12.5\n-0.1\n", kPrecisionTraps, 0, 207},
      {"-123.45\n", kPrecisionTraps, 0, 207},
      {"7\n-0.25\n", kPrecisionTraps, kFloatPrecision, 207},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {1, 3, 128}) {
      SCOPED_TRACE(::testing::Message()
                   << "chunk " << chunk << " control " << std::hex << c.control << " raised "
                   << c.raised << std::dec << " input \"" << Printable(c.input) << "\"");
      NumberLinesRun runs[2];
      for (int way = 0; way < 2; ++way) {
        runs[way] = RunNumberLines(InChunks(c.input, chunk), [way, &c](auto& values) {
          FloatControlWord = c.control;
          ResetFloatUnit();
          FloatUnit().status = c.raised;
          for (int i = 0; i < 3; ++i) {
            values.push_back(Bits(way == 0 ? ReadRealLine(ConsoleInput) : NumberLineStepByStep()));
          }
        });
      }
      EXPECT_EQ(runs[0].status, c.status);
      ExpectSameRuns(runs[0], runs[1]);
    }
  }
}

// The elements' loop against each number line read with its check in turn: where the rest of a
// line after a number of one word runs into a refill that fails, the run ends with that error at
// that line, as the check after it finds it; otherwise the same values and reads.
TEST_F(RealIoTest, ReadElementsChecksALineWhoseRestRanIntoAFailedRead) {
  const ReadStep failed{"", platform::kErrorAccessDenied};
  const std::vector<std::vector<ReadStep>> scripts = {
      {ReadStep{"1 tail"}, failed, ReadStep{"\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"}},
      {ReadStep{"1\n-2.5\r"}, failed, ReadStep{"\n3\n4\n5\n6\n7\n8\n9\n10\n"}},
      {ReadStep{"1\n2\n3 x"}, ReadStep{"y\n4\n5\n6\n7\n8\n9\n10\n"}},
      {ReadStep{"1\n2\n3\n4\n5\n6\n7\n8\n9\n10 rest"}, failed, ReadStep{"\n"}},
      {ReadStep{"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"}},
  };
  for (const std::vector<ReadStep>& reads : scripts) {
    SCOPED_TRACE(::testing::Message() << "first read \"" << Printable(reads[0].bytes) << "\"");
    NumberLinesRun runs[2];
    for (int way = 0; way < 2; ++way) {
      static Elements elements;
      for (double& element : elements) element = -1.0;
      runs[way] = RunNumberLines(reads, [way](auto&) {
        if (way == 0) {
          ReadElements(elements);
          return;
        }
        PutText(ConsoleOutput, "vvedite 10 elementov massiva");
        PutLineEnd(ConsoleOutput);
        CheckIo();
        for (double& element : elements) {
          element = ReadRealLine(ConsoleInput);
          CheckIo();
        }
      });
      // The elements as the loop left them, those after a failed check too.
      for (const double element : elements) runs[way].values.push_back(Bits(element));
    }
    ExpectSameRuns(runs[0], runs[1]);
  }
}

}  // namespace
}  // namespace tenreals
