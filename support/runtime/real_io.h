// Real numbers read from and written to the console streams, through the pure conversions of
// support/text/real_text.h.
#pragma once

#include <cstdint>

#include "support/runtime/console_stream.h"
#include "support/x87/extended.h"

namespace tenreals {

// Reads one number from an input stream: skips blanks and line ends, collects a token of at most
// 64 characters (a blank ending it is put back) and converts it. +0 at the end of input. A
// malformed token sets PendingIoError to 106; the value is then of no use.
Extended ReadReal(TConsoleStream& stream);

// Writes FormatReal(value, width, decimals) with `width` as field width.
void PutReal(TConsoleStream& stream, Extended value, std::int32_t width, std::int32_t decimals);

// One statement of the dialogues without its CheckIo: ReadReal, the value stored as a double (a
// finite value beyond the double range traps there, before the line is read on), then
// DiscardLine. Mostly the number and its line end lie in the input buffer and the number takes
// the short way of ShortTokenToDouble: then it is all done in one pass over the buffer, with the
// same value, flags and stream position.
double ReadRealLine(TConsoleStream& stream);

// PutReal of a double widened to extended, where FormatDoubleShort gives its text and the text
// fits in the output buffer: the same bytes and flags. False, with nothing written or changed,
// otherwise.
bool PutShortReal(TConsoleStream& stream, double value, std::int32_t width, std::int32_t decimals);

}  // namespace tenreals
