// Real numbers as text, in both directions.
//
// Reading: a token of 1 to 64 non-blank characters is converted digit by digit in the extended
// format and scaled by the power of ten its "." and exponent call for. Writing: a value becomes
// either the fixed form (integer digits, "." and a number of decimals) or the exponent form
// (d.ddd, "E", sign and four exponent digits), padded with blanks on the left to a field width.
//
// Every arithmetic step (each accumulation step, each scaling factor, each normalization step,
// the product with 10^17 and its rounding to an integer) is one extended operation rounded to a
// 64-bit significand, to nearest, ties to even. The plain forms of the operations run on the
// process's floating-point unit, so an overflow while scaling (or, under a stricter control word,
// any condition it leaves unmasked) is delivered as the platform fault at the operation that
// raised it: they run on a trial copy of the unit's environment first, and only when that raises
// a condition the control word leaves unmasked once more with the checked operations one by one
// (the Stepwise forms). The forms that take a FloatEnv run the same steps on that environment and
// never trap; they give the same values and raise the same flags there.
//
// Nothing here allocates: every result lives in a fixed buffer inside the value returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/text/decimal_scan.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"

namespace tenreals {

// The longest token ReadReal collects.
inline constexpr std::size_t kRealTokenCapacity = 64;
// The longest digit string: a lead character and 252 digits.
inline constexpr std::size_t kDigitStringCapacity = 253;
// The longest text FormatReal gives, and the widest field it honours itself.
inline constexpr std::size_t kRealTextCapacity = 255;
inline constexpr std::int32_t kRealTextMaxWidth = 255;
// More decimals than this are shown as this many.
inline constexpr std::int32_t kRealTextMaxDecimals = 216;

struct RealParse {
  Extended value;
  // 0 on success; otherwise the 1-based position of the offending character, or the length of
  // the text plus 1 when the text ends where more was required.
  std::int32_t error_position = 0;
};

struct NormalizedDecimal {
  std::int32_t k = 0;  // the decimal exponent taken out
  Extended x;          // in [1, 16), or zero
};

// Position 0 holds the lead character ("0" or "1"), positions 1 onward the digits.
struct DigitString {
  char chars[kDigitStringCapacity];
  std::uint32_t length = 0;  // requested digits + 1
  std::string_view view() const { return std::string_view(chars, length); }
};

struct RealText {
  char chars[kRealTextCapacity];
  std::uint32_t length = 0;
  std::string_view view() const { return std::string_view(chars, length); }
};

// Converts a text; see RealParse. On an error the value is the accumulated mantissa so far
// (non-negative, without sign or scaling).
RealParse ParseReal(std::string_view text);
RealParse ParseReal(std::string_view text, FloatEnv& env);
// ParseReal on the process's unit with the checked operations one by one: what ParseReal falls
// back to when a condition it raises would trap. The same value and flags.
RealParse ParseRealStepwise(std::string_view text);

// x * 10^n for a finite, non-negative x: +infinity for n >= 5120, +0 for n <= -5120, otherwise
// at most three table factors, each product or quotient rounded.
Extended ScaleByPowerOfTen(Extended x, std::int32_t n, FloatEnv& env);

// (k, x') with x' in [1, 16) and x close to x' * 10^k, for a finite, non-negative x; (0, 0) for
// zero.
NormalizedDecimal NormalizeDecimal(Extended x, FloatEnv& env);

// The digit string of 0 <= x < 16 with n >= 1 digits after the lead character (n is lowered to
// 252 and raised to 1), rounded half-up at position n on the 18 digits of round(x * 10^17).
DigitString MakeDigitString(Extended x, std::int32_t n, FloatEnv& env);

// The text of a value in a field of `width` (at most 255 honoured) with `decimals` decimals; a
// negative `decimals` asks for the exponent form.
RealText FormatReal(Extended value, std::int32_t width, std::int32_t decimals);
RealText FormatReal(Extended value, std::int32_t width, std::int32_t decimals, FloatEnv& env);
// FormatReal with the checked operations one by one, as FormatReal falls back to.
RealText FormatRealStepwise(Extended value, std::int32_t width, std::int32_t decimals);

// ParseReal of a token scanned already (ScanDecimal, decimal_scan.h) where it stands, on the
// process's unit: the value and error position ParseReal gives the token's characters. Out of
// the conversion's fast way, it takes the general steps on a trial copy of the unit's
// environment, and the checked operations one by one when a condition would trap.
RealParse ConvertDecimalToken(const DecimalToken& token);

// The short way of the dialogues' result fields, for the values most numbers have. It gives
// the bits and flags of the long way it stands for, on `env` (whose control word must select
// 64-bit precision, to nearest), and declines every other case, having changed nothing but
// perhaps env's flags: the caller then drops that environment and takes the long way.
//
// FormatReal of a double widened to extended, with 0 to 16 decimals and a width up to
// kShortFieldCapacity: for zero and the normal doubles whose text has at most
// kShortFieldCapacity characters. The text goes to `out`, which holds that many; its length is
// returned, 0 when declined.
inline constexpr std::uint32_t kShortFieldCapacity = 48;
std::uint32_t FormatDoubleShort(double value, std::int32_t width, std::int32_t decimals,
                                FloatEnv& env, char* out);

}  // namespace tenreals
