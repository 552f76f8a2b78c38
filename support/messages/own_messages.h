// The program's own message table: the failure texts under their numbers, compiled in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tenreals {

// The number of texts in the table, sorted by number, each number once, and the number of the
// text at `index` (below kOwnMessageCount).
extern const std::size_t kOwnMessageCount;
std::uint16_t OwnMessageNumber(std::size_t index);

// The text of `number` in the program's own table, or nullptr when the table does not hold it.
const char* OwnMessageText(std::uint16_t number);

// Copies the text of `number` into `buffer`, cut to buffer_size - 1 bytes and ended with a NUL
// byte, and returns its length; a number the table does not hold gives the empty text.
// buffer_size is at least 1.
std::size_t CopyOwnMessage(std::uint16_t number, char* buffer, std::size_t buffer_size);

}  // namespace tenreals
