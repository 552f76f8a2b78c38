// Message texts by number: every failure text is fetched here, so that a satellite message file
// can replace the program's own table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tenreals {

inline constexpr std::size_t kMessageBufferSize = 1024;

// Copies the text of message `number` into `buffer`, cut to buffer_size - 1 bytes and ended with a
// NUL byte, and returns its length; a number the source does not hold gives the empty text. The
// first call chooses the message source for the whole run. buffer_size must be at least 1.
std::size_t FetchMessage(std::uint16_t number, char* buffer,
                         std::size_t buffer_size = kMessageBufferSize);

// FetchMessage into the whole of `buffer`; the text as a view of it.
template <std::size_t N>
std::string_view FetchMessageText(std::uint16_t number, char (&buffer)[N]) {
  return {buffer, FetchMessage(number, buffer, N)};
}

// Releases a loaded satellite message file (shut-down, after the module steps).
void ReleaseMessageSource();

}  // namespace tenreals
