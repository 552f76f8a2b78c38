// Real numbers as text: what each typed text converts to, and the exact characters written.
#include "support/text/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/startup/program_frame.h"
#include "support/text/power_of_ten.h"
#include "support/x87/double_transfer.h"
#include "support/x87/float_unit.h"
#include "tests/oracle/extended_oracle.h"
#include "tests/testlib/default_float_unit.h"
#include "tests/testlib/extended_print.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/real_text_cases.h"

// Every allocation of the test program is counted, so that a test can show that the
// conversions make none.
namespace {
std::size_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace tenreals {
namespace {

using namespace real_text_cases;
using testing::ReadStep;
using testing::ScopedFakePlatform;

using RealTextTest = testing::DefaultFloatUnitTest;

// --- typed on a line, printed by a dialogue at width 5 with 2 decimals ---

struct TypedCase {
  const char* typed;
  const char* printed;  // including the blanks before it
};

TEST_F(RealTextTest, TypedNumbersPrintAsTheDialoguesShowThem) {
  const TypedCase cases[] = {
      {"0", " 0.00"},
      {"1", " 1.00"},
      {"-1", "-1.00"},
      {"0.005", " 0.01"},  // a tie on the digit string rounds up
      {"0.015", " 0.02"},  // the double is below 0.015, its digit string is not
      {"2.675", " 2.67"},
      {"1.005", " 1.00"},
      {"0.995", " 1.00"},
      {"0.125", " 0.13"},  // an exact tie rounds up, not to even
      {"-0.005", "-0.01"},
      {"12.5", "12.50"},
      {"-12.345", "-12.35"},
      {"9.999", "10.00"},
      {"99.995", "100.00"},
      {"123456.789", "123456.79"},
      {"-0.001", "-0.00"},
      {"-0", "-0.00"},
      {"1e-300", " 0.00"},
      {"4.9e-324", " 0.00"},
      {"1e17", "100000000000000000.00"},
      {"1e18", "1000000000000000000.00"},
      {"1e19", "10000000000000000000.00"},
      {"12345678901234567890", "12345678901234567170.00"},
      {"1e35", "99999999999999996900000000000000000.00"},
      {"1.3e36", "1300000000000000070000000000000000000.00"},
      {"1.33e36", " 1.3E+0036"},
      {"1.06e37", " 1.0E+0037"},  // normalized 10.6: the digits shown are cut
      {"1e300", " 1.0E+0300"},
      {"1.7976931348623157e308", " 1.8E+0308"},
      {"1e5120", " +Inf"},
      {"-1e5120", " -Inf"},
      {"0e5120", " +Inf"},
      {"-1e-5120", "-0.00"},
      {".", " 0.00"},
      {"e5", " 0.00"},
      {"-.", "-0.00"},
      {"+7", " 7.00"},
      {"   3.25", " 3.25"},
      {"1e99999999999999999999999", " +Inf"},
      {"5e-99999999999999999999999", " 0.00"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const RealParse parsed = ParseReal(c.typed);
    ASSERT_EQ(parsed.error_position, 0);
    EXPECT_EQ(Text(FormatReal(StoredAsDouble(parsed.value), 5, 2)), c.printed);
    EXPECT_EQ(FloatUnit().status & kTrappingFlags, 0);
  }
}

TEST_F(RealTextTest, SixtyFourDigitsPrintInTheExponentForm) {
  std::string digits;
  for (int i = 0; i < 64; ++i) digits += static_cast<char>('0' + (i + 1) % 10);
  const RealParse parsed = ParseReal(digits);
  ASSERT_EQ(parsed.error_position, 0);
  EXPECT_EQ(Text(FormatReal(StoredAsDouble(parsed.value), 5, 2)), " 1.2E+0063");
}

// --- nothing allocated ---

TEST_F(RealTextTest, ConversionsAllocateNothing) {
  ScopedFakePlatform fake;
  // The fake platform itself allocates when a stream opens and when a buffer is written out:
  // both streams are opened first, and what is written stays below the buffer size.
  fake->input.reads = {ReadStep{"0\r\n  -123456.789e-3\r\n1x\r\n" + std::string(70, '7') + "\r\n"}};
  ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  PutReal(ConsoleOutput, kExtendedPositiveZero, 5, 2);
  const Extended one = FromDouble(1);
  std::size_t length = 0;

  const std::size_t before = g_allocations;
  const Extended first = ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  ReadReal(ConsoleInput);
  DiscardLine(ConsoleInput);
  ReadReal(ConsoleInput);
  PutReal(ConsoleOutput, first, 5, 2);
  PutReal(ConsoleOutput, one, 30, -1);
  length += FormatReal(FromDouble(-1.3e36), 300, 216).length;
  length += FormatReal(one, 0, -1).length;
  length += ParseReal(std::string_view("1.5e300")).error_position;
  length += MakeDigitString(one, 252, FloatUnit()).length;
  length += static_cast<std::size_t>(NormalizeDecimal(FromDouble(1e-300), FloatUnit()).k + 1000);
  const std::size_t after = g_allocations;

  EXPECT_EQ(after, before);
  EXPECT_EQ(PendingIoError, kIoErrorInvalidNumber);
  EXPECT_EQ(length, 255U + 10U + 0U + 253U + 699U);
  FlushStream(ConsoleOutput);
  EXPECT_EQ(fake->output.Written(), " 0.00-123.46" + Blanks(4) + " 1.00000000000000000E+0000");
  // The counter does see allocations.
  const std::string probe(100, 'p');
  EXPECT_GT(g_allocations, after);
}

}  // namespace
}  // namespace tenreals
