/*
 * Drives the console streams against a fake platform and checks both what the caller sees and how
 * many reads and writes it takes. A test sets up read steps, short writes or error codes on the
 * fake, calls the stream functions, then compares bytes, call counts, buffer position and
 * PendingIoError. The streams and PendingIoError are globals, so a scenario begins with a fake of
 * its own and relies on finding the streams closed. A stream opens on first use, so the handle's
 * type and validity must be set before that call. The expected counts rest on a buffer of 128
 * bytes.
 */
#include "support/runtime/console_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

using testing::ReadStep;
using testing::ScopedFakePlatform;

// The limit keeps a stream that never reports its end from hanging the test. The longest input
// here, 305 bytes, stays well below it.
std::string TakeAll(int limit = 1000) {
  std::string taken;
  for (int i = 0; i < limit; ++i) {
    const int c = TakeChar(ConsoleInput);
    if (c == kEndOfInput) break;
    taken.push_back(static_cast<char>(c));
  }
  return taken;
}

TEST(ConsoleInputTest, FailedOpeningLeaves104AndActsAsEndOfInputUntilItOpens) {
  ScopedFakePlatform fake;
  fake->input.valid = false;
  EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  EXPECT_EQ(PendingIoError, kIoErrorInputNotOpen);
  EXPECT_EQ(ConsoleInput.mode, StreamMode::kClosed);
  // Cleared so that the code seen below can only come from SkipBlanks, which tries to open the
  // stream itself and answers true at the end of input.
  PendingIoError = 0;
  EXPECT_TRUE(SkipBlanks(ConsoleInput));
  EXPECT_EQ(PendingIoError, kIoErrorInputNotOpen);

  // The next operation tries again.
  fake->input.valid = true;
  fake->input.reads = {ReadStep{"x"}};
  EXPECT_EQ(TakeChar(ConsoleInput), 'x');
}

TEST(ConsoleInputTest, ChunksAndLongLinesAreInvisibleToTheCaller) {
  ScopedFakePlatform fake;
  const std::string line(300, 'a');
  // The first CR LF is split between the second and third read, so a line end must survive a
  // refill between its two bytes.
  fake->input.reads = {ReadStep{"1"}, ReadStep{"2\r"}, ReadStep{"\n" + line}, ReadStep{"\n"}};
  EXPECT_EQ(TakeAll(), "12\r\n" + line + "\n");
  // No read asks for more than the buffer holds: the 301 bytes took three refills.
  EXPECT_EQ(fake->input.read_calls, 1 + 1 + 3 + 1 + 1);
}

TEST(ConsoleInputTest, EndOfInputIsStickyWithoutFurtherReads) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{"ab"}};
  EXPECT_EQ(TakeAll(), "ab");
  // Two by now: the read that brought "ab" and the one that came back empty.
  const int reads = fake->input.read_calls;
  fake->input.reads = {ReadStep{"late"}};  // would be delivered by another read
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  EXPECT_EQ(fake->input.read_calls, reads);
  EXPECT_EQ(PendingIoError, 0);
}

TEST(ConsoleInputTest, AByte26EndsTheInputAndHidesWhatFollows) {
  ScopedFakePlatform fake;
  // The literal is split after \x1A because c and d are hexadecimal digits and would otherwise be
  // read as part of the escape.
  fake->input.reads = {ReadStep{std::string("ab\x1A"
                                            "cd",
                                            5)},
                       ReadStep{"ef"}};
  EXPECT_EQ(TakeAll(), "ab");
  EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
  EXPECT_TRUE(SkipBlanks(ConsoleInput));
  // The end is remembered after byte 26: neither the "cd" left in the buffer nor the queued "ef"
  // is reached.
  EXPECT_EQ(fake->input.read_calls, 1);
}

TEST(ConsoleInputTest, BrokenPipeIsTheEndAndOtherReadErrorsArePending) {
  {
    ScopedFakePlatform fake;
    // On Windows a pipe whose writer has closed gives this code instead of an empty read, so it
    // must not surface as an error.
    fake->input.reads = {ReadStep{"a"}, ReadStep{"", platform::kErrorBrokenPipe}};
    EXPECT_EQ(TakeAll(), "a");
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
    EXPECT_EQ(fake->input.read_calls, 2);  // ended: no more reads
  }
  {
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{"", platform::kErrorAccessDenied}, ReadStep{"z"}};
    EXPECT_EQ(TakeChar(ConsoleInput), kEndOfInput);
    // The platform's code for access denied is passed on unchanged, while the caller still gets
    // kEndOfInput for this one call.
    EXPECT_EQ(PendingIoError, 5);
    // Not ended: the next TakeChar reads again.
    EXPECT_EQ(TakeChar(ConsoleInput), 'z');
  }
}

TEST(ConsoleInputTest, SkipBlanksSkipsControlCodesAndLineEndsButNotHighBytes) {
  ScopedFakePlatform fake;
  fake->input.reads = {ReadStep{std::string(" \t\r\n\x01\x1F\x7F", 7)}, ReadStep{"\xC0"
                                                                                 "x"}};
  // Six bytes, all at or below 32, are skipped. False means a byte is waiting, and it stays in the
  // stream for the next TakeChar.
  EXPECT_FALSE(SkipBlanks(ConsoleInput));
  EXPECT_EQ(TakeChar(ConsoleInput), 0x7F);
  EXPECT_FALSE(SkipBlanks(ConsoleInput));
  // Bytes come out as 0 to 255: a sign-extended 0xC0 would be -64 and could be confused with a
  // negative marker.
  EXPECT_EQ(TakeChar(ConsoleInput), 0xC0);
}

TEST(ConsoleInputTest, DiscardLineEndsAtLfCrLfAndTheEndButNotAtALoneCr) {
  struct Case {
    std::string input;
    std::string rest;  // what TakeChar delivers after one DiscardLine
  };
  const Case cases[] = {
      {"abc\ndef", "def"}, {"abc\r\ndef", "def"},
      {"a\rb\nc", "c"},                  // the lone CR is skipped with the line
      {"a\r\r\nc", "c"},                 // CR, then CR LF
      {"\ndef", "def"},    {"abc", ""},  // stops at the end, no error
      {"a\r", ""},
  };
  for (const Case& c : cases) {
    // A new fake for each case, because TakeAll runs to the end of input and that end is sticky.
    ScopedFakePlatform fake;
    fake->input.reads = {ReadStep{c.input}};
    DiscardLine(ConsoleInput);
    EXPECT_EQ(TakeAll(), c.rest) << c.input;
    EXPECT_EQ(PendingIoError, 0);
  }
}

TEST(ConsoleOutputTest, FilesAndPipesWriteWholeBlocksOfBufferSize) {
  for (std::uint32_t type : {platform::kFileTypeDisk, platform::kFileTypePipe}) {
    ScopedFakePlatform fake;
    fake->output.file_type = type;
    for (int i = 0; i < 30; ++i) {
      PutText(ConsoleOutput, "line of ten");
      PutLineEnd(ConsoleOutput);
    }
    // 30 lines of 11 + 2 bytes are 390 = 3 * 128 + 6. Blocks are cut without regard to line ends,
    // and the last 6 bytes wait for CloseStream.
    EXPECT_EQ(fake->output.WriteSizes(), (std::vector<std::size_t>{128, 128, 128}));
    CloseStream(ConsoleOutput);
    EXPECT_EQ(fake->output.WriteSizes(), (std::vector<std::size_t>{128, 128, 128, 6}));
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += "line of ten\r\n";
    EXPECT_EQ(fake->output.Written(), expected);
  }
}

TEST(ConsoleOutputTest, ARunEndingAtTheBufferEndLeavesItWrittenOutAndEmpty) {
  ScopedFakePlatform fake;
  // PutText writes a full buffer out before it returns. PutChar differs: it leaves the full buffer
  // for the next write.
  PutText(ConsoleOutput, std::string(128, 'x'));
  EXPECT_EQ(fake->output.WriteSizes(), (std::vector<std::size_t>{128}));
  EXPECT_EQ(ConsoleOutput.position, 0u);
}

TEST(ConsoleOutputTest, ADeviceWritesOutAtEveryLineEndOnly) {
  ScopedFakePlatform fake;
  fake->output.file_type = platform::kFileTypeChar;
  PutText(ConsoleOutput, "vvedite ");
  PutInteger(ConsoleOutput, 10);
  EXPECT_TRUE(fake->output.writes.empty());
  PutLineEnd(ConsoleOutput);
  PutText(ConsoleOutput, "Exit?(y/n)");
  PutLineEnd(ConsoleOutput);
  PutText(ConsoleOutput, "no line end");
  // The text and the number share one write because only the line end triggers it; the third text
  // is still in the buffer here.
  EXPECT_EQ(fake->output.writes, (std::vector<std::string>{"vvedite 10\r\n", "Exit?(y/n)\r\n"}));
  FlushStream(ConsoleOutput);
  EXPECT_EQ(fake->output.writes.back(), "no line end");
}

TEST(ConsoleOutputTest, OpeningFailsWith105AndReleasesAHandleOfUnknownType) {
  {
    ScopedFakePlatform fake;
    fake->output.file_type = platform::kFileTypeUnknown;
    // The text is dropped when opening fails; it is not kept for a later successful opening.
    PutText(ConsoleOutput, "lost");
    EXPECT_EQ(PendingIoError, kIoErrorOutputNotOpen);
    EXPECT_TRUE(fake->output.closed);
    EXPECT_EQ(ConsoleOutput.mode, StreamMode::kClosed);
    PutLineEnd(ConsoleOutput);
    FlushStream(ConsoleOutput);
    EXPECT_TRUE(fake->output.writes.empty());
  }
  {
    ScopedFakePlatform fake;
    fake->output.valid = false;
    PutChar(ConsoleOutput, 'x');
    EXPECT_EQ(PendingIoError, kIoErrorOutputNotOpen);
    // A later write tries to open the stream again.
    fake->output.valid = true;
    PendingIoError = 0;
    PutText(ConsoleOutput, "ok");
    FlushStream(ConsoleOutput);
    EXPECT_EQ(PendingIoError, 0);
    // Only "ok" arrives: the 'x' put while the handle was invalid is gone.
    EXPECT_EQ(fake->output.Written(), "ok");
  }
}

TEST(ConsoleOutputTest, AFailedWriteOutLosesTheBufferAndTheStreamGoesOn) {
  ScopedFakePlatform fake;
  fake->output.write_errors = {platform::kErrorNoData};
  // 128 bytes go into the failing block, and the remaining 2 are dropped as well, which is why the
  // position is 0 and not 2.
  PutText(ConsoleOutput, std::string(130, 'a'));  // the first block fails; the rest is dropped
  EXPECT_EQ(PendingIoError, static_cast<std::int32_t>(platform::kErrorNoData));
  EXPECT_EQ(ConsoleOutput.position, 0u);
  PutText(ConsoleOutput, "after");
  CloseStream(ConsoleOutput);
  EXPECT_EQ(fake->output.Written(), "after");
}

TEST(ConsoleOutputTest, AShortWriteIsFollowedByWritesOfTheRestUntilAllIsTaken) {
  ScopedFakePlatform fake;
  fake->output.short_write = 3;
  PutText(ConsoleOutput, "abcdefgh");
  FlushStream(ConsoleOutput);
  EXPECT_EQ(PendingIoError, 0);
  // Each call takes at most 3 bytes, so 8 bytes need 3 + 3 + 2, each write starting where the last
  // one stopped.
  EXPECT_EQ(fake->output.writes, (std::vector<std::string>{"abc", "def", "gh"}));
  EXPECT_EQ(ConsoleOutput.position, 0u);
}

TEST(ConsoleOutputTest, AWriteOutThatStopsPartWayFailsAndDropsTheRest) {
  struct Case {
    const char* name;
    std::uint32_t first_count;   // what the first call takes
    std::uint32_t second_error;  // the second call's code; 0: it takes nothing without one
    std::int32_t pending;
  };
  for (const Case c :
       {Case{"the rest fails", 100, platform::kErrorFileTooLarge, 223},
        Case{"the rest is not taken", 100, 0, 31}, Case{"nothing is taken", 0, 0, 31}}) {
    ScopedFakePlatform fake;
    fake->output.short_write = c.first_count;
    if (c.second_error != 0) {
      // The leading 0 lets the first call succeed with its 100 bytes, so the error meets the call
      // for the remaining 28.
      fake->output.write_errors = {0, c.second_error};
    } else if (c.first_count > 0) {
      // Calls: GetStdHandle, GetFileType, the first WriteFile, the second.
      fake->injection.call = 3;
      // The call number counts from 0, so 3 is the second WriteFile, which then takes nothing and
      // reports no error.
      fake->injection.short_count = 0;
    }
    PutText(ConsoleOutput, std::string(128, 'a'));  // a full block is written out at once
    EXPECT_EQ(PendingIoError, c.pending) << c.name;
    EXPECT_EQ(fake->output.Written(), std::string(c.first_count, 'a')) << c.name;
    // A call that takes nothing ends the write-out with code 31. Trying again instead could loop
    // forever on a handle that makes no progress.
    EXPECT_EQ(fake->CallsOf("WriteFile").size(), c.first_count == 0 ? 1u : 2u) << c.name;
    // The failed write-out dropped the buffer; the stream goes on.
    PendingIoError = 0;
    fake->output.short_write.reset();
    PutText(ConsoleOutput, "next");
    FlushStream(ConsoleOutput);
    ASSERT_FALSE(fake->output.writes.empty()) << c.name;
    EXPECT_EQ(fake->output.writes.back(), "next") << c.name;
  }
}

TEST(ConsoleOutputTest, ALaterErrorReplacesAnEarlierOneWithinAStatement) {
  ScopedFakePlatform fake;
  // Each text below is one full block and so causes one write, which uses up one code: 5 first,
  // then 112.
  fake->output.write_errors = {platform::kErrorAccessDenied, platform::kErrorDiskFull};
  PutText(ConsoleOutput, std::string(128, 'a'));
  EXPECT_EQ(PendingIoError, 5);
  // Nothing skips its work because an error is pending.
  PutText(ConsoleOutput, std::string(128, 'b'));
  EXPECT_EQ(PendingIoError, 112);
}

TEST(ConsoleOutputTest, PutIntegerWritesEveryDigitAndNeverCuts) {
  struct Case {
    std::int32_t value;
    std::int32_t width;
    std::string text;
  };
  // The width is a minimum: 42 in width 5 gets three blanks, a number longer than its width is
  // written whole, and a negative width adds nothing. The smallest value is included because its
  // magnitude does not fit in std::int32_t.
  const Case cases[] = {
      {0, 0, "0"},
      {10, 0, "10"},
      {-7, 0, "-7"},
      {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 0, "-2147483648"},
      {-2147483647 - 1, 3, "-2147483648"},
      {42, 5, "   42"},
      {-42, -5, "-42"},
  };
  for (const Case& c : cases) {
    ScopedFakePlatform fake;
    PutInteger(ConsoleOutput, c.value, c.width);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), c.text) << c.value;
  }
}

TEST(ConsoleOutputTest, BlankFillComesInBlocksOf64AndStopsAfterAFailedBlock) {
  {
    ScopedFakePlatform fake;
    // Width 100 less 6 characters leaves 94 blanks, put as blocks of 64 and 30.
    PutText(ConsoleOutput, "abcdef", 100);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), std::string(94, ' ') + "abcdef");
  }
  {
    // 100 bytes wait; the first block of 64 blanks fills the buffer, whose write-out fails:
    // the fill ends there, and the text itself is still written.
    ScopedFakePlatform fake;
    fake->output.write_errors = {platform::kErrorDiskFull};
    PutText(ConsoleOutput, std::string(100, 'w'));
    // Only 28 of the first 64 blanks fit behind the 100 waiting bytes. The failed write loses all
    // 128, the other 36 blanks are dropped and the block of 30 is not started.
    PutText(ConsoleOutput, "abcdef", 100);
    EXPECT_EQ(PendingIoError, 112);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), "abcdef");
  }
  {
    // The same with a working write: all 94 blanks arrive.
    ScopedFakePlatform fake;
    PutText(ConsoleOutput, std::string(100, 'w'));
    PutText(ConsoleOutput, "abcdef", 100);
    FlushStream(ConsoleOutput);
    EXPECT_EQ(fake->output.Written(), std::string(100, 'w') + std::string(94, ' ') + "abcdef");
  }
}

TEST(ConsoleOutputTest, PutCharLeavesAFullBufferWaitingUntilTheNextWrite) {
  ScopedFakePlatform fake;
  PutText(ConsoleOutput, std::string(127, 'a'));
  PutChar(ConsoleOutput, '+');
  EXPECT_TRUE(fake->output.writes.empty());
  // The position may equal the buffer size, so PutChar has to check for a full buffer before it
  // stores a byte.
  EXPECT_EQ(ConsoleOutput.position, 128u);
  PutChar(ConsoleOutput, '=');
  EXPECT_EQ(fake->output.WriteSizes(), (std::vector<std::size_t>{128}));
  EXPECT_EQ(ConsoleOutput.position, 1u);
}

TEST(ConsoleOutputTest, FlushAndCloseOfStreamsThatAreNotOpenForOutputDoNothing) {
  ScopedFakePlatform fake;
  FlushStream(ConsoleOutput);
  CloseStream(ConsoleError);
  CloseStream(ConsoleInput);
  // Neither call may open a stream just to flush or close it, so the platform sees no call at all.
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(PendingIoError, 0);
}

}  // namespace
}  // namespace tenreals
