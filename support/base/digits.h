// The one decimal and the one hexadecimal digit writer of the library. They write characters into
// memory only: no stream, no allocation, no terminating NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tenreals {

// Writes `value` as exactly `count` decimal digits from `out`, with leading zeros; the value must
// be below 10^count.
constexpr void WriteDecimalField(char* out, std::uint64_t value, std::uint32_t count) {
  for (std::uint32_t i = count; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The number of decimal digits of `value`, at least 1.
constexpr std::uint32_t DecimalDigitCount(std::uint64_t value) {
  std::uint32_t count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

// Writes `value` in decimal without leading zeros and returns the count written; `out` must hold
// 20 characters.
constexpr std::uint32_t WriteDecimal(char* out, std::uint64_t value) {
  const std::uint32_t count = DecimalDigitCount(value);
  WriteDecimalField(out, value, count);
  return count;
}

// Writes `value` as upper-case hexadecimal digits: at least `min_digits` (leading zeros), without
// leading zeros beyond them, at most 16. Returns the count written; `out` must hold 16 characters.
constexpr std::size_t WriteHex(char* out, std::uint64_t value, std::size_t min_digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t count = 1;
  while (count < 16 && (value >> (4 * count)) != 0) ++count;
  if (count < min_digits) count = min_digits > 16 ? 16 : min_digits;
  for (std::size_t i = 0; i < count; ++i) out[count - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return count;
}

}  // namespace tenreals
