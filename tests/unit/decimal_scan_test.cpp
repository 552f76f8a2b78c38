// The one scanner of the number syntax: what it finds in a text and in a token, and where it
// stops on a malformed one.
#include "support/text/decimal_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tenreals {
namespace {

struct ScanCase {
  std::string_view text;
  bool negative;
  std::uint32_t integer_digits;
  bool point;
  std::uint32_t fraction_digits;
  std::uint64_t whole;
  std::int32_t decimal_exponent;
  std::uint32_t exponent_digits;
  std::int32_t error_position;
};

DecimalToken ScanText(std::string_view text) {
  const auto* first = reinterpret_cast<const unsigned char*>(text.data());
  return ScanDecimal<false>(first, first + text.size());
}

void ExpectScan(const DecimalToken& token, const ScanCase& c) {
  EXPECT_EQ(token.negative, c.negative);
  EXPECT_EQ(token.integer_digits, c.integer_digits);
  EXPECT_EQ(token.point, c.point);
  EXPECT_EQ(token.fraction_digits, c.fraction_digits);
  // The runs hold the digits before any error.
  EXPECT_EQ(token.whole, c.whole);
  if (c.error_position == 0) {
    EXPECT_EQ(token.decimal_exponent, c.decimal_exponent);
    EXPECT_EQ(token.exponent_digits, c.exponent_digits);
  }
  EXPECT_EQ(token.error_position, c.error_position);
}

TEST(DecimalScanTest, ATextGivesItsPartsAndThePositionOfAnError) {
  const ScanCase cases[] = {
      // text, negative, integer digits, point, fraction digits, whole, decimal exponent,
      // exponent digits, error position
      {"0", false, 1, false, 0, 0, 0, 0, 0},
      {"-12.50", true, 2, true, 2, 1250, -2, 0, 0},
      {"+7", false, 1, false, 0, 7, 0, 0, 0},
      {"   42", false, 2, false, 0, 42, 0, 0, 0},
      {".5", false, 0, true, 1, 5, -1, 0, 0},
      {"5.", false, 1, true, 0, 5, 0, 0, 0},
      {".", false, 0, true, 0, 0, 0, 0, 0},
      {"E5", false, 0, false, 0, 0, 5, 1, 0},  // no digits, a well-formed zero
      {"1.5e+3", false, 1, true, 1, 15, 2, 1, 0},
      {"1E-0010", false, 1, false, 0, 1, -10, 4, 0},
      {"123456789012345678", false, 18, false, 0, 123456789012345678ULL, 0, 0, 0},
      // Saturated exponents, and a written exponent held at its cap.
      {"1e6000", false, 1, false, 0, 1, 5120, 4, 0},
      {"0.001e-9999", false, 1, true, 3, 1, -5120, 4, 0},
      {"1e99999999999999999999", false, 1, false, 0, 1, 5120, 20, 0},
      // Malformed: the position of the offending character, or the length plus 1.
      {"", false, 0, false, 0, 0, 0, 0, 1},
      {"   ", false, 0, false, 0, 0, 0, 0, 4},
      {"-", true, 0, false, 0, 0, 0, 0, 2},
      {"+x", false, 0, false, 0, 0, 0, 0, 2},
      {"12x", false, 2, false, 0, 12, 0, 0, 3},
      {"1.2.3", false, 1, true, 1, 12, 0, 0, 4},
      {"1e", false, 1, false, 0, 1, 0, 0, 3},
      {"1e+", false, 1, false, 0, 1, 0, 0, 4},
      {"1ex", false, 1, false, 0, 1, 0, 0, 3},
      {"2.5e3x", false, 1, true, 1, 25, 0, 0, 6},
      {"1 2", false, 1, false, 0, 1, 0, 0, 2},
      {"1\t", false, 1, false, 0, 1, 0, 0, 2},
      {"--1", true, 0, false, 0, 0, 0, 0, 2},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\"");
    const DecimalToken token = ScanText(c.text);
    ExpectScan(token, c);
    EXPECT_EQ(token.length, c.text.size());
  }
}

TEST(DecimalScanTest, ATokenEndsAtABlankOrItsLimitAndAMalformedOneRunsToItsEnd) {
  struct TokenCase {
    std::string_view bytes;
    std::size_t limit;  // the bytes the scanner may look at
    std::uint32_t length;
    std::int32_t error_position;
    std::uint64_t whole;
  };
  const TokenCase cases[] = {
      {"12 34", 5, 2, 0, 12},      {"12\r\n", 4, 2, 0, 12},
      {"-3.25\x1a", 6, 5, 0, 325}, {"1234", 2, 2, 0, 12},  // cut at the limit
      {"12x4 5", 6, 4, 3, 12},                             // the error, then on to the blank
      {"-\n", 2, 1, 2, 0},                                 // the sign alone: more was required
      {"1e\t", 3, 2, 3, 1},                                // the exponent letter alone
      {"1e+5 ", 5, 4, 0, 1},       {"9999999999999999999 ", 20, 19, 0, 9999999999999999999ULL},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.bytes) + "\"");
    const auto* first = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const DecimalToken token = ScanDecimal<true>(first, first + c.limit);
    EXPECT_EQ(token.length, c.length);
    EXPECT_EQ(token.error_position, c.error_position);
    EXPECT_EQ(token.whole, c.whole);
  }
}

TEST(DecimalScanTest, TheDigitsStandInTheirRunsOnEitherSideOfThePoint) {
  const std::string text = "-0012345678901234567890.0987654321e-7";
  const DecimalToken token = ScanText(text);
  ASSERT_EQ(token.error_position, 0);
  EXPECT_EQ(token.integer_digits, 22U);
  EXPECT_EQ(token.fraction_digits, 10U);
  EXPECT_EQ(token.decimal_exponent, -17);
  std::string digits;
  for (std::uint32_t i = 0; i < token.DigitCount(); ++i) {
    digits += static_cast<char>('0' + token.DigitAt(i));
  }
  EXPECT_EQ(digits, "00123456789012345678900987654321");
  // Past 19 digits the integer wraps: only its low 64 bits are kept.
  std::uint64_t wrapped = 0;
  for (const char c : digits) wrapped = wrapped * 10 + static_cast<std::uint64_t>(c - '0');
  EXPECT_EQ(token.whole, wrapped);
}

}  // namespace
}  // namespace tenreals
