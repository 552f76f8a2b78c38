#include "support/messages/message_file.h"

#include <cstdlib>
#include <cstring>

#include "support/platform/cold_storage.h"

namespace tenreals {

namespace {

// Steps `position` past the next line of the file and gives that line without its line end.
// False when no line is left.
bool NextLine(const char* data, std::size_t size, std::size_t& position, const char*& line,
              std::size_t& length) {
  if (position >= size) return false;
  line = data + position;
  const std::size_t rest = size - position;
  const void* line_feed = std::memchr(line, '\n', rest);
  if (line_feed == nullptr) {
    length = rest;
    position = size;
    return true;
  }
  length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - line);
  position += length + 1;
  if (length > 0 && line[length - 1] == '\r') --length;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks a raw text, decoding escapes. Writes at most `capacity` bytes to `out` (which may be
// null when capacity is 0). Returns false at a malformed escape.
bool WalkText(const char* text, std::size_t length, char* out, std::size_t capacity,
              std::size_t& written) {
  written = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 >= length) return false;
      const char kind = text[++i];
      switch (kind) {
        case 'r':
          c = '\r';
          break;
        case 'n':
          c = '\n';
          break;
        case 't':
          c = '\t';
          break;
        case '\\':
          c = '\\';
          break;
        case 'x': {
          if (i + 2 >= length) return false;
          const int high = HexValue(text[i + 1]);
          const int low = HexValue(text[i + 2]);
          if (high < 0 || low < 0) return false;
          c = static_cast<char>(static_cast<unsigned char>(high * 16 + low));
          i += 2;
          break;
        }
        default:
          return false;
      }
    }
    if (written < capacity) out[written++] = c;
  }
  return true;
}

// The head of an entry line: its number, and where its raw text lies. False for a line that does
// not start with NUMBER=; the text's escapes are not looked at.
bool ParseLineHead(const char* line, std::size_t length, std::uint16_t& number, const char*& text,
                   std::size_t& text_length) {
  std::size_t digits = 0;
  std::uint32_t value = 0;
  while (digits < length && line[digits] >= '0' && line[digits] <= '9') {
    if (digits == 5) return false;  // more than five digits
    value = value * 10 + static_cast<std::uint32_t>(line[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= length || line[digits] != '=' || value > 65535) return false;
  number = static_cast<std::uint16_t>(value);
  text = line + digits + 1;
  text_length = length - digits - 1;
  return true;
}

}  // namespace

MessageLine ParseMessageLine(const char* line, std::size_t length) {
  MessageLine result;
  if (length == 0 || line[0] == '#') {
    result.kind = MessageLineKind::kIgnored;
    return result;
  }
  std::uint16_t number = 0;
  const char* text = nullptr;
  std::size_t text_length = 0;
  std::size_t written = 0;
  if (!ParseLineHead(line, length, number, text, text_length) ||
      !WalkText(text, text_length, nullptr, 0, written)) {
    return result;
  }
  result.kind = MessageLineKind::kEntry;
  result.number = number;
  result.text = text;
  result.text_length = text_length;
  return result;
}

std::size_t DecodeMessageText(const char* text, std::size_t length, char* out,
                              std::size_t capacity) {
  std::size_t written = 0;
  WalkText(text, length, out, capacity, written);
  return written;
}

bool CheckMessageFile(const char* data, std::size_t size) {
  // The numbers seen so far, one bit each: 8 KiB, kept out of the stack, since start-up checks
  // the file when the stack may be small. The programs have one thread.
  TENREALS_COLD_STORAGE static std::uint64_t seen[65536 / 64];
  std::memset(seen, 0, sizeof seen);
  std::size_t position = 0;
  const char* line = nullptr;
  std::size_t length = 0;
  bool any_entry = false;
  while (NextLine(data, size, position, line, length)) {
    const MessageLine parsed = ParseMessageLine(line, length);
    if (parsed.kind == MessageLineKind::kMalformed) return false;
    if (parsed.kind == MessageLineKind::kIgnored) continue;
    std::uint64_t& word = seen[parsed.number / 64];
    const std::uint64_t bit = std::uint64_t{1} << (parsed.number % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    any_entry = true;
  }
  return any_entry;
}

std::size_t CopyFileMessage(const char* data, std::size_t size, std::uint16_t number, char* buffer,
                            std::size_t buffer_size) {
  // The file was checked when it was loaded: every line that has an entry's head is a good
  // entry, and a comment or empty line has none. Only the line of `number` is decoded.
  std::size_t position = 0;
  const char* line = nullptr;
  std::size_t length = 0;
  std::size_t copied = 0;
  while (NextLine(data, size, position, line, length)) {
    std::uint16_t line_number = 0;
    const char* text = nullptr;
    std::size_t text_length = 0;
    if (ParseLineHead(line, length, line_number, text, text_length) && line_number == number) {
      copied = DecodeMessageText(text, text_length, buffer, buffer_size - 1);
      break;
    }
  }
  buffer[copied] = '\0';
  return copied;
}

namespace {

// A loaded file: its size, then its bytes, in one block.
struct LoadedFile {
  std::size_t size;
  char* Data() { return reinterpret_cast<char*>(this + 1); }
};

}  // namespace

platform::MessageModule LoadMessageFile(const char* name, platform::Platform& system) {
  std::size_t size = 0;
  if (system.GetFileSize(name, size) != 0 || size > kMessageFileSizeLimit) {
    return platform::kNoMessageModule;
  }
  auto* file = static_cast<LoadedFile*>(std::malloc(sizeof(LoadedFile) + (size == 0 ? 1 : size)));
  if (file == nullptr) return platform::kNoMessageModule;
  std::size_t read = 0;
  if (system.ReadWholeFile(name, file->Data(), size, read) != 0 || read > size ||
      !CheckMessageFile(file->Data(), read)) {
    std::free(file);
    return platform::kNoMessageModule;
  }
  file->size = read;
  return reinterpret_cast<platform::MessageModule>(file);
}

std::size_t LoadedFileMessage(platform::MessageModule module, std::uint16_t number, char* buffer,
                              std::size_t buffer_size) {
  auto* file = reinterpret_cast<LoadedFile*>(module);
  return CopyFileMessage(file->Data(), file->size, number, buffer, buffer_size);
}

void FreeMessageFile(platform::MessageModule module) {
  std::free(reinterpret_cast<LoadedFile*>(module));
}

}  // namespace tenreals
