// Buffered text streams over the three standard handles.
//
// Each stream has a 128-byte buffer and opens itself on first use. A written line end is CR LF;
// a device stream (a character device such as a terminal) writes its buffer out at every line
// end, any other output stream only when its buffer is full and when it is flushed or closed.
// On reading, LF or CR LF ends a line and a byte 26 ends the input; the end is sticky.
//
// No operation returns an error: each leaves its error code in PendingIoError (a later error
// replaces an earlier one) and the CheckIo (support/runtime/run_time.h) at the end of each console
// statement raises it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/platform/platform.h"

namespace tenreals {

// A build for the block-size benchmark alone may set another size (TENREALS_BENCH_STREAM_BLOCK in
// the build's settings); the programs' streams are 128 bytes.
#ifndef TENREALS_STREAM_BLOCK
#define TENREALS_STREAM_BLOCK 128
#endif
inline constexpr std::size_t kStreamBufferSize = TENREALS_STREAM_BLOCK;
// TakeChar's answer at the end of input; a data byte 26 also ends the input.
inline constexpr int kEndOfInput = 26;

// Codes the streams leave in PendingIoError besides the system's own.
inline constexpr std::int32_t kIoErrorInputNotOpen = 104;
inline constexpr std::int32_t kIoErrorOutputNotOpen = 105;
inline constexpr std::int32_t kIoErrorInvalidNumber = 106;

enum class StreamMode : std::uint8_t { kClosed, kInput, kOutput };

struct TConsoleStream {
  platform::Handle handle = platform::kInvalidHandle;
  std::int32_t standard_id;  // -10, -11 or -12
  StreamMode mode = StreamMode::kClosed;
  bool device = false;         // output only: write out at every line end
  std::uint32_t position = 0;  // input: next byte to take; output: bytes waiting
  std::uint32_t end = 0;       // input only: valid bytes in the buffer
  unsigned char buffer[kStreamBufferSize] = {};
};

// The console's process-wide state: the three standard streams and the pending error.
struct ConsoleState {
  TConsoleStream input{.standard_id = platform::kStdInputId};
  TConsoleStream output{.standard_id = platform::kStdOutputId};
  TConsoleStream error{.standard_id = platform::kStdErrorId};
  // The code of the last I/O error a stream operation met; 0 when none.
  std::int32_t pending_io_error = 0;
};
extern ConsoleState ProcessConsole;

inline constexpr TConsoleStream& ConsoleInput = ProcessConsole.input;
inline constexpr TConsoleStream& ConsoleOutput = ProcessConsole.output;
inline constexpr TConsoleStream& ConsoleError = ProcessConsole.error;
inline constexpr std::int32_t& PendingIoError = ProcessConsole.pending_io_error;

// Puts a stream in the closed mode with an empty buffer (start-up).
void MarkStreamClosed(TConsoleStream& stream);

// --- input ---
// The next character code 0-255; kEndOfInput at the end of input.
int TakeChar(TConsoleStream& stream);
// The next TakeChar gives the last ordinary character again.
void PutBackChar(TConsoleStream& stream);
// Skips characters with codes up to 32 (line ends too); true when the input ended first.
bool SkipBlanks(TConsoleStream& stream);
// Skips input up to and including the next line end.
void DiscardLine(TConsoleStream& stream);

// --- output ---
void PutText(TConsoleStream& stream, std::string_view text, std::int32_t width = 0);
void PutChar(TConsoleStream& stream, char byte);
void PutInteger(TConsoleStream& stream, std::int32_t value, std::int32_t width = 0);
// Writes CR LF; a device stream then writes its buffer out.
void PutLineEnd(TConsoleStream& stream);
// Writes a line's bytes and its end, as PutText and PutLineEnd would, when the stream is open for
// output and they fit behind the bytes waiting with a byte to spare (so that nothing is written
// out before the line end). False, with nothing written, otherwise.
bool PutLineInPlace(TConsoleStream& stream, const char* bytes, std::size_t count);
// Writes a line laid out whole at `bytes` (`count` bytes, its end not among them) and its end, as
// its pieces written one by one and then PutLineEnd would write them: the piece i ends at
// `ends[i]`, and is written by PutChar when bit i of `char_pieces` is set (it is one character
// then), by PutText otherwise. Where the line passes the buffer's end, the buffer is written out
// full there, and a failed write-out drops what the pieces would drop: the rest of the piece that
// filled the buffer, or the whole piece after a character that filled it. False, with nothing
// written, when the stream is not open for output or the line passes the buffer's end by a
// buffer or more.
bool PutPiecesAsLine(TConsoleStream& stream, const char* bytes, std::size_t count,
                     const std::uint32_t* ends, std::size_t piece_count, std::uint32_t char_pieces);

// Writes out the buffer of an output stream, whatever the handle.
void FlushStream(TConsoleStream& stream);
// Writes out what an output stream holds; the handle stays open. False when that write-out
// failed (its code is left in PendingIoError).
bool CloseStream(TConsoleStream& stream);
// Writes out the buffer of an output stream and ignores a failure: PendingIoError stays as it
// was (the plain run-time error report).
void FlushStreamQuietly(TConsoleStream& stream);

}  // namespace tenreals
