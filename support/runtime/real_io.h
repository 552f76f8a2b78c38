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

// The statement "read a number, store it as a double, discard the rest of its line" in one pass
// over the input buffer, for a number that takes the short way of ShortTokenToDouble and whose
// token ends inside the buffer: the same value, flags and stream position as the three steps
// give. False, with nothing read or changed, for every other case, which the caller then takes
// step by step.
bool TakeNumberLine(TConsoleStream& stream, double& value);

// PutReal of a double widened to extended, where FormatDoubleShort gives its text and the text
// fits in the output buffer: the same bytes and flags. False, with nothing written or changed,
// otherwise.
bool PutShortReal(TConsoleStream& stream, double value, std::int32_t width, std::int32_t decimals);

}  // namespace tenreals
