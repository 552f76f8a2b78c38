// Real numbers read from and written to the console streams, through the pure conversions of
// support/text/real_text.h.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/text/word_number.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"

namespace tenreals {

// Reads one number from an input stream: skips blanks and line ends, collects a token of at most
// 64 characters (a blank ending it is put back) and converts it. +0 at the end of input. A
// malformed token sets PendingIoError to 106; the value is then of no use.
Extended ReadReal(TConsoleStream& stream);

// Writes FormatReal(value, width, decimals) with `width` as field width.
void PutReal(TConsoleStream& stream, Extended value, std::int32_t width, std::int32_t decimals);

// One statement of the dialogues without its CheckIo, the one entry for a number line: ReadReal,
// the value stored as a double (a finite value beyond the double range traps there, before the
// line is read on), then DiscardLine. The commonest line, a number of one word and the rest of
// its line, is taken in one pass over the buffer (TakeWordNumberLine); every other line goes the
// one general way, those steps one after the other (NumberLineInSteps). Both give the same
// value, flags, stream position and pending error.
[[gnu::always_inline]] inline double ReadRealLine(TConsoleStream& stream);

namespace real_io_internal {

// Whether a stream's number lines may take the way of TakeWordNumberLine: the stream is open
// for input, the control word is the one the programs run with (64-bit precision, to nearest,
// the precision condition masked) and no flag it leaves unmasked is raised. That way raises
// nothing but the precision flag.
inline bool WordNumberLinesApply(const TConsoleStream& stream) {
  const FloatEnv unit = FloatUnit();
  return (stream.mode == StreamMode::kInput) &
         ((unit.control & kWordNumberControlMask) == kWordNumberControl) &
         (UnmaskedFlags(unit) == 0);
}

// The number line, where WordNumberLinesApply holds, for a line whose number starts at the
// stream's position and lies, with the blank after it, in one word of eight characters after
// its sign (TakeWordNumber): the value stored and its flags raised in one pass over the buffer,
// with nothing kept in memory, then the line end. kDeclined, with nothing changed, for any
// other line. kDone when the line ends right after the number, LF or CR LF in the buffer:
// nothing was read then, so nothing can be pending; kDoneReadingOn when the rest of the line
// was taken by DiscardLine, which may leave an error of a refill pending.
enum class WordLine : std::uint8_t { kDeclined, kDone, kDoneReadingOn };
[[gnu::always_inline]] inline WordLine TakeWordNumberLine(TConsoleStream& stream, double& value) {
  const std::uint32_t position = stream.position;
  const unsigned char* const buffer = stream.buffer;
  // (The position of a used-up buffer is its size.)
  const std::uint32_t available = stream.end - position;
  const std::uint32_t negative =
      buffer[position & (kStreamBufferSize - 1)] == static_cast<unsigned char>('-');
  // The eight bytes after the sign, read from within the buffer: near its end from its last
  // eight, moved down so that the bytes past the end read as zeros, which lie beyond the bytes
  // there. (Where the word would start at the end, the bytes there are too few to count.)
  const std::uint32_t start = position + negative;
  const std::uint32_t base = std::min<std::uint32_t>(start, kStreamBufferSize - 8);
  std::uint64_t word;
  std::memcpy(&word, buffer + base, sizeof word);
  // The first character in the low byte, whatever the bytes' order.
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  word >>= 8 * ((start - base) & 7);
  WordNumber number;
  if (!TakeWordNumber(word, negative, available, number)) return WordLine::kDeclined;
  FloatUnit().status |= number.raised;
  value = number.value;
  // The line end right after the number, LF or CR LF; the LF of a CR LF counts only when it lies
  // before the end.
  const std::uint32_t at = position + number.length;
  std::uint32_t line_end = 1;
  if ((number.ending & 0xFF) != '\n') {
    line_end = 2;
    if ((number.ending != 0x0A0D) | (at + 1 >= stream.end)) [[unlikely]] {
      stream.position = at;
      DiscardLine(stream);
      return WordLine::kDoneReadingOn;
    }
  }
  stream.position = at + line_end;
  return WordLine::kDone;
}

// The number line in steps, out of line: ReadReal, the store as a double, DiscardLine. What
// every line takes that TakeWordNumberLine does not.
[[gnu::noinline]] double NumberLineInSteps(TConsoleStream& stream);

}  // namespace real_io_internal

[[gnu::always_inline]] inline double ReadRealLine(TConsoleStream& stream) {
  using namespace real_io_internal;
  double value;
  if (WordNumberLinesApply(stream) && TakeWordNumberLine(stream, value) != WordLine::kDeclined) {
    return value;
  }
  return NumberLineInSteps(stream);
}

// The number lines of a dialogue, one statement each: ReadRealLine into each of `values` in
// turn, then CheckIo. A line of one word that ends right after its number leaves no error
// pending, so its check would find none; and whether the next line may take that way stays
// known as long as no other way has run.
[[gnu::always_inline]] inline void ReadRealLines(TConsoleStream& stream, std::span<double> values) {
  using namespace real_io_internal;
  bool word_way = WordNumberLinesApply(stream);
  for (double& value : values) {
    const WordLine taken = word_way ? TakeWordNumberLine(stream, value) : WordLine::kDeclined;
    if (taken == WordLine::kDone) continue;
    if (taken == WordLine::kDeclined) value = NumberLineInSteps(stream);
    CheckIo();
    // A number line leaves a stream open for input as it is and the control word as it is: then
    // only a flag it raised can change the answer.
    word_way = word_way ? UnmaskedFlags(FloatUnit()) == 0 : WordNumberLinesApply(stream);
  }
}

// PutReal of a double widened to extended, where FormatDoubleShort gives its text and the text
// fits in the output buffer: the same bytes and flags. False, with nothing written or changed,
// otherwise.
bool PutShortReal(TConsoleStream& stream, double value, std::int32_t width, std::int32_t decimals);

}  // namespace tenreals
