// The program's own message table: the failure texts under their numbers, compiled in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tenreals {

struct OwnMessage {
  std::uint16_t number;
  const char* text;
};

// The table, sorted by number, each number once.
extern const OwnMessage kOwnMessages[];
extern const std::size_t kOwnMessageCount;

// The text of `number` in the program's own table, or nullptr when the table does not hold it.
const char* OwnMessageText(std::uint16_t number);

// Copies the text of `number` into `buffer`, cut to buffer_size - 1 bytes and ended with a NUL
// byte, and returns its length; a number the table does not hold gives the empty text.
// buffer_size is at least 1.
std::size_t CopyOwnMessage(std::uint16_t number, char* buffer, std::size_t buffer_size);

}  // namespace tenreals
