// The bounded message formatter: every conversion, hostile formats and cut output.
#include "support/text/message_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/base/digits.h"

namespace tenreals {
namespace {

// Runs FormatMessageText on a buffer with 16 extra bytes behind the stated capacity. The '#'
// filling makes a write past the end visible, and a missing terminator too. The capacity must be
// at least 1, as the returned length has to stay below it.
std::string Format(std::string_view format, const std::vector<MessageArg>& args,
                   std::size_t capacity = 1024) {
  std::vector<char> buffer(capacity + 16, '#');
  const std::size_t length =
      FormatMessageText(format, args.data(), args.size(), buffer.data(), capacity);
  // EXPECT is needed here: the ASSERT macros leave with a plain return, which does not compile in
  // a function that returns a string.
  EXPECT_LT(length, capacity);
  EXPECT_EQ(buffer[length], '\0');
  // Nothing past the capacity is touched.
  for (std::size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << i;
  return std::string(buffer.data(), length);
}

struct FormatCase {
  const char* name;
  std::string_view format;
  std::vector<MessageArg> args;
  std::string expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside FormatCase.
// Without it a failure would show the raw bytes of the case.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class MessageFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MessageFormatTest, FillsAsExpected) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Format(c.format, c.args), c.expected);
}

using A = MessageArg;

// %x writes upper-case digits without padding. %p pads to 8 digits and jumps to 16 once the value
// needs more than 32 bits: 0xFFFFFFFF gives FFFFFFFF, 0x100000000 gives 0000000100000000. The kind
// of the argument decides over the letter, so a text under %d is still written as text.
INSTANTIATE_TEST_SUITE_P(
    Conversions, MessageFormatTest,
    ::testing::Values(
        FormatCase{"plain", "no conversions", {}, "no conversions"},
        FormatCase{"text", "a %s b", {A::Text("xyz")}, "a xyz b"},
        FormatCase{"empty_text", "[%s]", {A::Text("")}, "[]"},
        FormatCase{"decimal", "I/O error %d", {A::Number(105)}, "I/O error 105"},
        FormatCase{"negative_decimal", "I/O error %d", {A::Number(-5)}, "I/O error -5"},
        FormatCase{"most_negative", "%d", {A::Number(INT64_MIN)}, "-9223372036854775808"},
        FormatCase{"int32_min", "%d", {A::Number(INT32_MIN)}, "-2147483648"},
        FormatCase{"zero_decimal", "%d", {A::Number(0)}, "0"},
        FormatCase{"hex_no_leading_zeros", "%x", {A::Number(0xC000001D)}, "C000001D"},
        FormatCase{"hex_small", "%x", {A::Number(0x1A)}, "1A"},
        FormatCase{"hex_zero", "%x", {A::Number(0)}, "0"},
        FormatCase{"pointer_zero", "%p", {A::Address(0)}, "00000000"},
        FormatCase{"pointer_small", "%p", {A::Address(0x1234)}, "00001234"},
        FormatCase{"pointer_32_bits", "%p", {A::Address(0xFFFFFFFFu)}, "FFFFFFFF"},
        FormatCase{"pointer_beyond_32_bits", "%p", {A::Number(0x100000000)}, "0000000100000000"},
        FormatCase{"pointer_full_64_bits", "%p", {A::Number(-1)}, "FFFFFFFFFFFFFFFF"},
        FormatCase{"pointer_typical", "%p", {A::Number(0x000055D4C3A2B123)}, "000055D4C3A2B123"},
        FormatCase{"in_order",
                   "Access violation at address %p in module '%s'. %s of address %p",
                   {A::Address(0x401A2B), A::Text("prog"), A::Text("Write"), A::Address(8)},
                   "Access violation at address 00401A2B in module 'prog'. Write of address "
                   "00000008"},
        FormatCase{"percent_sign", "100%% sure %d", {A::Number(7)}, "100% sure 7"},
        // A format from a satellite file may not match the arguments: nothing is over-read,
        // directives without an argument stay as they stand.
        FormatCase{"placeholder_left_in", "External exception %x", {}, "External exception %x"},
        FormatCase{"more_directives_than_args", "%s %s %s", {A::Text("one")}, "one %s %s"},
        FormatCase{"unknown_conversions", "%n %5d %q %ld", {A::Number(1)}, "%n %5d %q %ld"},
        FormatCase{"lone_percent_at_end", "50%", {A::Number(1)}, "50%"},
        FormatCase{"text_for_number_directive",
                   "%d %x %p",
                   {A::Text("a"), A::Text("b"), A::Text("c")},
                   "a b c"},
        FormatCase{"number_for_text_directive", "%s", {A::Number(-42)}, "-42"},
        FormatCase{"extra_args_ignored", "%s", {A::Text("a"), A::Text("b")}, "a"},
        FormatCase{
            "text_with_percent_is_not_reformatted", "%s%s", {A::Text("%s"), A::Text("x")}, "%sx"}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) {
      // The names become part of the test names, so they must be unique and made of letters,
      // digits and underscores.
      return std::string(param_info.param.name);
    });

// One byte of the capacity goes to the NUL.
TEST(MessageFormatCut, StopsAtCapacityAndEndsWithNul) {
  const std::string long_text(3000, 'x');
  const std::vector<MessageArg> args = {A::Text(long_text)};
  EXPECT_EQ(Format("%s", args, 1024), std::string(1023, 'x'));
  // Capacity 8 leaves 7 characters: "ab" and five of the x; "cd" is not reached.
  EXPECT_EQ(Format("ab%scd", args, 8), "abxxxxx");
  EXPECT_EQ(Format("%d", {A::Number(123456789)}, 5), "1234");
  // The value is padded to 0000000100000000 before the cut, so the three characters that fit are
  // leading zeros.
  EXPECT_EQ(Format("%p", {A::Number(0x100000000)}, 4), "000");
  EXPECT_EQ(Format("anything", {}, 1), "");
}

// With capacity 0 there is no room even for the NUL, so Format and its terminator check cannot be
// used. The guard is a real byte, which would show a write.
TEST(MessageFormatCut, ZeroCapacityWritesNothing) {
  char guard = '#';
  EXPECT_EQ(FormatMessageText("abc", nullptr, 0, &guard, 0), 0u);
  EXPECT_EQ(guard, '#');
}

// The minimum pads with zeros but does not cut: 0x123456789 with minimum 8 keeps its nine digits.
// A minimum of 20 is held to 16, the width of a 64-bit value.
TEST(HexDigits, MinimumAndFullWidth) {
  struct Case {
    std::uint64_t value;
    std::size_t min_digits;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, "0"},
      {0, 8, "00000000"},
      {0xABC, 8, "00000ABC"},
      {0xDEADBEEF, 8, "DEADBEEF"},
      {0x123456789, 8, "123456789"},
      {UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"},
      {0x10, 1, "10"},
      {5, 20, "0000000000000005"},
  };
  for (const Case& c : cases) {
    // Exactly 16 bytes, with no place for a NUL: the result is read by its returned count.
    char out[16];
    const std::size_t n = WriteHex(out, c.value, c.min_digits);
    EXPECT_EQ(std::string(out, n), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace tenreals
