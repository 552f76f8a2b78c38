// From the extended format to decimal text: the digit string of a normalized value, the fixed
// and the exponent form in their field, and the fast way for a double with few decimals, which
// gives the same characters and flags and declines what it does not cover.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "support/base/digits.h"
#include "support/text/decimal_scaling.h"
#include "support/text/power_of_ten.h"
#include "support/text/real_text.h"
#include "support/x87/normal_arithmetic.h"

namespace tenreals {

using namespace decimal_scaling;

namespace {

// 10^17 = 2^56 * 1.387...; exact.
constexpr Extended kTenPower17 =
    MakeExtended(false, kExtendedExponentBias + 56, 0xB1A2BC2EC5000000ULL);
static_assert(kTenPower17 == ExtendedFromUnsigned(100000000000000000ULL));
constexpr std::uint64_t kTenPower18 = 1000000000000000000ULL;

// x < 10 for a finite, non-negative x, read from the encoding.
constexpr bool IsBelowTen(Extended x) {
  const std::uint16_t exponent = BiasedExponent(x);
  return exponent < BiasedExponent(kTen) ||
         (exponent == BiasedExponent(kTen) && x.significand < kTen.significand);
}

// The value of an integral extended number, 0 to 1999999999999999999: anything else (which the
// digit strings never meet) is taken as the nearest bound, a NaN as 0.
std::uint64_t DigitInteger(Extended y) {
  constexpr std::uint64_t kLargest = 2 * kTenPower18 - 1;
  if (IsNaN(y) || SignBit(y)) return 0;
  // From 2^64 on, infinity included.
  if (BiasedExponent(y) > kExtendedExponentBias + 63) return kLargest;
  const std::uint64_t value = IntegralValue(y);
  return value > kLargest ? kLargest : value;
}

// floor(n / 10^e) for n below 2^61 and e from 1 to 17, as one product: floor(n * m / 2^s) with
// m = ceil(2^s / 10^e) and s = 61 + ceil(log2 10^e). With m = (2^s + r) / 10^e, 0 <= r < 10^e,
// the product is n / 10^e + n * r / (10^e * 2^s), and n * r < n * 10^e < 2^61 * 2^(s - 61) = 2^s
// keeps the part added below 1 / 10^e: the floor stays. m is below 2^62.
struct DecimalReciprocal {
  std::uint64_t factor;
  std::uint32_t shift;  // s - 64, from 1 to 54
};
constexpr auto kDecimalReciprocals = [] {
  std::array<DecimalReciprocal, 18> reciprocals{};
  for (std::size_t e = 1; e < reciprocals.size(); ++e) {
    const std::uint64_t divisor = kDecimalPowers[e];
    const auto bits = static_cast<std::uint32_t>(64 - std::countl_zero(divisor - 1));
    const std::uint32_t s = 61 + bits;
    std::uint64_t remainder = 0;
    const WideInteger power{1ULL << (s - 64), 0};
    const std::uint64_t quotient = wide_portable::DivideWords(power, divisor, remainder);
    reciprocals[e] = DecimalReciprocal{quotient + (remainder != 0 ? 1 : 0), s - 64};
  }
  return reciprocals;
}();

// floor(n / 10^e), n below 2^61, e from 1 to 17.
constexpr std::uint64_t DivideByDecimalPower(std::uint64_t n, std::uint32_t e) {
  const DecimalReciprocal& reciprocal = kDecimalReciprocals[e];
  return MultiplyWords(n, reciprocal.factor).high >> reciprocal.shift;
}

// The digits D of round(x * 10^17) cut to positions 0 to n, n from 1 to 17, and rounded half-up
// at position n + 1: floor((floor(D / 10^(17 - n)) + 5) / 10), which is
// floor((D + 5 * 10^(17 - n)) / 10^(18 - n)), one quotient. D is below 2 * 10^18, so that the sum
// stays below 2^61.
constexpr std::uint64_t RoundedDigitValue(std::uint64_t digit_value, std::uint32_t n) {
  return DivideByDecimalPower(digit_value + 5 * kDecimalPowers[17 - n], 18 - n);
}

// round(x * 10^17) for +0 or a normal x below 16: the exact wide product rounded to 64 bits as
// the multiplication rounds it, then to an integer as the rounding to an integer does, to nearest
// with ties to even both times; the precision flag when either loses anything.
[[gnu::always_inline]] inline bool DigitValueShort(Extended x, std::uint64_t& value,
                                                   FloatEnv& env) {
  if (x == kExtendedPositiveZero) {
    value = 0;
    return true;
  }
  const std::int32_t biased = BiasedExponent(x);
  if (SignBit(x) || biased == 0 || biased > kExtendedExponentBias + 3 ||
      (x.significand & kExtendedIntegerBit) == 0) {
    return false;
  }
  const Rounded64 product =
      RoundProduct(x.significand, kTenPower17.significand, biased - kExtendedExponentBias - 63 - 7);
  // The product is below 1.6 * 10^18 < 2^61.
  bool inexact = false;
  const std::uint64_t integer = NearestInteger(product, inexact);
  if (inexact) env.status |= kFloatPrecision;
  value = integer;
  return true;
}

// round(x * 10^17) by the operations, out of the fast way's line.
template <class Arithmetic>
[[gnu::noinline]] std::uint64_t DigitValueInSteps(Extended x, const Arithmetic& arithmetic) {
  return DigitInteger(arithmetic.RoundToInteger(arithmetic.Multiply(x, kTenPower17)));
}

// round(x * 10^17): the lead character and the 18 digits of a digit string as one integer.
template <class Arithmetic>
[[gnu::noinline]] std::uint64_t DigitValue(Extended x, const Arithmetic& arithmetic) {
  if constexpr (Arithmetic::kFastForms) {
    std::uint64_t value;
    if (NormalArithmeticApplies(arithmetic.Control()) &&
        DigitValueShort(x, value, arithmetic.env)) {
      return value;
    }
  }
  return DigitValueInSteps(x, arithmetic);
}

// Positions 0 to n of the digit string with n digits, n from 1 to 17, as one integer: positions
// 0 to n + 1 (so 0 to 16 digits are cut), half-up at position n, which carries as far as the
// lead.
template <class Arithmetic>
std::uint64_t RoundedDigits(Extended x, std::uint32_t n, const Arithmetic& arithmetic) {
  return RoundedDigitValue(DigitValue(x, arithmetic), n);
}

// The eight decimal digits of a value below 10^8 as characters, the first in the lowest byte:
// the value split into halves below 10^4 in 32-bit lanes, each lane into halves below 100 in
// 16-bit lanes, each of those into two digits in bytes. A split of lanes holding v into q = v / d
// below and v - q * d above is (v << width) - q * (d << width - 1), the lanes taken at once. Each
// quotient is a product with a reciprocal and a shift, exact for every value of its lane (v / 100
// as v * 10486 >> 20 for v below 10^4, v / 10 as v * 103 >> 10 for v below 100), and no lane's
// product reaches the next lane.
constexpr std::uint64_t EightDigitChars(std::uint32_t value) {
  const std::uint64_t fours =
      (std::uint64_t{value} << 32) - std::uint64_t{value / 10000} * ((10000ULL << 32) - 1);
  const std::uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = (fours << 16) - hundreds * ((100ULL << 16) - 1);
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
  const std::uint64_t digits = (pairs << 8) - tens * ((10ULL << 8) - 1);
  return digits + 0x3030303030303030ULL;
}
static_assert([] {
  for (std::uint32_t value = 0; value < 100000000; value += 4999) {
    std::uint32_t rest = value;
    const std::uint64_t chars = EightDigitChars(value);
    for (int i = 7; i >= 0; --i, rest /= 10) {
      if (((chars >> (8 * i)) & 0xFF) != '0' + rest % 10) return false;
    }
  }
  return EightDigitChars(99999999) == 0x3939393939393939ULL &&
         EightDigitChars(0) == 0x3030303030303030ULL &&
         EightDigitChars(12345678) == 0x3837363534333231ULL &&
         EightDigitChars(90000009) == 0x3930303030303039ULL;
}());

void WriteEightDigits(char* out, std::uint32_t value) {
  const std::uint64_t chars = EightDigitChars(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &chars, sizeof chars);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(chars >> (8 * i));
  }
}

// Writes a value below 2 * 10^18 as its 19 decimal digits, as WriteDecimalField(out, value, 19)
// does: the lead, two digits, and eight at a time.
void WriteNineteenDigits(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenPower8 = 100000000;
  constexpr std::uint64_t kTenPower16 = kTenPower8 * kTenPower8;
  const auto top = static_cast<std::uint32_t>(value / kTenPower16);  // below 200
  const std::uint64_t rest = value % kTenPower16;
  const std::uint32_t lead = top >= 100 ? 1 : 0;
  const std::uint32_t pair = top - 100 * lead;
  const std::uint32_t tens = pair * 103 >> 10;
  out[0] = static_cast<char>('0' + lead);
  out[1] = static_cast<char>('0' + tens);
  out[2] = static_cast<char>('0' + pair - 10 * tens);
  WriteEightDigits(out + 3, static_cast<std::uint32_t>(rest / kTenPower8));
  WriteEightDigits(out + 11, static_cast<std::uint32_t>(rest % kTenPower8));
}

// The digit string of round(x * 10^17) with n digits after the lead character, into out[0..n].
template <class Arithmetic>
std::uint32_t WriteDigitString(char* out, Extended x, std::int32_t n,
                               const Arithmetic& arithmetic) {
  constexpr std::int32_t kLongest = static_cast<std::int32_t>(kDigitStringCapacity) - 1;
  if (n < 1) n = 1;
  if (n > kLongest) n = kLongest;
  const auto count = static_cast<std::uint32_t>(n);
  if (count >= 18) {
    // The lead character and all 18 digits, then zeros; nothing is rounded.
    WriteNineteenDigits(out, DigitValue(x, arithmetic));
    std::memset(out + 19, '0', count - 18);
  } else {
    WriteDecimalField(out, RoundedDigits(x, count, arithmetic), count + 1);
  }
  return count + 1;
}

// Starts a text of `length` characters right-aligned in `width` columns: the blanks before it
// are written and text.length is its end.
void StartRightAligned(RealText& text, std::uint32_t width, std::uint32_t length) {
  const std::uint32_t blanks = width > length ? width - length : 0;
  std::memset(text.chars, ' ', blanks);
  text.length = blanks + length;
}

// The fixed form of a value with up to 17 digits in all: `rounded` holds positions 0 to
// integer_digits + shown of its digit string as one integer (see RoundedDigits). Its integer
// digits: one more when the digits rounded up to a leading "1".
std::uint32_t FixedIntegerDigits(std::uint32_t integer_digits, std::uint32_t shown,
                                 std::uint64_t rounded) {
  return integer_digits + (rounded >= kDecimalPowers[integer_digits + shown] ? 1 : 0);
}

// The length of that form with those integer digits, at most 19.
constexpr std::uint32_t FixedShortLength(bool negative, std::uint32_t integer_digits,
                                         std::uint32_t shown) {
  return (negative ? 1 : 0) + integer_digits + (shown > 0 ? 1 + shown : 0);
}

#if defined(__OPTIMIZE__)
#define TENREALS_TEXT_AT_THE_CALL __attribute__((always_inline))
#else
#define TENREALS_TEXT_AT_THE_CALL
#endif

// Two decimal digits for each value below 100.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes `count` digits of `value` backwards so that they end just before `out`, and returns
// their start and the value left above them.
template <class Integer>
[[gnu::always_inline]] inline char* WriteDigitsBackwards(char* out, Integer& value,
                                                         std::uint32_t count) {
  for (; count >= 2; count -= 2) {
    out -= 2;
    std::memcpy(out, &kDigitPairs[static_cast<std::size_t>(2 * (value % 100))], 2);
    value /= 100;
  }
  if (count != 0) {
    *--out = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out;
}

// Writes that form, with the integer digits FixedIntegerDigits gives, backwards so that it ends
// just before `end`.
[[gnu::always_inline]] inline void WriteFixedShort(char* end, bool negative,
                                                   std::uint32_t integer_digits,
                                                   std::uint32_t shown, std::uint64_t rounded) {
  const auto write = [&](auto value) TENREALS_TEXT_AT_THE_CALL {
    char* out = WriteDigitsBackwards(end, value, shown);
    if (shown > 0) *--out = '.';
    out = WriteDigitsBackwards(out, value, integer_digits);
    if (negative) *--out = '-';
  };
  // Mostly the digits fit in 32 bits, whose quotients by 100 and 10 take fewer steps.
  if (rounded <= 0xFFFFFFFFu) {
    write(static_cast<std::uint32_t>(rounded));
  } else {
    write(rounded);
  }
}

// The fixed form of 18 digits or more whose point falls inside the 18 or 19 digits of the digit
// string: the string made, then cut at the point.
template <class Arithmetic>
[[gnu::noinline]] void FormatFixedInsideDigits(RealText& text, std::uint32_t field, bool negative,
                                               std::uint32_t integer_digits, std::uint32_t shown,
                                               Extended x, const Arithmetic& arithmetic) {
  char digits[kDigitStringCapacity];
  WriteDigitString(digits, x, static_cast<std::int32_t>(integer_digits + shown), arithmetic);
  std::uint32_t from = 1;
  if (digits[0] == '1') {
    ++integer_digits;
    from = 0;
  }
  const std::uint32_t length = (negative ? 1 : 0) + integer_digits + (shown > 0 ? 1 + shown : 0);
  StartRightAligned(text, field, length);
  char* out = text.chars + text.length - length;
  if (negative) *out++ = '-';
  std::memcpy(out, digits + from, integer_digits);
  out += integer_digits;
  if (shown > 0) {
    *out++ = '.';
    std::memcpy(out, digits + from + integer_digits, shown);
  }
}

// Writes a value below 10^18 as its 18 decimal digits: two, and eight at a time.
void WriteEighteenDigits(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenPower8 = 100000000;
  constexpr std::uint64_t kTenPower16 = kTenPower8 * kTenPower8;
  const auto pair = static_cast<std::uint32_t>(value / kTenPower16);  // below 100
  const std::uint64_t rest = value % kTenPower16;
  const std::uint32_t tens = pair * 103 >> 10;
  out[0] = static_cast<char>('0' + tens);
  out[1] = static_cast<char>('0' + pair - 10 * tens);
  WriteEightDigits(out + 2, static_cast<std::uint32_t>(rest / kTenPower8));
  WriteEightDigits(out + 10, static_cast<std::uint32_t>(rest % kTenPower8));
}

// The text of a value |value| = x * 10^k, x normalized (or below 10 with k = 0 in the fixed
// form), decimals already within their bound: the fixed form or, when asked, the exponent form.
// The digits are those of the digit string (WriteDigitString), taken as one integer and written
// where they stand in the text.
template <class Arithmetic>
void FormatNormalized(RealText& text, std::uint32_t field, std::int32_t width,
                      std::int32_t decimals, bool negative, std::int32_t k, Extended x,
                      bool exponent_form, const Arithmetic& arithmetic) {
  if (!exponent_form) {
    auto integer_digits = static_cast<std::uint32_t>(k + 1);
    const auto shown = static_cast<std::uint32_t>(decimals);
    if (integer_digits + shown < 18) {
      // Up to 17 digits: the digit string as one integer, its integer digits and decimals cut
      // from it arithmetically; the same digits as the string itself gives.
      const std::uint64_t rounded = RoundedDigits(x, integer_digits + shown, arithmetic);
      const std::uint32_t all_digits = FixedIntegerDigits(integer_digits, shown, rounded);
      StartRightAligned(text, field, FixedShortLength(negative, all_digits, shown));
      WriteFixedShort(text.chars + text.length, negative, all_digits, shown, rounded);
      return;
    }
    // 18 digits or more: the digit string's lead and 18 digits unrounded, then zeros. With 18
    // integer digits or more the point comes after all of them (a lead "1" is one more integer
    // digit).
    if (integer_digits < 18) {
      FormatFixedInsideDigits(text, field, negative, integer_digits, shown, x, arithmetic);
      return;
    }
    // The lead "1" or none, 18 digits, the zeros up to the point, the point and zeros.
    const std::uint64_t value = DigitValue(x, arithmetic);
    const std::uint32_t lead = value >= kTenPower18 ? 1 : 0;
    integer_digits += lead;
    const std::uint32_t length = (negative ? 1 : 0) + integer_digits + (shown > 0 ? 1 + shown : 0);
    StartRightAligned(text, field, length);
    char* out = text.chars + text.length - length;
    if (negative) *out++ = '-';
    *out = '1';
    out += lead;
    WriteEighteenDigits(out, value - lead * kTenPower18);
    out += 18;
    const std::uint32_t zeros = integer_digits - 18 - lead;
    std::memset(out, '0', zeros + (shown > 0 ? 1 + shown : 0));
    if (shown > 0) out[zeros] = '.';
    return;
  }

  // Width is at most 255 here, but may be anything below.
  std::int32_t n = width < 10 ? 2 : width - 8;
  if (n > 18) n = 18;
  const auto count = static_cast<std::uint32_t>(n);
  // The digit string's n + 1 characters as one integer; with a lead "1" its first n characters
  // are shown and k is one more, otherwise the n after the lead "0".
  const std::uint64_t rounded =
      count >= 18 ? DigitValue(x, arithmetic) : RoundedDigits(x, count, arithmetic);
  const std::uint32_t lead = rounded >= kDecimalPowers[count] ? 1 : 0;
  k += static_cast<std::int32_t>(lead);
  const std::uint64_t digits = lead != 0 ? rounded / 10 : rounded;
  const std::uint32_t length = count + 8;
  StartRightAligned(text, field, length);
  char* out = text.chars + text.length - length;
  *out++ = negative ? '-' : ' ';
  // The n digits after the first column, then the first moved before the point.
  WriteDecimalField(out + 1, digits, count);
  out[0] = out[1];
  out[1] = '.';
  out += count + 1;
  *out++ = 'E';
  *out++ = k < 0 ? '-' : '+';
  WriteDecimalField(out, static_cast<std::uint64_t>(k < 0 ? -static_cast<std::int64_t>(k) : k), 4);
}

template <class Arithmetic>
void Format(RealText& text, Extended value, std::int32_t width, std::int32_t decimals,
            const Arithmetic& arithmetic) {
  if (width > kRealTextMaxWidth) width = kRealTextMaxWidth;
  const std::uint32_t field = width > 0 ? static_cast<std::uint32_t>(width) : 0;

  if (IsSpecial(value) || IsUnsupported(value)) {
    // An encoding without a number in it prints as a NaN.
    const char* special = IsInfinity(value) ? (SignBit(value) ? "-Inf" : "+Inf") : "Nan";
    const auto length = static_cast<std::uint32_t>(std::strlen(special));
    StartRightAligned(text, field, length);
    std::memcpy(text.chars + text.length - length, special, length);
    return;
  }

  const bool negative = SignBit(value);
  Extended x = Abs(value);
  std::int32_t k = 0;
  bool exponent_form = decimals < 0;
  if (exponent_form) {
    k = Normalize(x, arithmetic);
  } else {
    if (decimals > kRealTextMaxDecimals) decimals = kRealTextMaxDecimals;
    if (!IsBelowTen(x)) {
      k = Normalize(x, arithmetic);
      exponent_form = k > 35;
    }
  }
  FormatNormalized(text, field, width, decimals, negative, k, x, exponent_form, arithmetic);
}

}  // namespace

DigitString MakeDigitString(Extended x, std::int32_t n, FloatEnv& env) {
  DigitString digits;
  digits.length = WriteDigitString(digits.chars, x, n, EnvArithmetic{env});
  return digits;
}

RealText FormatReal(Extended value, std::int32_t width, std::int32_t decimals) {
  RealText text;
  if (!ConvertedOnTrialCopy([&](const EnvArithmetic& arithmetic) {
        Format(text, value, width, decimals, arithmetic);
      })) {
    Format(text, value, width, decimals, UnitArithmetic{});
  }
  return text;
}
RealText FormatRealStepwise(Extended value, std::int32_t width, std::int32_t decimals) {
  RealText text;
  Format(text, value, width, decimals, UnitArithmetic{});
  return text;
}
RealText FormatReal(Extended value, std::int32_t width, std::int32_t decimals, FloatEnv& env) {
  RealText text;
  Format(text, value, width, decimals, EnvArithmetic{env});
  return text;
}

namespace {

// The exponent form, or a fixed form of more than 17 digits, as Format writes them; kept out of
// FormatDoubleShort, so that the common way keeps no text on the stack.
[[gnu::noinline]] std::uint32_t FormatDoubleLong(std::uint32_t field, std::int32_t width,
                                                 std::int32_t decimals, bool negative,
                                                 std::int32_t k, Extended x, FloatEnv& env,
                                                 char* out) {
  RealText text;
  FormatNormalized(text, field, width, decimals, negative, k, x, k > 35, EnvArithmetic{env});
  if (text.length > kShortFieldCapacity) return 0;
  std::memcpy(out, text.chars, text.length);
  return text.length;
}

}  // namespace

std::uint32_t FormatDoubleShort(double value, std::int32_t width, std::int32_t decimals,
                                FloatEnv& env, char* out) {
  if (!NormalArithmeticApplies(env.control) || decimals < 0 || decimals > 16 ||
      width > static_cast<std::int32_t>(kShortFieldCapacity)) {
    return 0;
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  // Zero and the normal doubles; the loaded value is then exact.
  if (biased == 0x7FF || (biased == 0 && fraction != 0)) return 0;
  std::int32_t k = 0;
  Extended x = kExtendedPositiveZero;
  if (biased != 0) {
    Unpacked u{(fraction | 1ULL << 52) << 11, biased - 1023};
    if (u.exponent >= 3 && !(u.exponent == 3 && u.significand < kTen.significand)) {
      // 10 or more: normalized as Normalize does it, a quotient per step.
      bool inexact = false;
      for (;;) {
        const std::int32_t d = (u.exponent * 19728) >> 16;
        if (d == 0) break;
        u = ScaleShort(u, -d, inexact);
        k += d;
      }
      if (inexact) env.status |= kFloatPrecision;
    }
    x = MakeExtended(false, static_cast<std::uint16_t>(u.exponent + kExtendedExponentBias),
                     u.significand);
  }
  const std::uint32_t field = width > 0 ? static_cast<std::uint32_t>(width) : 0;
  const auto integer_digits = static_cast<std::uint32_t>(k + 1);
  const auto shown = static_cast<std::uint32_t>(decimals);
  if (k > 35 || integer_digits + shown >= 18) {
    return FormatDoubleLong(field, width, decimals, negative, k, x, env, out);
  }
  std::uint64_t digit_value;
  if (!DigitValueShort(x, digit_value, env)) return 0;
  const std::uint64_t rounded = RoundedDigitValue(digit_value, integer_digits + shown);
  const std::uint32_t all_digits = FixedIntegerDigits(integer_digits, shown, rounded);
  const std::uint32_t length = FixedShortLength(negative, all_digits, shown);
  const std::uint32_t blanks = field > length ? field - length : 0;
  // The whole field's width in blanks, which the text then covers from the right: one store of
  // a known size where the width is known.
  std::memset(out, ' ', field);
  WriteFixedShort(out + blanks + length, negative, all_digits, shown, rounded);
  return blanks + length;
}

}  // namespace tenreals
