#include "support/runtime/real_io.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/text/decimal_scan.h"
#include "support/text/real_text.h"
#include "support/x87/double_transfer.h"
#include "support/x87/float_unit.h"

namespace tenreals {

namespace {

// Takes a token of at most 64 characters that runs past the bytes in the buffer: the bytes
// waiting are taken at once, then the refill and the rest. A blank ending it is put back; a byte
// 26 ends it and stays unread. `length` of its characters are in `token` already. Returns its
// length.
std::size_t GatherToken(TConsoleStream& stream, char* token, std::size_t length) {
  while (length < kRealTokenCapacity) {
    if (stream.mode == StreamMode::kInput && stream.position < stream.end) {
      const unsigned char* bytes = stream.buffer + stream.position;
      std::size_t count = 0;
      const std::size_t most =
          std::min<std::size_t>(stream.end - stream.position, kRealTokenCapacity - length);
      while (count < most && !IsBlank(bytes[count])) ++count;
      std::memcpy(token + length, bytes, count);
      length += count;
      stream.position += static_cast<std::uint32_t>(count);
      if (count < most) break;
      continue;
    }
    const int c = TakeChar(stream);
    if (c == kEndOfInput) break;
    if (IsBlank(static_cast<unsigned char>(c))) {
      PutBackChar(stream);
      break;
    }
    token[length++] = static_cast<char>(c);
  }
  return length;
}

// ParseReal of a gathered token; a malformed one leaves its I/O error pending.
Extended ParseToken(const char* token, std::size_t length) {
  const RealParse parsed = ParseReal(std::string_view(token, length));
  if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
  return parsed.value;
}

// Stores a number as a double: a finite value beyond the double range traps here.
double StoreDouble(Extended value) {
  return OnTrialCopy([&](FloatEnv& env) { return StoreDoubleOn(value, env); },
                     [&] { return FpuStoreDouble(value); });
}

// The bytes of a word that equal `byte`: the top bit of each, and no other bit. Each byte is
// looked at on its own, so the answer holds for every byte, not only the first.
constexpr std::uint64_t EqualBytes(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ (0x0101010101010101ULL * byte);
  return ~(((x & kLows) + kLows) | x | kLows);
}

}  // namespace

// The bytes of the buffer from `position` on are looked at eight at a time for the first LF or
// byte 26, and the stream then stands after the LF or at the byte 26, as DiscardLine would leave
// it (a CR changes nothing, since the character after a lone CR is looked at again). Without
// either in the buffer, DiscardLine goes on from its end.
[[gnu::noinline]] void DiscardLineAt(TConsoleStream& stream, std::uint32_t position) {
  const std::uint32_t end = stream.end;
  if constexpr (std::endian::native == std::endian::little) {
    // The bytes past the end, in the buffer still, are read but do not count.
    while (position + 8 <= kStreamBufferSize && position < end) {
      std::uint64_t word;
      std::memcpy(&word, stream.buffer + position, sizeof word);
      const std::uint64_t line_end = EqualBytes(word, '\n');
      // (A marker for the byte past the eight, so that the first found is 8 when there is none.)
      const std::uint64_t found = (line_end | EqualBytes(word, kEndOfInput)) >> 7 | 1ULL << 63;
      const auto first = static_cast<std::uint32_t>(std::countr_zero(found) + 1) / 8;
      if (first < std::min<std::uint32_t>(8, end - position)) {
        stream.position =
            position + first + static_cast<std::uint32_t>(line_end >> (8 * first + 7) & 1);
        return;
      }
      position += 8;
    }
    if (position > end) position = end;
  }
  stream.position = position;
  DiscardLine(stream);
}

namespace {

// DiscardLine from `position` in the buffer of an input stream, in the same pass over it. Mostly
// the line ends right there, with LF or CR LF: then the stream stands after it at once.
void DiscardLineFrom(TConsoleStream& stream, std::uint32_t position) {
  const unsigned char* buffer = stream.buffer;
  const std::uint32_t end = stream.end;
  // The two bytes from `position` on, each counted only when it lies before the end. (The second
  // is read from inside the buffer still when the first is its last byte.)
  const unsigned char first = buffer[position < kStreamBufferSize ? position : 0];
  const unsigned char second =
      buffer[position + 1 < kStreamBufferSize ? position + 1 : kStreamBufferSize - 1];
  const auto line_end =
      static_cast<std::uint32_t>(((first == '\n') & (position < end)) |
                                 ((first == '\r') & (second == '\n') & (position + 1 < end)) << 1);
  if (line_end != 0) {
    stream.position = position + line_end;
    return;
  }
  DiscardLineAt(stream, position);
}

// How far the short way in the buffer went.
enum class LineTaken : std::uint8_t { kDone, kRunsPast, kScanned, kNot };

// The statement in one pass over the input buffer, for a number that takes the short way and
// whose token ends inside the buffer (kDone). kRunsPast: the token, from `position` on, runs to
// the end of the buffer. kScanned: the token from `position` on ends inside the buffer within 64
// characters but does not take the short way; it is in `token`. Nothing is read or changed unless
// it is kDone.
LineTaken TakeNumberLine(TConsoleStream& stream, double& value, std::uint32_t& position,
                         DecimalToken& token) {
  if (stream.mode != StreamMode::kInput) return LineTaken::kNot;
  const unsigned char* buffer = stream.buffer;
  const std::uint32_t end = stream.end;
  position = stream.position;
  // The blanks and line ends before the number; a byte 26 among them ends the input. Mostly the
  // number starts right there.
  if (position == end) return LineTaken::kNot;
  if (IsBlank(buffer[position])) [[unlikely]] {
    do {
      if (buffer[position] == kEndOfInput) return LineTaken::kNot;
      ++position;
    } while (position < end && IsBlank(buffer[position]));
    if (position == end) return LineTaken::kNot;
  }
  // The token is scanned once, to its end or to the buffer's; a token the short way declines
  // comes back as scanned.
  FloatEnv trial = TrialCopyOfUnit();
  double stored;
  std::uint32_t length = 0;
  if (!ShortTokenToDouble(buffer + position, buffer + end, stored, length, trial, &token)) {
    if (token.length == end - position) {
      return token.length < kRealTokenCapacity ? LineTaken::kRunsPast : LineTaken::kNot;
    }
    // A longer token is read as its first 64 characters, by the steps.
    return token.length <= kRealTokenCapacity ? LineTaken::kScanned : LineTaken::kNot;
  }
  // The trial accepted, as AcceptTrial takes it; its flags are written back whether or not they
  // changed, which leaves the same unit without a branch on it.
  if (UnmaskedFlags(trial) != 0) return LineTaken::kNot;
  FloatUnit().status = trial.status;
  value = stored;
  DiscardLineFrom(stream, position + length);
  return LineTaken::kDone;
}

// The statement for a token scanned in the buffer from `position` on that did not take the
// short way: its value as ReadReal takes it in place, stored, and the rest of the line
// discarded.
[[gnu::noinline]] double ScannedNumberLine(TConsoleStream& stream, std::uint32_t position,
                                           const DecimalToken& token) {
  // The stream stands at the token while it is converted, after it once it is: a condition that
  // traps in the conversion finds it where ReadReal leaves it.
  stream.position = position;
  const RealParse parsed = ConvertDecimalToken(token);
  stream.position = position + token.length;
  if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
  const double value = StoreDouble(parsed.value);
  DiscardLine(stream);
  return value;
}

// A token that runs past the buffer from `position` on, with fewer than 64 of its characters
// there, gathered across the refill as GatherToken takes it: the stream then stands where
// GatherToken leaves it, and the token comes back scanned once. Mostly the block holds 64 bytes
// at least and the token ends in the next one: then the last 64 bytes of the block go to
// `gathered` in one copy of one size, the token's first characters at their end, and the first
// 64 bytes of the next block after them, and the token is scanned where it stands there. A token
// that runs past the next block as well, or one after a short block, is gathered into `cut`
// (64 characters) by GatherToken's steps.
DecimalToken GatherAcrossRefill(TConsoleStream& stream, std::uint32_t position,
                                unsigned char (&gathered)[2 * kRealTokenCapacity],
                                unsigned char (&cut)[kRealTokenCapacity]) {
  const std::uint32_t end = stream.end;
  const std::uint32_t taken = end - position;
  stream.position = position;
  if (end >= kRealTokenCapacity) {
    std::memcpy(gathered, stream.buffer + end - kRealTokenCapacity, kRealTokenCapacity);
    const unsigned char* first = gathered + kRealTokenCapacity - taken;
    stream.position = end;
    // The refill, as the next character taken makes it: the end of input (a byte 26, the end of
    // the data or a failed read) ends the token there.
    if (TakeChar(stream) == kEndOfInput) return ScanDecimal<true>(first, first + taken);
    PutBackChar(stream);
    std::memcpy(gathered + kRealTokenCapacity, stream.buffer, kRealTokenCapacity);
    const std::uint32_t most =
        std::min<std::uint32_t>(kRealTokenCapacity - taken, stream.end - stream.position);
    const DecimalToken token = ScanDecimal<true>(first, first + taken + most);
    // It ends at a blank or byte 26 in the block, or at its 64th character.
    if (token.length < taken + most || token.length == kRealTokenCapacity) {
      stream.position = token.length - taken;
      return token;
    }
    // It runs to the end of this block too.
    std::memcpy(cut, first, token.length);
    stream.position = stream.end;
    const std::size_t length = GatherToken(stream, reinterpret_cast<char*>(cut), token.length);
    return ScanDecimal<true>(cut, cut + length);
  }
  const std::size_t length = GatherToken(stream, reinterpret_cast<char*>(cut), 0);
  return ScanDecimal<true>(cut, cut + length);
}

// The statement for a token that runs past the buffer from `position` on: it is gathered across
// the refill, and its value taken the short way or as ReadReal takes it.
[[gnu::noinline]] double GatheredNumberLine(TConsoleStream& stream, std::uint32_t position) {
  unsigned char gathered[2 * kRealTokenCapacity];
  unsigned char cut[kRealTokenCapacity];
  const DecimalToken token = GatherAcrossRefill(stream, position, gathered, cut);
  FloatEnv trial = TrialCopyOfUnit();
  double value;
  if (!DecimalTokenToDouble(token, value, trial) || !AcceptTrial(trial)) {
    const RealParse parsed = ConvertDecimalToken(token);
    if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
    value = StoreDouble(parsed.value);
  }
  DiscardLineFrom(stream, stream.position);
  return value;
}

// The statement step by step.
[[gnu::noinline]] double NumberLineInSteps(TConsoleStream& stream) {
  const double value = StoreDouble(ReadReal(stream));
  DiscardLine(stream);
  return value;
}

}  // namespace

Extended ReadReal(TConsoleStream& stream) {
  if (SkipBlanks(stream)) return kExtendedPositiveZero;
  if (stream.mode == StreamMode::kInput) {
    // A token whose end lies inside the buffer is converted where it stands: the stream then
    // stands at its ending blank or byte 26, or just after its 64th character, as if each
    // character had been taken.
    RealParse parsed;
    std::uint32_t length = 0;
    if (ParseRealInPlace(stream.buffer + stream.position, stream.end - stream.position, parsed,
                         length)) {
      stream.position += length;
      if (parsed.error_position != 0) PendingIoError = kIoErrorInvalidNumber;
      return parsed.value;
    }
  }
  // The token runs to the end of the buffer.
  char token[kRealTokenCapacity];
  return ParseToken(token, GatherToken(stream, token, 0));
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

double real_io_internal::ReadDeclinedRealLine(TConsoleStream& stream) {
  double value;
  std::uint32_t position;
  DecimalToken token;
  switch (TakeNumberLine(stream, value, position, token)) {
    case LineTaken::kDone:
      return value;
    case LineTaken::kRunsPast:
      return GatheredNumberLine(stream, position);
    case LineTaken::kScanned:
      return ScannedNumberLine(stream, position, token);
    case LineTaken::kNot:
      break;
  }
  return NumberLineInSteps(stream);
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
