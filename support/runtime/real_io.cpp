#include "support/runtime/real_io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/text/decimal_scan.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/float_unit.h"

namespace tenreals {

namespace {

// Stores a number as a double: a finite value beyond the double range traps here. (The trial
// accepted as AcceptTrial takes it; its flags are written back whether or not they changed,
// which leaves the same unit without a branch on it.)
double StoreDouble(Extended value) {
  FloatEnv trial = TrialCopyOfUnit();
  const double stored = StoreDoubleOn(value, trial);
  if (UnmaskedFlags(trial) != 0) return FpuStoreDouble(value);
  FloatUnit().status = trial.status;
  return stored;
}

// ReadReal, in the line of its callers. The token is scanned where it stands in the buffer, at
// most 64 characters of it. Only one that runs to the end of the bytes there with fewer than 64
// may go on after them: the bytes up to its end go to `gathered`, the next block is read as the
// next character taken reads it (the end of input, a byte 26, the end of the data or a failed
// read, ends the token there), its first 64 bytes are copied right behind the token's
// characters, and the token is scanned there once more, all of it, to its end or the block's.
// Either way the stream then stands at its ending blank or byte 26, or just after its 64th
// character, as if each character had been taken.
[[gnu::always_inline]] inline Extended ReadRealHere(TConsoleStream& stream) {
  // (Mostly the number starts right there, in the buffer: one test sees it. SkipBlanks finds it
  // otherwise. Once a character is found, the stream is open for input and stands at it.)
  const unsigned char next = stream.buffer[stream.position & (kStreamBufferSize - 1)];
  if (static_cast<int>(stream.position < stream.end) + static_cast<int>(next > ' ') != 2 &&
      SkipBlanks(stream)) {
    return kExtendedPositiveZero;
  }
  // Room for the 64 bytes up to the token's end and a block's first 64 bytes behind them, twice.
  unsigned char gathered[3 * kRealTokenCapacity];
  const unsigned char* first = stream.buffer + stream.position;
  std::uint32_t limit = std::min<std::uint32_t>(stream.end - stream.position, kRealTokenCapacity);
  bool in_place = true;
  // The token's characters before the block in the buffer; whether the input ended after them.
  std::uint32_t before_block = 0;
  bool ended = false;
  for (;;) {
    const DecimalToken token = ScanDecimal<true>(first, first + limit);
    // It ends inside the bytes scanned, at its 64th character or where the input ended; else it
    // ran to their end, and may go on in the next block.
    const std::uint32_t open_end =
        limit + static_cast<std::uint32_t>((limit == kRealTokenCapacity) | ended);
    if (token.length != open_end) {
      stream.position += token.length - before_block;
      const RealParse parsed = ConvertDecimalToken(token);
      if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
      return parsed.value;
    }
    if (in_place) {
      // The 64 bytes of the buffer up to the end of its data, or its first 64 when it holds
      // fewer: the token's characters stand at their end.
      const std::uint32_t kept = std::min<std::uint32_t>(stream.end, kRealTokenCapacity);
      std::memcpy(gathered, stream.buffer + stream.end - kept, kRealTokenCapacity);
      first = gathered + kept - token.length;
      in_place = false;
    }
    before_block = token.length;
    stream.position = stream.end;
    ended = TakeChar(stream) == kEndOfInput;
    // The character taken put back, or none taken: either way the refill started the buffer
    // over at 0. The block's bytes count only when the input goes on.
    stream.position = 0;
    std::memcpy(gathered + (first - gathered) + before_block, stream.buffer, kRealTokenCapacity);
    limit = before_block +
            (ended ? 0 : std::min<std::uint32_t>(kRealTokenCapacity - before_block, stream.end));
  }
}

}  // namespace

Extended ReadReal(TConsoleStream& stream) {
  return ReadRealHere(stream);
}

void PutReal(TConsoleStream& stream, Extended value, std::int32_t width, std::int32_t decimals) {
  const RealText text = FormatReal(value, width, decimals);
  // Mostly the stream is open for output and the text fits in the buffer with a byte to spare:
  // then writing it is a copy behind the bytes waiting, as PutText's run would make it. Such a
  // text fills its field already: FormatReal pads up to 255, and a text narrower than its field
  // has those 255 characters, more than a buffer holds.
  if (stream.mode == StreamMode::kOutput && text.length < kStreamBufferSize - stream.position) {
    std::memcpy(stream.buffer + stream.position, text.chars, text.length);
    stream.position += text.length;
    return;
  }
  PutText(stream, text.view(), width);
}

double real_io_internal::NumberLineInSteps(TConsoleStream& stream) {
  const double value = StoreDouble(ReadRealHere(stream));
  // Mostly the line ends right there, with LF or CR LF in the buffer.
  const std::uint32_t at = stream.position;
  const unsigned char* const bytes = stream.buffer;
  if (at < stream.end && bytes[at] == '\n') {
    stream.position = at + 1;
  } else if (at + 1 < stream.end && bytes[at] == '\r' && bytes[at + 1] == '\n') {
    stream.position = at + 2;
  } else {
    DiscardLine(stream);
  }
  return value;
}

bool PutShortReal(TConsoleStream& stream, double value, std::int32_t width, std::int32_t decimals) {
  // Written in place when the longest text fits behind the bytes waiting, with a byte to spare.
  if (stream.mode != StreamMode::kOutput ||
      kStreamBufferSize - stream.position <= kShortFieldCapacity) {
    return false;
  }
  FloatEnv trial = TrialCopyOfUnit();
  const std::uint32_t length = FormatDoubleShort(
      value, width, decimals, trial, reinterpret_cast<char*>(stream.buffer + stream.position));
  if (length == 0 || !AcceptTrial(trial)) return false;
  stream.position += length;
  return true;
}

}  // namespace tenreals
