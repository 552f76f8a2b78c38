#include "support/runtime/console_stream.h"

#include <cstring>

#include "support/base/digits.h"

namespace tenreals {

ConsoleState ProcessConsole;

namespace {

constexpr char kBlanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::int32_t kBlankBlock = sizeof kBlanks;

bool OpenForInput(TConsoleStream& stream) {
  if (stream.mode == StreamMode::kInput) return true;
  stream.mode = StreamMode::kInput;
  stream.position = 0;
  stream.end = 0;
  stream.handle = platform::CurrentPlatform().GetStdHandle(stream.standard_id);
  if (stream.handle == platform::kInvalidHandle) {
    stream.mode = StreamMode::kClosed;
    PendingIoError = kIoErrorInputNotOpen;
    return false;
  }
  return true;
}

bool OpenForOutput(TConsoleStream& stream) {
  if (stream.mode == StreamMode::kOutput) return true;
  platform::Platform& system = platform::CurrentPlatform();
  stream.mode = StreamMode::kOutput;
  stream.position = 0;
  stream.device = false;
  const auto fail = [&stream] {
    stream.handle = platform::kInvalidHandle;
    stream.mode = StreamMode::kClosed;
    PendingIoError = kIoErrorOutputNotOpen;
    return false;
  };
  stream.handle = system.GetStdHandle(stream.standard_id);
  if (stream.handle == platform::kInvalidHandle) return fail();
  const std::uint32_t type = system.GetFileType(stream.handle);
  if (type == platform::kFileTypeUnknown) {
    // A handle of unknown kind is released. On POSIX this closes the descriptor, so nothing may
    // open a descriptor afterwards: it would take this number and become standard output.
    system.CloseHandle(stream.handle);
    return fail();
  }
  stream.device = type == platform::kFileTypeChar;
  return true;
}

// Hands the waiting bytes to the system, all of them (a short count is followed by writes of the
// rest). After a failure the bytes not taken are dropped. Returns false when the write failed.
bool WriteOutBuffer(TConsoleStream& stream) {
  if (stream.position == 0) return true;
  const std::uint32_t error = platform::WriteAll(platform::CurrentPlatform(), stream.handle,
                                                 stream.buffer, stream.position);
  stream.position = 0;
  if (error != 0) {
    PendingIoError = static_cast<std::int32_t>(error);
    return false;
  }
  return true;
}

void WriteRun(TConsoleStream& stream, const char* bytes, std::size_t count) {
  if (!OpenForOutput(stream)) return;
  for (;;) {
    const std::size_t room = kStreamBufferSize - stream.position;
    if (count < room) {
      std::memcpy(stream.buffer + stream.position, bytes, count);
      stream.position += static_cast<std::uint32_t>(count);
      return;
    }
    std::memcpy(stream.buffer + stream.position, bytes, room);
    stream.position = kStreamBufferSize;
    bytes += room;
    count -= room;
    if (!WriteOutBuffer(stream)) return;
  }
}

// Writes `count` blanks to the stream (none for a count below 1).
void PutBlanks(TConsoleStream& stream, std::int32_t count) {
  if (count <= 0) return;
  while (count > kBlankBlock) {
    WriteRun(stream, kBlanks, kBlankBlock);
    count -= kBlankBlock;
    if (PendingIoError != 0) return;
  }
  WriteRun(stream, kBlanks, static_cast<std::size_t>(count));
}

}  // namespace

void MarkStreamClosed(TConsoleStream& stream) {
  stream.mode = StreamMode::kClosed;
  stream.handle = platform::kInvalidHandle;
  stream.device = false;
  stream.position = 0;
  stream.end = 0;
}

int TakeChar(TConsoleStream& stream) {
  if (!OpenForInput(stream)) return kEndOfInput;
  for (;;) {
    if (stream.position < stream.end) {
      const unsigned char byte = stream.buffer[stream.position];
      // A byte 26 stays unread, so the end of input is sticky.
      if (byte == kEndOfInput) return kEndOfInput;
      ++stream.position;
      return byte;
    }
    stream.position = 0;
    stream.end = 0;
    std::uint32_t read = 0;
    const std::uint32_t error =
        platform::CurrentPlatform().ReadFile(stream.handle, stream.buffer, kStreamBufferSize, read);
    if (error != 0 && error != platform::kErrorBrokenPipe) {
      PendingIoError = static_cast<std::int32_t>(error);
      return kEndOfInput;
    }
    if (error != 0) read = 0;
    if (read == 0) {
      // The input has ended: the marker stays in the buffer, and no read request follows.
      stream.buffer[0] = kEndOfInput;
      stream.end = 1;
      return kEndOfInput;
    }
    stream.end = read;
  }
}

void PutBackChar(TConsoleStream& stream) {
  if (stream.position > 0) --stream.position;
}

bool SkipBlanks(TConsoleStream& stream) {
  if (stream.mode == StreamMode::kInput) {
    // The bytes waiting in the buffer are looked at in place; only its end calls for a refill.
    std::uint32_t position = stream.position;
    const std::uint32_t end = stream.end;
    for (; position < end; ++position) {
      const unsigned char byte = stream.buffer[position];
      if (byte > 32 || byte == kEndOfInput) {
        // The first character above 32 stays unread, as a byte 26 does.
        stream.position = position;
        return byte == kEndOfInput;
      }
    }
    stream.position = position;
  }
  for (;;) {
    const int c = TakeChar(stream);
    if (c > 32) {
      PutBackChar(stream);
      return false;
    }
    if (c == kEndOfInput) return true;
  }
}

void DiscardLine(TConsoleStream& stream) {
  if (stream.mode == StreamMode::kInput) {
    // Up to and including the first LF in the buffer: a CR before it changes nothing, since the
    // character after a lone CR is looked at again. A byte 26 stays unread.
    std::uint32_t position = stream.position;
    const std::uint32_t end = stream.end;
    for (; position < end; ++position) {
      const unsigned char byte = stream.buffer[position];
      // (Both ends, LF and 26, lie below 27: one test passes every other byte above it.)
      if (byte <= kEndOfInput) [[unlikely]] {
        if (byte == '\n') {
          stream.position = position + 1;
          return;
        }
        if (byte == kEndOfInput) {
          stream.position = position;
          return;
        }
      }
    }
    stream.position = position;
  }
  int c = TakeChar(stream);
  for (;;) {
    if (c == '\n' || c == kEndOfInput) return;
    if (c == '\r') {
      c = TakeChar(stream);
      if (c == '\n' || c == kEndOfInput) return;
      // A lone CR does not end the line; the character after it is looked at again.
      continue;
    }
    c = TakeChar(stream);
  }
}

void PutText(TConsoleStream& stream, std::string_view text, std::int32_t width) {
  if (width > 0 && static_cast<std::size_t>(width) > text.size()) {
    PutBlanks(stream, static_cast<std::int32_t>(static_cast<std::size_t>(width) - text.size()));
  }
  WriteRun(stream, text.data(), text.size());
}

void PutChar(TConsoleStream& stream, char byte) {
  if (!OpenForOutput(stream)) return;
  if (stream.position == kStreamBufferSize && !WriteOutBuffer(stream)) return;
  stream.buffer[stream.position++] = static_cast<unsigned char>(byte);
}

void PutInteger(TConsoleStream& stream, std::int32_t value, std::int32_t width) {
  char text[21];
  // The magnitude as an unsigned number, so that -2147483648 keeps all its digits.
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::size_t length = 0;
  if (value < 0) text[length++] = '-';
  length += WriteDecimal(text + length, magnitude);
  PutText(stream, std::string_view(text, length), width);
}

void PutLineEnd(TConsoleStream& stream) {
  WriteRun(stream, "\r\n", 2);
  if (stream.mode == StreamMode::kOutput && stream.device) WriteOutBuffer(stream);
}

bool PutLineInPlace(TConsoleStream& stream, const char* bytes, std::size_t count) {
  if (stream.mode != StreamMode::kOutput || count + 2 >= kStreamBufferSize - stream.position) {
    return false;
  }
  unsigned char* out = stream.buffer + stream.position;
  std::memcpy(out, bytes, count);
  out[count] = '\r';
  out[count + 1] = '\n';
  stream.position += static_cast<std::uint32_t>(count + 2);
  if (stream.device) WriteOutBuffer(stream);
  return true;
}

bool PutPiecesAsLine(TConsoleStream& stream, const char* bytes, std::size_t count,
                     const std::uint32_t* ends, std::size_t piece_count,
                     std::uint32_t char_pieces) {
  if (stream.mode != StreamMode::kOutput) return false;
  const std::size_t room = kStreamBufferSize - stream.position;
  const std::size_t total = count + 2;
  unsigned char* out = stream.buffer + stream.position;
  if (total < room) {
    std::memcpy(out, bytes, count);
    out[count] = '\r';
    out[count + 1] = '\n';
    stream.position += static_cast<std::uint32_t>(total);
    if (stream.device) WriteOutBuffer(stream);
    return true;
  }
  if (total - room >= kStreamBufferSize) return false;
  // The buffer filled up to its end (the line end, the last piece, may be cut there too) and
  // written out.
  const std::size_t line_part = room < count ? room : count;
  std::memcpy(out, bytes, line_part);
  if (room > count) out[count] = '\r';
  if (room > count + 1) out[count + 1] = '\n';
  stream.position = kStreamBufferSize;
  std::size_t from = room;
  if (!WriteOutBuffer(stream)) {
    // The piece that wrote the last byte into the buffer wrote it out too, and drops its rest;
    // a character only fills the buffer, and the piece after it writes it out and is dropped
    // whole. The line end is the piece after the last.
    std::size_t piece = 0;
    while (piece < piece_count && ends[piece] < room) ++piece;
    if (piece < piece_count && (char_pieces >> piece & 1) != 0) ++piece;
    from = piece < piece_count ? ends[piece] : total;
  }
  // The rest, from the start of the buffer.
  unsigned char* rest = stream.buffer;
  if (from < count) {
    std::memcpy(rest, bytes + from, count - from);
    rest += count - from;
  }
  if (from <= count) *rest++ = '\r';
  if (from <= count + 1) *rest++ = '\n';
  stream.position = static_cast<std::uint32_t>(rest - stream.buffer);
  if (stream.device) WriteOutBuffer(stream);
  return true;
}

void FlushStream(TConsoleStream& stream) {
  if (stream.mode == StreamMode::kOutput) WriteOutBuffer(stream);
}

bool CloseStream(TConsoleStream& stream) {
  return stream.mode != StreamMode::kOutput || WriteOutBuffer(stream);
}

void FlushStreamQuietly(TConsoleStream& stream) {
  const std::int32_t pending = PendingIoError;
  FlushStream(stream);
  PendingIoError = pending;
}

}  // namespace tenreals
