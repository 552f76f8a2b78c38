// The one scanner of the number syntax: what it finds in a text and in a token, and where it
// stops on a malformed one.
#include "support/text/decimal_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The syntax read one character at a time, as plainly as it can be written: what the scanner must
// find in every text and token, whichever way it reads them.
struct Expected {
  bool negative = false;
  std::uint32_t digits_at = 0;
  std::uint32_t integer_digits = 0;
  bool point = false;
  std::uint32_t fraction_at = 0;
  std::uint32_t fraction_digits = 0;
  std::uint64_t whole = 0;
  std::int32_t decimal_exponent = 0;
  std::uint32_t exponent_digits = 0;
  std::int32_t error_position = 0;
  std::uint32_t length = 0;
};

Expected ScanOneByOne(std::string_view bytes, bool as_token) {
  Expected e;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto digit = [&](std::size_t at) { return at < n && bytes[at] >= '0' && bytes[at] <= '9'; };
  auto at_end = [&] { return i == n || (as_token && static_cast<unsigned char>(bytes[i]) <= ' '); };
  auto fail = [&] {
    e.error_position = static_cast<std::int32_t>(i + 1);
    if (as_token) {
      while (i<n&& static_cast<unsigned char>(bytes[i])> ' ') ++i;
    } else {
      i = n;
    }
    e.length = static_cast<std::uint32_t>(i);
    return e;
  };
  if (!as_token) {
    while (i < n && bytes[i] == ' ') ++i;
    if (i == n) {
      e.digits_at = e.fraction_at = static_cast<std::uint32_t>(i);
      return fail();
    }
  }
  e.negative = bytes[i] == '-';
  if (bytes[i] == '-' || bytes[i] == '+') ++i;
  const std::size_t after_sign = i;
  e.digits_at = static_cast<std::uint32_t>(i);
  for (; digit(i); ++i, ++e.integer_digits) e.whole = e.whole * 10 + (bytes[i] - '0');
  if (i < n && bytes[i] == '.') {
    e.point = true;
    ++i;
  }
  e.fraction_at = static_cast<std::uint32_t>(i);
  for (; digit(i); ++i, ++e.fraction_digits) e.whole = e.whole * 10 + (bytes[i] - '0');
  std::int64_t exponent = 0;
  if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
    for (; digit(i); ++i, ++e.exponent_digits) {
      if (exponent < 1000000) exponent = exponent * 10 + (bytes[i] - '0');
    }
    if (e.exponent_digits == 0) return fail();
    if (negative) exponent = -exponent;
  }
  if (i == after_sign || !at_end()) return fail();
  // Beyond the limit every exponent scales alike.
  e.decimal_exponent = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      exponent - e.fraction_digits, -kDecimalExponentLimit, kDecimalExponentLimit));
  e.length = static_cast<std::uint32_t>(i);
  return e;
}

// Whether the scanner found what the characters one by one give; a difference is reported.
bool ScansAsOneByOne(const DecimalToken& token, const unsigned char* first, const Expected& e,
                     const std::string& what) {
  const bool exponent_as_expected = e.error_position == 0
                                        ? token.decimal_exponent == e.decimal_exponent &&
                                              token.exponent_digits == e.exponent_digits
                                        : token.decimal_exponent == kDecimalExponentLimit;
  const auto digits_at = static_cast<std::uint32_t>(token.digits - first);
  const auto fraction_at = static_cast<std::uint32_t>(token.fraction - first);
  if (token.negative == e.negative && digits_at == e.digits_at &&
      token.integer_digits == e.integer_digits && token.point == e.point &&
      fraction_at == e.fraction_at && token.fraction_digits == e.fraction_digits &&
      token.whole == e.whole && token.error_position == e.error_position &&
      token.length == e.length && exponent_as_expected) {
    return true;
  }
  ADD_FAILURE() << what << ": negative " << token.negative << " digits at " << token.digits - first
                << " integer digits " << token.integer_digits << " point " << token.point
                << " fraction at " << token.fraction - first << " fraction digits "
                << token.fraction_digits << " whole " << token.whole << " decimal exponent "
                << token.decimal_exponent << " exponent digits " << token.exponent_digits
                << " error at " << token.error_position << " length " << token.length
                << "; expected " << e.negative << " " << e.digits_at << " " << e.integer_digits
                << " " << e.point << " " << e.fraction_at << " " << e.fraction_digits << " "
                << e.whole << " " << e.decimal_exponent << " " << e.exponent_digits << " "
                << e.error_position << " " << e.length;
  return false;
}

// Every text and token of up to five characters over an alphabet of the syntax's characters and
// of characters that end or break it, and random longer ones; each token with digits after its
// end that the scanner must not take, and with every count of bytes it may look at, so that the
// short counts and the full word of eight are all met.
TEST(DecimalScanTest, EveryShortTextAndTokenScansAsTheCharactersOneByOne) {
  constexpr std::string_view kAlphabet{"07.-+eE x\n\x1a\0", 12};
  std::vector<std::string> texts;
  std::vector<std::string> level{""};
  for (int length = 0; length <= 5; ++length) {
    texts.insert(texts.end(), level.begin(), level.end());
    std::vector<std::string> next;
    for (const std::string& t : level) {
      for (const char c : kAlphabet) next.push_back(t + c);
    }
    level = std::move(next);
  }
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto below = [&](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  for (int i = 0; i < 100000; ++i) {
    std::string t;
    const std::size_t length = 6 + below(15);
    for (std::size_t k = 0; k < length; ++k) {
      // Mostly digits, so that long runs and runs of every length around eight come up.
      t += below(3) != 0 ? static_cast<char>('0' + below(10)) : kAlphabet[below(kAlphabet.size())];
    }
    texts.push_back(t);
  }
  int mismatches = 0;
  for (const std::string& text : texts) {
    if (mismatches > 20) break;
    const auto* first = reinterpret_cast<const unsigned char*>(text.data());
    mismatches += !ScansAsOneByOne(ScanDecimal<false>(first, first + text.size()), first,
                                   ScanOneByOne(text, false), "text \"" + text + "\"");
    if (text.empty() || static_cast<unsigned char>(text[0]) <= ' ') continue;
    // A token in a reader's buffer, the bytes past its limit digits.
    const std::string bytes = text + "99999999";
    const auto* buffer = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t limit = 1; limit <= text.size(); ++limit) {
      mismatches += !ScansAsOneByOne(ScanDecimal<true>(buffer, buffer + limit), buffer,
                                     ScanOneByOne(std::string_view(bytes).substr(0, limit), true),
                                     "token \"" + text + "\" limit " + std::to_string(limit));
    }
  }
}

}  // namespace
}  // namespace tenreals
