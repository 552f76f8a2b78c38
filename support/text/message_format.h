// A small, bounded text formatter for failure messages.
//
// A message format can come from a satellite message file, so nothing in it is trusted: only the
// conversions %s, %d, %x and %p (and %% for a percent sign) are understood, each takes the next
// argument of a fixed list, and the output never passes the buffer's end. A conversion for which
// no argument is left, an unknown conversion and a lone % at the end are copied as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tenreals {

// One argument of a message: a text or a number.
struct MessageArg {
  enum class Kind : std::uint8_t { kText, kNumber };
  Kind kind;
  std::string_view text;
  std::int64_t number;

  static constexpr MessageArg Text(std::string_view value) { return {Kind::kText, value, 0}; }
  static constexpr MessageArg Number(std::int64_t value) { return {Kind::kNumber, {}, value}; }
  static constexpr MessageArg Address(std::uintptr_t value) {
    return {Kind::kNumber, {}, static_cast<std::int64_t>(static_cast<std::uint64_t>(value))};
  }
};

// Fills `format` into `buffer` (capacity bytes, at least 1) and ends it with a NUL byte. Returns
// the length, at most capacity - 1; a longer text is cut.
//
//   %s  a text argument as it is; a number in signed decimal
//   %d  a number in signed decimal; a text as it is
//   %x  a number in upper-case hexadecimal without leading zeros; a text as it is
//   %p  a number as eight upper-case hexadecimal digits with leading zeros, or as sixteen when
//       it does not fit in eight; a text as it is
std::size_t FormatMessageText(std::string_view format, const MessageArg* args,
                              std::size_t arg_count, char* buffer, std::size_t capacity);

template <std::size_t N>
std::size_t FormatMessageText(std::string_view format, const MessageArg (&args)[N], char* buffer,
                              std::size_t capacity) {
  return FormatMessageText(format, args, N, buffer, capacity);
}

}  // namespace tenreals
