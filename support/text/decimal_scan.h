// The one scanner of the number syntax. Its contract, the grammar of a number:
//
//   number   = [sign] mantissa [exponent]     with at least one character after the sign
//   mantissa = {digit} ["." {digit}]          either run may be empty, and so may both
//   exponent = ("E" | "e") [sign] digit {digit}
//   sign     = "+" | "-"
//
// So "." and "-." are zero, and so are a lone exponent part ("E5") and a sign with one ("-e7"),
// negative after "-"; a sign alone ("-", "+") and an empty text are malformed, at the position
// after their end. The exponent counts by its full value, however many digits it has; all digits
// of the mantissa count. Any other character is malformed at its own position.
//
// A text is scanned once into a DecimalToken, and every conversion of it (the general steps and
// the fast ones) takes its value from that: the sign, where the digit runs stand and how long
// they are, their value as an integer while it fits, the decimal exponent and the pending error.
//
// Two ways to delimit what is scanned. A text (ParseReal) is all of [first, end), leading spaces
// skipped. A token (read from a stream) starts at a character above blank and ends at its first
// blank (IsBlank, the token-end rule) or at `end`, whichever comes first; the caller sets `end`
// so that the token has at most 64 characters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/text/power_of_ten.h"

namespace tenreals {

// Decimal exponents of this magnitude or more saturate the scaling.
inline constexpr std::int32_t kDecimalExponentLimit = 5120;

struct DecimalToken {
  // The digits before the point, and those after it; the point, when there is one, stands just
  // before `fraction`. Empty runs point where they would be.
  const unsigned char* digits = nullptr;
  const unsigned char* fraction = nullptr;
  std::uint32_t integer_digits = 0;
  std::uint32_t fraction_digits = 0;
  // The value of all the digits as an integer, modulo 2^64: exact for up to 19 digits.
  std::uint64_t whole = 0;
  // The written exponent less the count of fraction digits, brought within
  // +-kDecimalExponentLimit, where every exponent beyond saturates alike.
  std::int32_t decimal_exponent = 0;
  // The digits written after the exponent letter.
  std::uint32_t exponent_digits = 0;
  // The characters scanned from `first`: a text's all, a token's up to its end.
  std::uint32_t length = 0;
  // 0 for a well-formed number; otherwise the 1-based position of the offending character, or
  // the length plus 1 when the text ends where more was required. The digits before it are in
  // the runs, and the decimal exponent is then +kDecimalExponentLimit.
  std::int32_t error_position = 0;
  bool negative = false;
  bool point = false;

  std::uint32_t DigitCount() const { return integer_digits + fraction_digits; }
  // The digit at `index` of the string of all DigitCount() digits, as a value.
  unsigned DigitAt(std::uint32_t index) const {
    return (index < integer_digits ? digits[index] : fraction[index - integer_digits]) - '0';
  }
};

// The token-end rule: a blank, a byte of 32 or less (space, tab, line ends and every other
// control character), ends a token; every byte above 32 belongs to it. (BlankBytes below is the
// same rule for each byte of a word.)
constexpr bool IsBlank(unsigned char c) {
  return c <= ' ';
}

namespace decimal_scan {

// The value of eight digit values (0 to 9) in the bytes of a word, the first in the low byte:
// pairs, then fours, then all eight, each a product that adds a lane times 10, 100 or 10000 to
// the lane above it (no lane carries into the next), moved down into the lower lane's place.
constexpr std::uint64_t EightDigitValue(std::uint64_t digits) {
  digits = (digits * (1 + (10ULL << 8)) >> 8) & 0x00FF00FF00FF00FFULL;
  digits = (digits * (1 + (100ULL << 16)) >> 16) & 0x0000FFFF0000FFFFULL;
  return digits * (1 + (10000ULL << 32)) >> 32;
}
static_assert(EightDigitValue(0x0807060504030201ULL) == 12345678 &&
              EightDigitValue(0x0909090909090909ULL) == 99999999 &&
              EightDigitValue(0x0900000000000000ULL) == 9 && EightDigitValue(0x9ULL) == 90000000);

// Appends the run of digits from c on, up to limit, to whole (whole * 10^n + their value, modulo
// 2^64) and returns its end; a character at a time.
inline const unsigned char* TakeDigitRunByBytes(const unsigned char* c, const unsigned char* limit,
                                                std::uint64_t& whole) {
  for (; c != limit; ++c) {
    const unsigned digit = *c - static_cast<unsigned>('0');
    if (digit > 9) break;
    whole = whole * 10 + digit;
  }
  return c;
}

// The same eight characters at a time where the bytes' order allows and eight of them lie before
// limit: the length of the run among them and its value take no branch, so that the varying
// lengths of a number's parts cost no mispredicted loop ends.
inline const unsigned char* TakeDigitRun(const unsigned char* c, const unsigned char* limit,
                                         std::uint64_t& whole) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
    while (limit - c >= 8) {
      std::uint64_t word;
      std::memcpy(&word, c, sizeof word);
      // Each character's value less '0'. A borrow from a character below '0' reaches only the
      // characters after it, where the run has ended already; so does a carry below.
      const std::uint64_t values = word - '0' * kBytes;
      // The top bit of a byte is set for a character that is not a digit (a value of 10 or more).
      const std::uint64_t not_digit = (values | (values + 0x76 * kBytes)) & 0x80 * kBytes;
      const auto length = static_cast<std::uint32_t>(std::countr_zero(not_digit)) / 8;
      // The run moved to the high end, zeros before it: the first character is in the low byte,
      // so this is the run as an eight-digit number with leading zeros.
      // (Two shifts, so that a run of none shifts all out; a run of all eight stays as it is.)
      const std::uint64_t digits = length == 8 ? values : values << 8 << (56 - 8 * (length & 7));
      whole = whole * kDecimalPowers[length] + EightDigitValue(digits);
      c += length;
      if (length < 8) return c;
    }
  }
  return TakeDigitRunByBytes(c, limit, whole);
}

// whole * 10^count + the value of the `count` digits from c on, modulo 2^64; eight at a time where
// the bytes' order allows.
inline std::uint64_t AppendDigits(std::uint64_t whole, const unsigned char* c,
                                  std::uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    for (; count >= 8; count -= 8, c += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, c, sizeof eight);
      whole = whole * 100000000 + EightDigitValue(eight - kZeros);
    }
  }
  for (; count > 0; --count) whole = whole * 10 + (*c++ - '0');
  return whole;
}

// Written exponents beyond this all saturate the scaling alike.
inline constexpr std::int64_t kExponentCap = 1000000000000000;

// The exponent's digits from c on: their value, held at the cap once it is reached.
inline const unsigned char* TakeExponentDigits(const unsigned char* c, const unsigned char* limit,
                                               std::int64_t& exponent) {
  for (; c != limit; ++c) {
    const unsigned digit = *c - static_cast<unsigned>('0');
    if (digit > 9) break;
    if (exponent < kExponentCap) exponent = exponent * 10 + digit;
  }
  return c;
}

inline std::int32_t Position(const unsigned char* first, const unsigned char* c) {
  const auto index = static_cast<std::size_t>(c - first);
  return index < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
             ? static_cast<std::int32_t>(index + 1)
             : std::numeric_limits<std::int32_t>::max();
}

// The bytes of a word, the first in the low byte, that are blanks (IsBlank): the top bit of each
// such byte, and no other bit. Each byte is looked at on its own (no borrow or carry crosses from
// one byte to the next), so every byte's answer holds, not only the first's.
inline constexpr std::uint64_t kByteTops = 0x8080808080808080ULL;
inline constexpr std::uint64_t kByteLows = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t BlankBytes(std::uint64_t word) {
  return ~(((word & kByteLows) + 0x5F5F5F5F5F5F5F5FULL) | word) & kByteTops;
}

// The index of the byte of the lowest top bit in a mask that has one.
inline std::uint32_t LowestByte(std::uint64_t tops) {
  return static_cast<std::uint32_t>(__builtin_ctzll(tops)) / 8;
}

// The digits, the point and the digits after it at the start of a word of eight characters, the
// first in the low byte, each byte classified on its own: the top bit of the first character that
// is not a digit (`stop`), of the point when that is the point, and of the first character after
// the runs (`last`; 0 when they fill the word); and each byte XOR '0' (`values`), a digit's value
// for a digit.
struct WordRuns {
  std::uint64_t values;
  std::uint64_t stop;
  std::uint64_t point;
  std::uint64_t last;
};
constexpr WordRuns FindRunsInWord(std::uint64_t word) {
  constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
  // A byte is a digit when its value is below 10: from 10 on, with the top bit set, it stays 10
  // or more less 10 (no borrow crosses a byte, each 128 or more before the subtraction).
  const std::uint64_t values = word ^ ('0' * kBytes);
  const std::uint64_t not_digit = (((values | kByteTops) - 10 * kBytes) | values) & kByteTops;
  // The first character that is not a digit; when it is the point, the next one after it.
  const std::uint64_t stop = not_digit & (0 - not_digit);
  // The point's value is '.' XOR '0', so its byte is 0 here. The lowest 0 byte is found exactly
  // (a borrow comes only from a byte of 0 below it), and below `stop` all are digits.
  const std::uint64_t at_point = values ^ (('.' ^ '0') * kBytes);
  const std::uint64_t point = stop & (at_point - kBytes) & ~at_point;
  const std::uint64_t rest = not_digit ^ point;
  return WordRuns{values, stop, point, rest & (0 - rest)};
}

// The value of the runs' digits as an integer, the point left out, when they end at byte
// `after_runs` of the word (LowestByte(runs.last)).
constexpr std::uint64_t RunsValue(const WordRuns& runs, std::uint32_t after_runs) {
  // The digits' values with the point taken out (the integer digits moved up into its place),
  // then moved to the high end, so that the first digit stands in the lowest byte that is not a
  // leading zero. (Without a point the bytes from `stop` on are past `last`.)
  const std::uint64_t stop_low = runs.stop >> 7;
  const std::uint64_t joined = (runs.values & (stop_low - 1)) << (8 * (runs.point != 0)) |
                               (runs.values & (0 - (stop_low << 8)));
  // (Without a character before `last` nothing is kept, and the shift is by none.)
  const std::uint64_t before_last = (runs.last >> 7) - 1;
  return EightDigitValue((joined & before_last) << ((64 - 8 * after_runs) & 63));
}

// The one acceptance rule of a number that lies in one word, which every way of reading one
// takes: the characters after the token's sign, the first in the low byte of `word`, are digits
// with at most one point and end at a blank that is not the first of them (the zeros past the
// end of the bytes count as blanks; a caller that loads them must see that the blank lies before
// the end). Such a token is a number with neither an exponent nor an error ("." and "-." among
// them). `runs` is the word's classification, `after_runs` the index of the character after the
// runs (7 when they fill the word) and `ends` whether the rule holds.
struct WordToken {
  WordRuns runs;
  std::uint32_t after_runs;
  bool ends;
};
[[gnu::always_inline]] inline WordToken ScanWord(std::uint64_t word) {
  const WordRuns runs = FindRunsInWord(word);
  // (When the runs fill the word, the character after them is taken as its last, a digit or the
  // point, which is not a blank.)
  const std::uint32_t after_runs = LowestByte(runs.last | kByteTops << 56);
  const bool ends =
      IsBlank(static_cast<unsigned char>(word >> (8 * after_runs))) & (after_runs != 0);
  return WordToken{runs, after_runs, ends};
}

// The bytes from c on before c + available, at most eight, the first in the low byte and zeros
// after the last; only these bytes are read.
inline std::uint64_t LoadUpToEight(const unsigned char* c, std::size_t available) {
  std::uint64_t word = 0;
  if (available >= 8) {
    std::memcpy(&word, c, sizeof word);
    return word;
  }
  if (available >= 4) {
    // Two four-byte pieces that overlap where fewer than eight are there: the bytes they share
    // are the same in both.
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, c, sizeof low);
    std::memcpy(&high, c + available - 4, sizeof high);
    return low | static_cast<std::uint64_t>(high) << (8 * (available - 4));
  }
  if (available == 0) return 0;
  const std::size_t middle = available / 2;
  return c[0] | static_cast<std::uint64_t>(c[middle]) << (8 * middle) |
         static_cast<std::uint64_t>(c[available - 1]) << (8 * (available - 1));
}

}  // namespace decimal_scan

// Scans a text (kToken false) or a token (kToken true) from [first, end); a token's first
// character is above blank. Mostly a token is a well-formed number: its parts come in every mix,
// so each is read without a branch on what it holds (a sign, a point, an exponent letter or a
// digit run that is not there takes no character). In a token the digits, the point and the
// digits after it are read from one word of eight characters when they end inside it, as most
// do; longer runs, and a text's (whose length varies from call to call, so that loading its last
// bytes would take branches on it), are read run by run.
template <bool kToken>
[[gnu::always_inline]] inline DecimalToken ScanDecimal(const unsigned char* first,
                                                       const unsigned char* end) {
  using namespace decimal_scan;
  DecimalToken token;
  const unsigned char* c = first;
  // Where the scanned characters end: the end, or in a token a character of 32 or less.
  auto at_end = [&] { return c == end || (kToken && IsBlank(*c)); };
  // The text is malformed at c; a token goes on to its end.
  auto fail = [&] {
    token.error_position = Position(first, c);
    // Saturated, so that a fast way's range check declines the token without a check of its own.
    token.decimal_exponent = kDecimalExponentLimit;
    if constexpr (kToken) {
      while (c != end && !IsBlank(*c)) ++c;
    } else {
      c = end;
    }
    token.length = static_cast<std::uint32_t>(c - first);
  };
  if constexpr (!kToken) {
    while (c != end && *c == ' ') ++c;
    if (c == end) {
      token.digits = c;
      token.fraction = c;
      fail();
      return token;
    }
  }
  token.negative = *c == '-';
  c += (*c == '-') | (*c == '+');
  // Nothing after the sign is malformed: at the end, more was required.
  const unsigned char* after_sign = c;
  token.digits = c;
  bool runs_in_word = false;
  if constexpr (std::endian::native == std::endian::little && kToken) {
    const auto available = static_cast<std::size_t>(end - c);
    const WordToken in_word = ScanWord(LoadUpToEight(c, available));
    const WordRuns runs = in_word.runs;
    if (runs.last != 0) {
      runs_in_word = true;
      const std::uint32_t integer_digits = LowestByte(runs.stop);
      const std::uint32_t after_runs = in_word.after_runs;
      const std::uint32_t fraction_first = integer_digits + (runs.point != 0);
      token.integer_digits = integer_digits;
      token.point = runs.point != 0;
      token.fraction = c + fraction_first;
      token.fraction_digits = after_runs - fraction_first;
      token.whole = RunsValue(runs, after_runs);
      c += after_runs;
      if (in_word.ends) {
        // The number ends there with neither an exponent nor an error.
        token.decimal_exponent = -static_cast<std::int32_t>(token.fraction_digits);
        token.length = static_cast<std::uint32_t>(c - first);
        return token;
      }
    }
  }
  if (!runs_in_word) {
    std::uint64_t whole = 0;
    c = TakeDigitRun(c, end, whole);
    token.integer_digits = static_cast<std::uint32_t>(c - token.digits);
    token.point = c != end && *c == '.';
    c += token.point;
    token.fraction = c;
    c = TakeDigitRun(c, end, whole);
    token.fraction_digits = static_cast<std::uint32_t>(c - token.fraction);
    token.whole = whole;
  }
  // The exponent letter, its sign and its digits; one digit at least after the letter.
  const bool exponent_letter = c != end && (*c | 0x20) == 'e';
  c += exponent_letter;
  const bool exponent_sign = exponent_letter && c != end && ((*c == '-') | (*c == '+'));
  const bool exponent_negative = exponent_sign && *c == '-';
  c += exponent_sign;
  const unsigned char* exponent_digits = c;
  std::int64_t exponent = 0;
  c = TakeExponentDigits(c, end, exponent);
  token.exponent_digits = static_cast<std::uint32_t>(c - exponent_digits);
  if ((exponent_letter & (token.exponent_digits == 0)) | (c == after_sign) || !at_end())
      [[unlikely]] {
    fail();
    return token;
  }
  if (exponent_negative) exponent = -exponent;
  std::int64_t decimal_exponent = exponent - token.fraction_digits;
  if (decimal_exponent > kDecimalExponentLimit) decimal_exponent = kDecimalExponentLimit;
  if (decimal_exponent < -kDecimalExponentLimit) decimal_exponent = -kDecimalExponentLimit;
  token.decimal_exponent = static_cast<std::int32_t>(decimal_exponent);
  token.length = static_cast<std::uint32_t>(c - first);
  return token;
}

}  // namespace tenreals
