// Satellite message files: texts by number in a plain byte-string file (docs/message-files.md),
// on every system whose platform keeps its message texts in text files.
//
// Every line ends in LF or CR LF (the end of the file also ends the last line). Empty lines and
// lines whose first character is "#" are ignored; every other line is NUMBER=TEXT, with NUMBER 1
// to 5 decimal digits of value 0 to 65535 and TEXT the rest of the line, byte for byte, except
// for the escapes \r, \n, \t, \\ and \xHH. Any other line, any other backslash sequence, a number
// out of range or a number given twice makes the whole file unusable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace tenreals {

// What one line of a message file is.
enum class MessageLineKind { kIgnored, kEntry, kMalformed };

struct MessageLine {
  MessageLineKind kind = MessageLineKind::kMalformed;
  std::uint16_t number = 0;     // kEntry only
  const char* text = nullptr;   // kEntry only: the raw text, escapes not yet decoded
  std::size_t text_length = 0;  // kEntry only
};

// Classifies one line (without its line end). A line of kind kEntry has well-formed escapes.
MessageLine ParseMessageLine(const char* line, std::size_t length);

// Decodes the escapes of a checked raw text into `out`, writing at most `capacity` bytes, and
// returns the number of bytes written.
std::size_t DecodeMessageText(const char* text, std::size_t length, char* out,
                              std::size_t capacity);

// True when the whole file is usable: every line good, every number given at most once, and at
// least one entry (a file of nothing but comments and empty lines would silence every text).
bool CheckMessageFile(const char* data, std::size_t size);

// Copies the text of `number` from a checked file into `buffer`, cut to buffer_size - 1 bytes
// and ended with a NUL byte, and returns its length; a number the file does not hold gives the
// empty text. buffer_size must be at least 1.
std::size_t CopyFileMessage(const char* data, std::size_t size, std::uint16_t number, char* buffer,
                            std::size_t buffer_size);

// Files larger than this are not loaded as message files.
inline constexpr std::size_t kMessageFileSizeLimit = 16u * 1024 * 1024;

// Loads a message file whole into the one block that a loaded file takes and checks it: the
// loaded source, or kNoMessageModule when the file cannot be read whole, is larger than
// kMessageFileSizeLimit or is not a good message file. The file is reached through the
// platform's GetFileSize and ReadWholeFile.
platform::MessageModule LoadMessageFile(const char* name, platform::Platform& system);
// CopyFileMessage on a loaded file.
std::size_t LoadedFileMessage(platform::MessageModule module, std::uint16_t number, char* buffer,
                              std::size_t buffer_size);
// Releases the block of a loaded file.
void FreeMessageFile(platform::MessageModule module);

}  // namespace tenreals
