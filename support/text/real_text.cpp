#include "support/text/real_text.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "support/base/digits.h"
#include "support/text/power_of_ten.h"
#include "support/x87/double_transfer.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

namespace {

// The arithmetic of a conversion: either the checked operations on the process's unit, which
// deliver what its control word leaves unmasked, or the plain operations on an environment.

struct UnitArithmetic {
  // Every step is a checked operation: this is the path that delivers a trap at its operation.
  static constexpr bool kWideDigits = false;
  std::uint16_t Control() const { return FloatUnit().control; }
  void RaisePrecision() const {}
  Extended Multiply(Extended a, Extended b) const { return FpuMultiply(a, b); }
  Extended Divide(Extended a, Extended b) const { return FpuDivide(a, b); }
  Extended DivideByEntry(Extended a, int index) const {
    return FpuDivide(a, PowerOfTenTable[index]);
  }
  Extended Add(Extended a, Extended b) const { return FpuAdd(a, b); }
  Extended RoundToInteger(Extended x) const { return FpuRoundToInteger(x); }
};

constexpr bool WideDigitsApply(std::uint16_t control);
bool MultiplyNormal(Extended a, Extended b, Extended& result, FloatEnv& env);
bool DivideNormal(Extended a, Extended b, Extended& result, FloatEnv& env);
bool DivideNormalByEntry(Extended a, int index, Extended& result, FloatEnv& env);

struct EnvArithmetic {
  // The accumulation of digits past the exact range, the products and quotients of normal
  // numbers and the product with 10^17 may run in wide integers (WideDigits, MultiplyNormal,
  // DivideNormal, DigitValue), at 64-bit precision to nearest.
  static constexpr bool kWideDigits = true;
  FloatEnv& env;
  bool wide = WideDigitsApply(env.control);
  std::uint16_t Control() const { return env.control; }
  void RaisePrecision() const { env.status |= kFloatPrecision; }
  Extended Multiply(Extended a, Extended b) const {
    Extended result;
    if (wide && MultiplyNormal(a, b, result, env)) return result;
    return tenreals::Multiply(a, b, env);
  }
  Extended Divide(Extended a, Extended b) const {
    Extended result;
    if (wide && DivideNormal(a, b, result, env)) return result;
    return tenreals::Divide(a, b, env);
  }
  // A quotient by the table's entry `index`, which has its reciprocal.
  Extended DivideByEntry(Extended a, int index) const {
    Extended result;
    if (wide && DivideNormalByEntry(a, index, result, env)) return result;
    return tenreals::Divide(a, PowerOfTenTable[index], env);
  }
  Extended Add(Extended a, Extended b) const { return tenreals::Add(a, b, env); }
  Extended RoundToInteger(Extended x) const { return tenreals::RoundToInteger(x, env); }
};

constexpr Extended kTen = MakeExtended(false, kExtendedExponentBias + 3, 0xA000000000000000ULL);
// 10^17 = 2^56 * 1.387...; exact.
constexpr Extended kTenPower17 =
    MakeExtended(false, kExtendedExponentBias + 56, 0xB1A2BC2EC5000000ULL);
constexpr std::uint64_t kTenPower18 = 1000000000000000000ULL;

constexpr std::uint64_t kPowersOfTen[20] = {1ULL,
                                            10ULL,
                                            100ULL,
                                            1000ULL,
                                            10000ULL,
                                            100000ULL,
                                            1000000ULL,
                                            10000000ULL,
                                            100000000ULL,
                                            1000000000ULL,
                                            10000000000ULL,
                                            100000000000ULL,
                                            1000000000000ULL,
                                            10000000000000ULL,
                                            100000000000000ULL,
                                            1000000000000000ULL,
                                            10000000000000000ULL,
                                            100000000000000000ULL,
                                            1000000000000000000ULL,
                                            10000000000000000000ULL};

constexpr Extended kDigitValues[10] = {ExtendedFromUnsigned(0), ExtendedFromUnsigned(1),
                                       ExtendedFromUnsigned(2), ExtendedFromUnsigned(3),
                                       ExtendedFromUnsigned(4), ExtendedFromUnsigned(5),
                                       ExtendedFromUnsigned(6), ExtendedFromUnsigned(7),
                                       ExtendedFromUnsigned(8), ExtendedFromUnsigned(9)};

static_assert(kTen == ExtendedFromUnsigned(10));
static_assert(kTenPower17 == ExtendedFromUnsigned(100000000000000000ULL));

// The largest integer that can take one more digit (x10, + 9) and still be represented exactly
// at the precision that `control` selects. Up to there the steps of the accumulation are exact
// and raise no flag, so gathering the digits as an integer gives their value and flags.
constexpr std::uint64_t ExactDigitLimit(std::uint16_t control) {
  switch (control & kPrecisionControlMask) {
    case kPrecision24:
      return ((1ULL << 24) - 10) / 10;
    case kPrecision53:
      return ((1ULL << 53) - 10) / 10;
    default:
      return (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
  }
}

constexpr bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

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

// value / 10^exponent for exponent 0 to 16.
std::uint64_t DivideByPowerOfTen(std::uint64_t value, std::uint32_t exponent) {
  return value / kPowersOfTen[exponent];
}

// The accumulation of digits past the range where it is exact, at 64-bit precision rounding to
// nearest: the accumulator is significand * 2^exponent with the top bit of the significand set,
// and each step (x10, + digit) is the exact wide result rounded once to 64 significant bits, as
// the extended multiplication and addition round it. Only positive integral values are met here,
// so nothing can be tiny, and the caller leaves this form long before the exponent could
// overflow.
class WideDigits {
 public:
  // Starts from an exact integer of at least 1.
  explicit WideDigits(std::uint64_t whole) : significand_(whole) {
    const int shift = std::countl_zero(whole);
    significand_ <<= shift;
    exponent_ = -shift;
  }

  void TakeDigit(unsigned digit) {
    TimesTen();
    if (digit == 0) return;  // adding +0 changes nothing and raises nothing
    if (exponent_ >= 5) {
      // The digit is below half a step of the last kept bit (16 or more): the sum rounds back.
      inexact_ = true;
      return;
    }
    // Exact: an integral accumulator below 2^64 when its exponent is negative, or below 2^69
    // otherwise.
    const WideInteger sum = (exponent_ < 0 ? WideFromWord(significand_ >> -exponent_)
                                           : ShiftLeft(WideFromWord(significand_), exponent_)) +
                            WideFromWord(digit);
    const int length = BitLength(sum);
    exponent_ = 0;
    if (length <= 64) {
      const int shift = 64 - length;
      significand_ = sum.low << shift;
      exponent_ = -shift;
      return;
    }
    RoundCut(sum, length - 64);
  }

  // From here on the digits added are below half a step of the last kept bit: each step is
  // the rounded product with 10, and a digit other than 0 only makes it inexact.
  bool PastDigits() const { return exponent_ >= 5; }
  void TakeDigitsPast(std::uint32_t count, bool nonzero) {
    if (nonzero) inexact_ = true;
    for (; count > 0; --count) TimesTen();
  }
  std::uint64_t Significand() const { return significand_; }
  std::int32_t Exponent() const { return exponent_; }

  // Once the exponent passes this, the steps go on as operations.
  bool Large() const { return exponent_ > 16000; }
  bool Inexact() const { return inexact_; }
  Extended Value() const {
    return MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + 63 + exponent_),
                        significand_);
  }

 private:
  // x10, rounded: the significand has its top bit set, so the product has 67 or 68 bits and its
  // upper word is 5 to 9.
  void TimesTen() {
    const WideInteger product = MultiplyWords(significand_, 10);
    RoundCut(product, product.high >= 8 ? 4 : 3);
  }

  // value * 2^exponent_ with value of exactly 64 + cut bits (cut 1 to 63), rounded to 64
  // significant bits, to nearest with ties to even.
  void RoundCut(WideInteger value, int cut) {
    std::uint64_t kept = ShiftRight(value, cut).low;
    const std::uint64_t lost = value.low & ((1ULL << cut) - 1);
    const std::uint64_t half = 1ULL << (cut - 1);
    inexact_ |= lost != 0;
    kept += RoundsUpToEven(kept, lost, half);
    if (kept == 0) {
      // All ones rounded up: the next power of two.
      kept = 1ULL << 63;
      ++cut;
    }
    significand_ = kept;
    exponent_ += cut;
  }

  std::uint64_t significand_;
  int exponent_;
  bool inexact_ = false;
};

// A positive value significand * 2^(exponent - 63), the top bit of the significand set, rounded
// once from an exact wide result to 64 significant bits, to nearest with ties to even.
struct Rounded64 {
  std::uint64_t significand;
  std::int32_t exponent;
  bool inexact;
};

// a * b * 2^scale for two significands with their top bits set: the product has 127 or 128 bits,
// so 63 or 64 of them are cut, to nearest with ties to even.
Rounded64 RoundProduct(std::uint64_t a, std::uint64_t b, std::int32_t scale) {
  const WideInteger product = MultiplyWords(a, b);
  // One place more is cut when the top bit is clear; without a branch.
  const std::uint64_t shift = (product.high >> 63) ^ 1;
  std::uint64_t kept = product.high << shift | (product.low >> 63 & shift);
  // The bits cut, aligned at the top of a word: half a unit of the last kept bit is 2^63.
  const std::uint64_t lost = product.low << shift;
  std::int32_t exponent = scale + 127 - static_cast<std::int32_t>(shift);
  kept += RoundsUpToEven(kept, lost, kExtendedIntegerBit);
  if (kept == 0) {
    kept = kExtendedIntegerBit;
    ++exponent;
  }
  return Rounded64{kept, exponent, lost != 0};
}

// a / b for the significands of two normal numbers (top bits set) and their exponents, rounded by
// the remainder of one wide division, which `divide` makes (dividend, remainder) -> quotient.
template <class Divide>
Rounded64 QuotientBy(std::uint64_t a, std::int32_t a_exponent, std::uint64_t b,
                     std::int32_t b_exponent, Divide divide) {
  // The quotient of the two significands lies in (1/2, 2): it is taken with 64 bits.
  const bool above = a >= b;
  // The dividend's upper word is below b, whose top bit is set: the quotient fits in 64 bits.
  const WideInteger dividend{above ? a >> 1 : a, above ? a << 63 : 0};
  std::uint64_t remainder = 0;
  std::uint64_t quotient = divide(dividend, remainder);
  std::int32_t exponent = a_exponent - b_exponent - (above ? 0 : 1);
  const std::uint64_t rest = b - remainder;
  quotient += RoundsUpToEven(quotient, remainder, rest);
  if (quotient == 0) {
    quotient = kExtendedIntegerBit;
    ++exponent;
  }
  return Rounded64{quotient, exponent, remainder != 0};
}

Rounded64 Quotient(std::uint64_t a, std::int32_t a_exponent, std::uint64_t b,
                   std::int32_t b_exponent) {
  return QuotientBy(a, a_exponent, b, b_exponent,
                    [b](WideInteger dividend, std::uint64_t& remainder) {
                      return DivideWords(dividend, b, remainder);
                    });
}

// The product or quotient of two normal numbers at 64-bit precision to nearest, when it stays
// well inside the normal range: the exact wide result rounded once as the operation rounds it,
// raising the precision flag as it does. False where the operation has more to decide (a zero,
// a denormal or special operand, a result near either end of the range), and the operation
// itself is taken.
// The rounded product or quotient of a and b as the result, when its exponent is well inside the
// normal range; the smallest normal exponent is left to the operation, which decides what is tiny.
bool TakeNormal(Extended a, Extended b, const Rounded64& rounded, Extended& result, FloatEnv& env) {
  const std::int32_t biased = rounded.exponent + kExtendedExponentBias;
  if (biased < 2 || biased >= kExtendedExponentMask) return false;
  if (rounded.inexact) env.status |= kFloatPrecision;
  result = MakeExtended(SignBit(a) != SignBit(b), static_cast<std::uint16_t>(biased),
                        rounded.significand);
  return true;
}

bool MultiplyNormal(Extended a, Extended b, Extended& result, FloatEnv& env) {
  if (!IsNormal(a) || !IsNormal(b)) return false;
  const std::int32_t exponents = BiasedExponent(a) + BiasedExponent(b) - 2 * kExtendedExponentBias;
  return TakeNormal(a, b, RoundProduct(a.significand, b.significand, exponents - 126), result, env);
}

bool DivideNormal(Extended a, Extended b, Extended& result, FloatEnv& env) {
  if (!IsNormal(a) || !IsNormal(b)) return false;
  return TakeNormal(a, b,
                    Quotient(a.significand, BiasedExponent(a), b.significand, BiasedExponent(b)),
                    result, env);
}

// The quotient by an entry of the power-of-ten table, whose reciprocal stands in for the
// division.
Rounded64 QuotientByEntry(std::uint64_t a, std::int32_t a_exponent, int index) {
  const Extended& entry = PowerOfTenTable[index];
  return QuotientBy(a, a_exponent, entry.significand, BiasedExponent(entry),
                    [&](WideInteger dividend, std::uint64_t& remainder) {
                      return DivideWordsByReciprocal(
                          dividend, entry.significand,
                          PowerOfTenReciprocals[static_cast<std::size_t>(index)], remainder);
                    });
}

bool DivideNormalByEntry(Extended a, int index, Extended& result, FloatEnv& env) {
  if (!IsNormal(a)) return false;
  return TakeNormal(a, PowerOfTenTable[index],
                    QuotientByEntry(a.significand, BiasedExponent(a), index), result, env);
}

// round(x * 10^17) for +0 or a normal x below 16: the exact wide product rounded to 64 bits as
// the multiplication rounds it, then to an integer as the rounding to an integer does, to nearest
// with ties to even both times; the precision flag when either loses anything.
bool DigitValueShort(Extended x, std::uint64_t& value, FloatEnv& env) {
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
  // The product is below 1.6 * 10^18 < 2^61: 3 or more of its bits lie below the unit.
  const std::int32_t cut = 63 - product.exponent;
  bool inexact = true;
  std::uint64_t integer = 0;
  if (cut == 64) {
    // [1/2, 1): exactly one half goes to the even 0.
    integer = product.significand > kExtendedIntegerBit ? 1 : 0;
  } else if (cut < 64) {
    integer = product.significand >> cut;
    const std::uint64_t lost = product.significand & ((1ULL << cut) - 1);
    const std::uint64_t half = 1ULL << (cut - 1);
    integer += RoundsUpToEven(integer, lost, half);
    inexact = product.inexact || lost != 0;
  }
  if (inexact) env.status |= kFloatPrecision;
  value = integer;
  return true;
}

// Whether the wide accumulation applies under a control word: 64-bit precision, to nearest.
constexpr bool WideDigitsApply(std::uint16_t control) {
  return (control & (kPrecisionControlMask | kRoundingControlMask)) ==
         (kPrecision64 | kRoundToNearest);
}

template <class Arithmetic>
Extended Scale(Extended x, std::int32_t n, const Arithmetic& arithmetic) {
  if (n == 0) return x;
  if (n >= kDecimalExponentLimit) return kExtendedPositiveInfinity;
  if (n <= -kDecimalExponentLimit) return kExtendedPositiveZero;
  const std::int32_t m = n < 0 ? -n : n;
  const int low = m % 32;
  const int middle = (m / 32) % 16;
  const int high = m / 512;
  if (n > 0) {
    x = arithmetic.Multiply(x, PowerOfTenLow(low));
    if (middle != 0) x = arithmetic.Multiply(x, PowerOfTenMiddle(middle));
    if (high != 0) x = arithmetic.Multiply(x, PowerOfTenHigh(high));
  } else {
    x = arithmetic.DivideByEntry(x, low);
    if (middle != 0) x = arithmetic.DivideByEntry(x, kPowerOfTenLowCount + middle - 1);
    if (high != 0) {
      x = arithmetic.DivideByEntry(x, kPowerOfTenLowCount + kPowerOfTenMiddleCount + high - 1);
    }
  }
  return x;
}

// A number whose digits all stay within the exact gathering, as read by ScanExact.
struct ExactNumber {
  std::uint64_t whole = 0;
  std::int32_t decimal_exponent = 0;  // already brought within the saturation bounds
  bool negative = false;
  std::uint32_t length = 0;  // of the text read
};

// Reads a number whose digits all stay within the exact gathering from [first, end). As a token
// (kToken), the text also ends at the first character of 32 or less, which the token never
// starts with; otherwise it is all of [first, end), leading spaces skipped. False for anything
// else (more digits, an exponent of more than 6 digits, a malformed text), which Parse then takes
// from the start.
template <bool kToken>
bool ScanExact(const unsigned char* first, const unsigned char* end, std::uint64_t exact_limit,
               ExactNumber& number) {
  const unsigned char* c = first;
  auto at_end = [&] { return c == end || (kToken && *c <= ' '); };
  if constexpr (!kToken) {
    while (c != end && *c == ' ') ++c;
  }
  bool negative = false;
  if (!at_end() && (*c == '-' || *c == '+')) {
    negative = *c == '-';
    ++c;
  }
  if (at_end()) return false;
  std::uint64_t whole = 0;
  for (; c != end && IsDigit(*c); ++c) {
    if (whole > exact_limit) return false;
    whole = whole * 10 + (*c - '0');
  }
  std::int64_t fraction_digits = 0;
  if (!at_end() && *c == '.') {
    for (++c; c != end && IsDigit(*c); ++c) {
      if (whole > exact_limit) return false;
      whole = whole * 10 + (*c - '0');
      ++fraction_digits;
    }
  }
  std::int64_t exponent = 0;
  if (!at_end() && (*c == 'E' || *c == 'e')) {
    ++c;
    bool exponent_negative = false;
    if (!at_end() && (*c == '-' || *c == '+')) {
      exponent_negative = *c == '-';
      ++c;
    }
    if (at_end() || !IsDigit(*c)) return false;
    for (int digits = 1; c != end && IsDigit(*c); ++c, ++digits) {
      if (digits > 6) return false;
      exponent = exponent * 10 + (*c - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!at_end()) return false;
  std::int64_t decimal_exponent = exponent - fraction_digits;
  if (decimal_exponent > kDecimalExponentLimit) decimal_exponent = kDecimalExponentLimit;
  if (decimal_exponent < -kDecimalExponentLimit) decimal_exponent = -kDecimalExponentLimit;
  number.whole = whole;
  number.decimal_exponent = static_cast<std::int32_t>(decimal_exponent);
  number.negative = negative;
  number.length = static_cast<std::uint32_t>(c - first);
  return true;
}

// The value of such a number: the integer, scaled, with its sign.
template <class Arithmetic>
Extended ExactValue(const ExactNumber& number, const Arithmetic& arithmetic) {
  const Extended value =
      Scale(ExtendedFromUnsigned(number.whole), number.decimal_exponent, arithmetic);
  return number.negative ? Negate(value) : value;
}

// The steps of Parse without its stages, the scaling included, for a text that ScanExact reads.
template <class Arithmetic>
bool ParseExact(std::string_view text, RealParse& result, const Arithmetic& arithmetic) {
  const auto* first = reinterpret_cast<const unsigned char*>(text.data());
  ExactNumber number;
  if (!ScanExact<false>(first, first + text.size(), ExactDigitLimit(arithmetic.Control()),
                        number)) {
    return false;
  }
  result = RealParse{ExactValue(number, arithmetic), 0};
  return true;
}

// kTryExact false: the caller knows that ParseExact does not read the text.
template <class Arithmetic, bool kTryExact = true>
RealParse Parse(std::string_view text, const Arithmetic& arithmetic) {
  if constexpr (kTryExact) {
    RealParse exact;
    if (ParseExact(text, exact, arithmetic)) return exact;
  }
  const auto* chars = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = 0;

  // The mantissa is gathered as an integer while every step is exact at the precision in force,
  // which gives the very value and flags of the extended steps; from there on, each step is an
  // operation.
  const std::uint64_t exact_limit = ExactDigitLimit(arithmetic.Control());
  const bool wide_digits = Arithmetic::kWideDigits && WideDigitsApply(arithmetic.Control());
  std::uint64_t whole = 0;
  enum class Stage { kExact, kWide, kOperations } stage = Stage::kExact;
  WideDigits wide(1);
  Extended accumulator = kExtendedPositiveZero;
  auto leave_wide = [&] {
    if (wide.Inexact()) arithmetic.RaisePrecision();
    accumulator = wide.Value();
    stage = Stage::kOperations;
  };
  auto take_digit = [&](unsigned char c) {
    const unsigned digit = c - '0';
    if (stage == Stage::kExact) {
      if (whole <= exact_limit) {
        whole = whole * 10 + digit;
        return;
      }
      if (wide_digits) {
        stage = Stage::kWide;
        wide = WideDigits(whole);
      } else {
        stage = Stage::kOperations;
        accumulator = ExtendedFromUnsigned(whole);
      }
    }
    if (stage == Stage::kWide) {
      wide.TakeDigit(digit);
      if (wide.Large()) leave_wide();
      return;
    }
    accumulator = arithmetic.Multiply(accumulator, kTen);
    accumulator = arithmetic.Add(accumulator, kDigitValues[digit]);
  };
  // The mantissa; the wide form hands over its flag once, when it is taken.
  auto mantissa = [&] {
    if (stage == Stage::kWide) leave_wide();
    return stage == Stage::kExact ? ExtendedFromUnsigned(whole) : accumulator;
  };
  auto fail_at = [&](std::size_t index) {
    const auto position = index < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                              ? static_cast<std::int32_t>(index + 1)
                              : std::numeric_limits<std::int32_t>::max();
    return RealParse{mantissa(), position};
  };

  while (i < length && chars[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (chars[i] == '-' || chars[i] == '+')) {
    negative = chars[i] == '-';
    ++i;
  }
  if (i == length) return fail_at(i);

  while (i < length && IsDigit(chars[i])) take_digit(chars[i++]);
  std::int64_t fraction_digits = 0;
  if (i < length && chars[i] == '.') {
    ++i;
    while (i < length && IsDigit(chars[i])) {
      take_digit(chars[i++]);
      ++fraction_digits;
    }
  }
  // Written exponents beyond this all saturate the scaling alike.
  constexpr std::int64_t kExponentCap = 1000000000000000;
  std::int64_t exponent = 0;
  if (i < length && (chars[i] == 'E' || chars[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < length && (chars[i] == '-' || chars[i] == '+')) {
      exponent_negative = chars[i] == '-';
      ++i;
    }
    if (i == length || !IsDigit(chars[i])) return fail_at(i);
    while (i < length && IsDigit(chars[i])) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (chars[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i < length) return fail_at(i);

  std::int64_t decimal_exponent = exponent - fraction_digits;
  if (decimal_exponent > kDecimalExponentLimit) decimal_exponent = kDecimalExponentLimit;
  if (decimal_exponent < -kDecimalExponentLimit) decimal_exponent = -kDecimalExponentLimit;
  Extended value = Scale(mantissa(), static_cast<std::int32_t>(decimal_exponent), arithmetic);
  if (negative) value = Negate(value);
  return RealParse{value, 0};
}

template <class Arithmetic>
NormalizedDecimal Normalize(Extended x, const Arithmetic& arithmetic) {
  std::int32_t k = 0;
  // A NaN or infinity (only ever met outside the contract) stops the loop.
  while (!IsZero(x) && !IsSpecial(x)) {
    const std::int32_t biased = BiasedExponent(x);
    const std::int32_t e = biased == 0 ? -16383 : biased - kExtendedExponentBias;
    // floor(e * 19728 / 65536): the shift of a negative product rounds toward minus infinity.
    const std::int32_t d = (e * 19728) >> 16;
    if (d == 0) break;
    x = Scale(x, -d, arithmetic);
    k += d;
  }
  return NormalizedDecimal{k, x};
}

// round(x * 10^17): the lead character and the 18 digits of a digit string as one integer.
template <class Arithmetic>
std::uint64_t DigitValue(Extended x, const Arithmetic& arithmetic) {
  if constexpr (Arithmetic::kWideDigits) {
    std::uint64_t value;
    if (WideDigitsApply(arithmetic.Control()) && DigitValueShort(x, value, arithmetic.env)) {
      return value;
    }
  }
  return DigitInteger(arithmetic.RoundToInteger(arithmetic.Multiply(x, kTenPower17)));
}

// Positions 0 to n of the digit string with n digits, n from 1 to 17, as one integer: positions
// 0 to n + 1 (so 0 to 16 digits are cut), half-up at position n, which carries as far as the
// lead.
template <class Arithmetic>
std::uint64_t RoundedDigits(Extended x, std::uint32_t n, const Arithmetic& arithmetic) {
  return (DivideByPowerOfTen(DigitValue(x, arithmetic), 17 - n) + 5) / 10;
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
    WriteDecimalField(out, DigitValue(x, arithmetic), 19);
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
  return integer_digits + (rounded >= kPowersOfTen[integer_digits + shown] ? 1 : 0);
}

// The length of that form with those integer digits, at most 19.
constexpr std::uint32_t FixedShortLength(bool negative, std::uint32_t integer_digits,
                                         std::uint32_t shown) {
  return (negative ? 1 : 0) + integer_digits + (shown > 0 ? 1 + shown : 0);
}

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
char* WriteDigitsBackwards(char* out, std::uint64_t& value, std::uint32_t count) {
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
void WriteFixedShort(char* end, bool negative, std::uint32_t integer_digits, std::uint32_t shown,
                     std::uint64_t rounded) {
  char* out = WriteDigitsBackwards(end, rounded, shown);
  if (shown > 0) *--out = '.';
  out = WriteDigitsBackwards(out, rounded, integer_digits);
  if (negative) *--out = '-';
}

// The text of a value |value| = x * 10^k, x normalized (or below 10 with k = 0 in the fixed
// form), decimals already within their bound: the fixed form or, when asked, the exponent form.
template <class Arithmetic>
void FormatNormalized(RealText& text, std::uint32_t field, std::int32_t width,
                      std::int32_t decimals, bool negative, std::int32_t k, Extended x,
                      bool exponent_form, const Arithmetic& arithmetic) {
  char digits[kDigitStringCapacity];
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
    return;
  }

  // Width is at most 255 here, but may be anything below.
  std::int32_t n = width < 10 ? 2 : width - 8;
  if (n > 18) n = 18;
  const auto count = static_cast<std::uint32_t>(n);
  WriteDigitString(digits, x, n, arithmetic);
  std::uint32_t from = 1;
  if (digits[0] == '1') {
    ++k;
    from = 0;
  }
  const std::uint32_t length = count + 8;
  StartRightAligned(text, field, length);
  char* out = text.chars + text.length - length;
  *out++ = negative ? '-' : ' ';
  *out++ = digits[from];
  *out++ = '.';
  std::memcpy(out, digits + from + 1, count - 1);
  out += count - 1;
  *out++ = 'E';
  *out++ = k < 0 ? '-' : '+';
  WriteDecimalField(out, static_cast<std::uint64_t>(k < 0 ? -static_cast<std::int64_t>(k) : k), 4);
  return;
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
    const NormalizedDecimal normalized = Normalize(x, arithmetic);
    k = normalized.k;
    x = normalized.x;
  } else {
    if (decimals > kRealTextMaxDecimals) decimals = kRealTextMaxDecimals;
    if (!IsBelowTen(x)) {
      const NormalizedDecimal normalized = Normalize(x, arithmetic);
      k = normalized.k;
      x = normalized.x;
      exponent_form = k > 35;
    }
  }
  FormatNormalized(text, field, width, decimals, negative, k, x, exponent_form, arithmetic);
}

// A conversion runs first on a trial copy of the unit's environment with the plain operations.
// When that raises nothing the control word leaves unmasked, its flags become the unit's and its
// result stands: the checked operations would have given the same, one by one. Otherwise the
// conversion runs again from the unit's own state with the checked operations, so that the
// condition arrives at the operation that raised it.
template <class Run>
bool ConvertedOnTrialCopy(Run run) {
  FloatEnv trial = TrialCopyOfUnit();
  run(EnvArithmetic{trial});
  return AcceptTrial(trial);
}

// ParseReal of a text that ScanExact has already declined.
RealParse ParseInStages(std::string_view text) {
  RealParse parsed;
  if (ConvertedOnTrialCopy([&](const EnvArithmetic& arithmetic) {
        parsed = Parse<EnvArithmetic, false>(text, arithmetic);
      })) {
    return parsed;
  }
  return Parse<UnitArithmetic, false>(text, UnitArithmetic{});
}

}  // namespace

namespace {
bool ParseRealShort(std::string_view text, RealParse& parsed);
}  // namespace

RealParse ParseReal(std::string_view text) {
  RealParse parsed;
  if (ParseRealShort(text, parsed)) return parsed;
  if (ConvertedOnTrialCopy(
          [&](const EnvArithmetic& arithmetic) { parsed = Parse(text, arithmetic); })) {
    return parsed;
  }
  return Parse(text, UnitArithmetic{});
}
RealParse ParseRealStepwise(std::string_view text) {
  return Parse(text, UnitArithmetic{});
}
RealParse ParseReal(std::string_view text, FloatEnv& env) {
  return Parse(text, EnvArithmetic{env});
}

Extended ScaleByPowerOfTen(Extended x, std::int32_t n, FloatEnv& env) {
  return Scale(x, n, EnvArithmetic{env});
}

NormalizedDecimal NormalizeDecimal(Extended x, FloatEnv& env) {
  return Normalize(x, EnvArithmetic{env});
}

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

bool ParseRealInPlace(const unsigned char* first, std::uint32_t available, RealParse& parsed,
                      std::uint32_t& length) {
  const std::uint32_t limit =
      available < kRealTokenCapacity ? available : static_cast<std::uint32_t>(kRealTokenCapacity);
  // Mostly the token is a number within the exact gathering, read in the same pass that finds
  // its end; its value is then taken as ParseReal takes it.
  ExactNumber number;
  if (ScanExact<true>(first, first + limit, ExactDigitLimit(FloatUnit().control), number) &&
      (number.length < available || number.length == kRealTokenCapacity)) {
    length = number.length;
    parsed.error_position = 0;
    if (!ConvertedOnTrialCopy([&](const EnvArithmetic& arithmetic) {
          parsed.value = ExactValue(number, arithmetic);
        })) {
      parsed.value = ExactValue(number, UnitArithmetic{});
    }
    return true;
  }
  length = 0;
  while (length < limit && first[length] > ' ') ++length;
  if (length < available || length == kRealTokenCapacity) {
    // A whole token that ScanExact declined.
    parsed = ParseInStages(std::string_view(reinterpret_cast<const char*>(first), length));
    return true;
  }
  return false;
}

namespace {

// A positive normal number on its way through the short steps: significand * 2^(exponent - 63),
// the top bit of the significand set.
struct Unpacked {
  std::uint64_t significand;
  std::int32_t exponent;
};

Unpacked UnpackNormal(const Extended& x) {
  return Unpacked{x.significand, BiasedExponent(x) - kExtendedExponentBias};
}

// One scaling step by the table's entry `index`, as MultiplyNormal and DivideNormal take it: the
// operands and the result are normal and far from either end of the range, which the callers
// make sure of by the size of their decimal exponents. A quotient takes the entry's reciprocal.
template <bool kMultiply>
Unpacked ScaleStep(Unpacked x, int index, bool& inexact) {
  const Unpacked f = UnpackNormal(PowerOfTenTable[index]);
  // (The quotient's exponents are differences, so the unbiased ones serve as the biased.)
  const Rounded64 r =
      kMultiply ? RoundProduct(x.significand, f.significand, x.exponent + f.exponent - 126)
                : QuotientByEntry(x.significand, x.exponent + kExtendedExponentBias, index);
  inexact |= r.inexact;
  return Unpacked{r.significand, r.exponent};
}

// x * 10^m or x / 10^m, 0 < m < 512: the low factor, then the middle one.
template <bool kMultiply>
Unpacked ScaleShortBy(Unpacked x, std::int32_t m, bool& inexact) {
  const int low = m % 32;
  const int middle = m / 32;
  // A factor of 1 changes nothing and raises nothing.
  if (low != 0) x = ScaleStep<kMultiply>(x, low, inexact);
  if (middle != 0) x = ScaleStep<kMultiply>(x, kPowerOfTenLowCount + middle - 1, inexact);
  return x;
}

// x * 10^n, 0 < |n| < 512, as Scale takes it.
Unpacked ScaleShort(Unpacked x, std::int32_t n, bool& inexact) {
  return n > 0 ? ScaleShortBy<true>(x, n, inexact) : ScaleShortBy<false>(x, -n, inexact);
}

// The value of eight digit values (0 to 9) in the bytes of a word, the first in the low byte:
// pairs, then fours, then all eight.
constexpr std::uint64_t EightDigitValue(std::uint64_t digits) {
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFULL;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFULL;
  return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFULL;
}

// Appends the run of digits from c on, up to limit, to whole (whole * 10^n + their value, modulo
// 2^64) and returns its end; a character at a time, as for the short runs of an exponent, mostly
// none at all.
inline const unsigned char* TakeDigitRunByBytes(const unsigned char* c, const unsigned char* limit,
                                                std::uint64_t& whole) {
  for (; c != limit; ++c) {
    const unsigned digit = *c - static_cast<unsigned>('0');
    if (digit > 9) break;
    whole = whole * 10 + digit;
  }
  return c;
}

// The same eight characters at a time where the bytes' order allows and eight of them lie before
// limit: the length of the run among them and its value take no branch, so that the varying
// lengths of a number's parts cost no mispredicted loop ends.
inline const unsigned char* TakeDigitRun(const unsigned char* c, const unsigned char* limit,
                                         std::uint64_t& whole) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
    while (limit - c >= 8) {
      std::uint64_t word;
      std::memcpy(&word, c, sizeof word);
      // Each character's value less '0'. A borrow from a character below '0' reaches only the
      // characters after it, where the run has ended already; so does a carry below.
      const std::uint64_t values = word - '0' * kBytes;
      // The top bit of a byte is set for a character that is not a digit (a value of 10 or more).
      const std::uint64_t not_digit = (values | (values + 0x76 * kBytes)) & 0x80 * kBytes;
      const auto length = static_cast<std::uint32_t>(std::countr_zero(not_digit)) / 8;
      // The run moved to the high end, zeros before it: the first character is in the low byte,
      // so this is the run as an eight-digit number with leading zeros.
      // (Two shifts, so that a run of none shifts all out; a run of all eight stays as it is.)
      const std::uint64_t digits = length == 8 ? values : values << 8 << (56 - 8 * (length & 7));
      whole = whole * kPowersOfTen[length] + EightDigitValue(digits);
      c += length;
      if (length < 8) return c;
    }
  }
  return TakeDigitRunByBytes(c, limit, whole);
}

// whole * 10^count + the value of the `count` digits from c on, modulo 2^64; eight at a time where
// the bytes' order allows.
inline std::uint64_t AppendDigits(std::uint64_t whole, const unsigned char* c,
                                  std::uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    for (; count >= 8; count -= 8, c += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, c, sizeof eight);
      whole = whole * 100000000 + EightDigitValue(eight - kZeros);
    }
  }
  for (; count > 0; --count) whole = whole * 10 + (*c++ - '0');
  return whole;
}

// Up to this many digits are gathered as an integer in one pass, every step exact.
constexpr std::uint32_t kExactDigits = 19;

// Decimal exponents below this in magnitude take the short steps.
constexpr std::int32_t kShortExponentLimit = 512;

// A number read the short way: its sign, its value (zero, or significand and exponent of a normal
// extended number), whether a step was inexact, and the length of its text.
struct ShortNumber {
  bool negative = false;
  bool zero = false;
  Unpacked x{};
  bool inexact = false;
  std::uint32_t length = 0;
};

// The significand of a string of more than kExactDigits digits, from `digits` to `digits_end`
// (a point, if any, just before `fraction`), into number: gathered as an integer while every
// step is exact (the first kExactDigits always are), then in the wide form. Out of its caller's
// line, as such strings are few.
[[gnu::noinline]] void TakeLongSignificand(const unsigned char* digits,
                                           const unsigned char* fraction,
                                           const unsigned char* digits_end, bool point,
                                           std::uint32_t count, ShortNumber& number) {
  constexpr std::uint64_t kExactLimit = ExactDigitLimit(kPrecision64);
  const std::uint32_t whole_digits = static_cast<std::uint32_t>(fraction - digits) - point;
  const std::uint32_t leading = std::min(whole_digits, kExactDigits);
  std::uint64_t whole = AppendDigits(0, digits, leading);
  const unsigned char* d = digits + leading;
  if (leading < kExactDigits) {
    whole = AppendDigits(whole, fraction, kExactDigits - leading);
    d = fraction + (kExactDigits - leading);
  }
  std::uint32_t left = count - kExactDigits;
  for (; left > 0 && whole <= kExactLimit; --left) {
    if (*d == '.') ++d;
    whole = whole * 10 + (*d++ - '0');
  }
  number.zero = whole == 0;
  if (number.zero) return;
  if (left == 0) {
    const int shift = std::countl_zero(whole);
    number.x = Unpacked{whole << shift, 63 - shift};
    return;
  }
  WideDigits wide(whole);
  for (; left > 0 && !wide.PastDigits(); --left) {
    if (*d == '.') ++d;
    wide.TakeDigit(*d++ - '0');
  }
  if (left > 0) {
    // Only whether one of the rest is not 0 still counts.
    bool nonzero = false;
    for (; d != digits_end; ++d) nonzero |= *d != '0' && *d != '.';
    wide.TakeDigitsPast(left, nonzero);
  }
  number.inexact = wide.Inexact();
  number.x = Unpacked{wide.Significand(), 63 + wide.Exponent()};
}

// Reads a number of at most 64 digits, an exponent of at most 4 digits and a decimal exponent
// below 512 in magnitude, and takes its value as ParseReal takes it at 64-bit precision to
// nearest. As a token (kToken), the text is [first, end), first[0] above blank, and the token ends
// at a blank before end within its 64 characters; otherwise it is all of [first, end), leading
// spaces skipped. False for anything else.
template <bool kToken>
[[gnu::always_inline]] inline bool ReadShortNumber(const unsigned char* first,
                                                   const unsigned char* end, ShortNumber& number) {
  const unsigned char* c = first;
  if constexpr (!kToken) {
    while (c != end && *c == ' ') ++c;
    if (c == end) return false;
  }
  const unsigned char* limit = kToken && static_cast<std::size_t>(end - first) > kRealTokenCapacity
                                   ? first + kRealTokenCapacity
                                   : end;
  // The parts of a token come in every mix, so each is read without a branch on what it holds:
  // a sign, a point, an exponent letter or a digit run that is not there takes no character.
  const bool negative = *c == '-';
  c += (*c == '-') | (*c == '+');
  // The digits are gathered as an integer while they are read: with at most kExactDigits of them
  // every step is exact. Longer strings are gathered again below.
  const unsigned char* digits = c;
  std::uint64_t whole = 0;
  c = TakeDigitRun(c, limit, whole);
  const bool point = c != limit && *c == '.';
  c += point;
  const unsigned char* fraction = c;
  c = TakeDigitRun(c, limit, whole);
  const auto fraction_digits = static_cast<std::int32_t>(c - fraction);
  const unsigned char* digits_end = c;
  const auto count = static_cast<std::uint32_t>(digits_end - digits) - (point ? 1 : 0);
  if (count == 0 || count > kRealTokenCapacity) return false;
  const bool exponent_letter = c != limit && (*c | 0x20) == 'e';
  c += exponent_letter;
  const bool exponent_sign = exponent_letter && c != limit && (*c == '-' || *c == '+');
  const bool exponent_negative = exponent_sign && *c == '-';
  c += exponent_sign;
  const unsigned char* exponent_digits = c;
  std::uint64_t exponent_value = 0;
  c = TakeDigitRunByBytes(c, limit, exponent_value);
  // One to four exponent digits after the letter.
  if (exponent_letter && (c == exponent_digits || c - exponent_digits > 4)) return false;
  const auto written = static_cast<std::int32_t>(exponent_value);
  const std::int32_t decimal_exponent = (exponent_negative ? -written : written) - fraction_digits;
  if constexpr (kToken) {
    // The token ends at a blank (a 65th character above blank would mean a longer one).
    if (c == end || *c > ' ') return false;
  } else {
    if (c != end) return false;
  }
  if (decimal_exponent <= -kShortExponentLimit || decimal_exponent >= kShortExponentLimit) {
    return false;
  }

  number.negative = negative;
  number.inexact = false;
  number.length = static_cast<std::uint32_t>(c - first);
  if (count > kExactDigits) [[unlikely]] {
    TakeLongSignificand(digits, fraction, digits_end, point, count, number);
  } else {
    number.zero = whole == 0;
    if (!number.zero) {
      const int shift = std::countl_zero(whole);
      number.x = Unpacked{whole << shift, 63 - shift};
    }
  }
  if (number.zero) return true;
  if (decimal_exponent != 0) number.x = ScaleShort(number.x, decimal_exponent, number.inexact);
  return true;
}

// The value of a number read the short way, with its sign.
Extended ShortNumberValue(const ShortNumber& number) {
  if (number.zero) return MakeExtended(number.negative, 0, 0);
  return MakeExtended(number.negative,
                      static_cast<std::uint16_t>(number.x.exponent + kExtendedExponentBias),
                      number.x.significand);
}

// ParseReal the short way, on the process's unit: false when the text does not take it or when
// it would raise a condition the control word leaves unmasked.
bool ParseRealShort(std::string_view text, RealParse& parsed) {
  FloatEnv& unit = FloatUnit();
  if (!WideDigitsApply(unit.control)) return false;
  const auto* first = reinterpret_cast<const unsigned char*>(text.data());
  ShortNumber number;
  if (!ReadShortNumber<false>(first, first + text.size(), number)) return false;
  if (number.inexact) {
    if ((unit.control & kFloatPrecision) == 0) return false;
    unit.status |= kFloatPrecision;
  }
  parsed.error_position = 0;
  parsed.value = ShortNumberValue(number);
  return true;
}

}  // namespace

bool ShortTokenToDouble(const unsigned char* first, const unsigned char* end, double& value,
                        std::uint32_t& length, FloatEnv& env) {
  if (!WideDigitsApply(env.control)) return false;
  ShortNumber number;
  if (!ReadShortNumber<true>(first, end, number)) return false;
  // The store as a double, as StoreDoubleDirect takes it; a result beyond the normal doubles
  // takes the long way.
  // (On a decline the caller drops env, flags and all.)
  if (number.inexact) env.status |= kFloatPrecision;
  if (number.zero) {
    value = std::bit_cast<double>(number.negative ? 1ULL << 63 : 0);
  } else if (!StoreNormalDouble(number.negative, number.x.exponent, number.x.significand, value,
                                env)) {
    return false;
  }
  length = number.length;
  return true;
}

std::uint32_t FormatDoubleShort(double value, std::int32_t width, std::int32_t decimals,
                                FloatEnv& env, char* out) {
  if (!WideDigitsApply(env.control) || decimals < 0 || decimals > 16 ||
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
    // The exponent form, or a fixed form of more digits: as Format writes them.
    RealText text;
    FormatNormalized(text, field, width, decimals, negative, k, x, k > 35, EnvArithmetic{env});
    if (text.length > kShortFieldCapacity) return 0;
    std::memcpy(out, text.chars, text.length);
    return text.length;
  }
  std::uint64_t digit_value;
  if (!DigitValueShort(x, digit_value, env)) return 0;
  const std::uint64_t rounded =
      (DivideByPowerOfTen(digit_value, 17 - integer_digits - shown) + 5) / 10;
  const std::uint32_t all_digits = FixedIntegerDigits(integer_digits, shown, rounded);
  const std::uint32_t length = FixedShortLength(negative, all_digits, shown);
  const std::uint32_t blanks = field > length ? field - length : 0;
  std::memset(out, ' ', blanks);
  WriteFixedShort(out + blanks + length, negative, all_digits, shown, rounded);
  return blanks + length;
}

}  // namespace tenreals
