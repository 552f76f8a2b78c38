// Unsigned 128-bit integers for the software extended real: the product of two 64-bit
// significands, the quotient of a 128-bit dividend by a 64-bit divisor with its remainder, shifts
// that keep the bits they lose as a sticky bit, the bit length, sums, differences and order.
//
// A value is two 64-bit halves. How the operations are carried out is chosen once, below: with
// the compiler's own 128-bit type (and, on x86-64, the processor's 128-by-64-bit divide
// instruction) where the compiler has one, in portable C++ on the two halves otherwise, and
// everywhere when TENREALS_PORTABLE_WIDE is defined. Both give the same result for every operand.
// The portable operations are compiled in every build, so that they can be checked against the
// compiler's type wherever it exists.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

// The one choice of how the wide arithmetic is carried out.
#if !defined(TENREALS_PORTABLE_WIDE) && defined(__SIZEOF_INT128__) && \
    (defined(__GNUC__) || defined(__clang__))
#define TENREALS_WIDE_NATIVE 1
#else
#define TENREALS_WIDE_NATIVE 0
#endif

namespace tenreals {

// high * 2^64 + low. Ordered as numbers.
struct WideInteger {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  friend constexpr bool operator==(const WideInteger&, const WideInteger&) = default;
  friend constexpr std::strong_ordering operator<=>(const WideInteger&,
                                                    const WideInteger&) = default;
};

constexpr WideInteger WideFromWord(std::uint64_t word) {
  return WideInteger{0, word};
}

// The operations on the two halves, in portable C++. Every shift count is at least 0; a count of
// 128 or more shifts every bit out.
namespace wide_portable {

constexpr WideInteger Add(WideInteger a, WideInteger b) {
  const std::uint64_t low = a.low + b.low;
  return WideInteger{a.high + b.high + (low < a.low ? 1U : 0U), low};
}

constexpr WideInteger Subtract(WideInteger a, WideInteger b) {
  return WideInteger{a.high - b.high - (a.low < b.low ? 1U : 0U), a.low - b.low};
}

constexpr WideInteger ShiftLeft(WideInteger x, int count) {
  if (count >= 128) return WideInteger{};
  if (count >= 64) return WideInteger{x.low << (count - 64), 0};
  if (count == 0) return x;
  return WideInteger{(x.high << count) | (x.low >> (64 - count)), x.low << count};
}

constexpr WideInteger ShiftRight(WideInteger x, int count) {
  if (count >= 128) return WideInteger{};
  if (count >= 64) return WideInteger{0, x.high >> (count - 64)};
  if (count == 0) return x;
  return WideInteger{x.high >> count, (x.low >> count) | (x.high << (64 - count))};
}

// The shift right with every bit shifted out or-ed into bit 0 of the result.
constexpr WideInteger ShiftRightSticky(WideInteger x, int count) {
  if (count <= 0) return x;
  if (count >= 128) return WideFromWord(x.high != 0 || x.low != 0 ? 1 : 0);
  bool lost;
  if (count < 64) {
    lost = (x.low << (64 - count)) != 0;
  } else if (count == 64) {
    lost = x.low != 0;
  } else {
    lost = x.low != 0 || (x.high << (128 - count)) != 0;
  }
  WideInteger shifted = ShiftRight(x, count);
  shifted.low |= lost ? 1U : 0U;
  return shifted;
}

// The number of significant bits: 0 for zero, 128 when the top bit is set.
constexpr int BitLength(WideInteger x) {
  if (x.high != 0) return 128 - std::countl_zero(x.high);
  return 64 - std::countl_zero(x.low);
}

// a * b, exactly: four products of 32-bit halves.
constexpr WideInteger MultiplyWords(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kHalf = 0xFFFFFFFFU;
  const std::uint64_t a0 = a & kHalf;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & kHalf;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  // Bits 32 to 95 of the product before their carries: below 3 * 2^32.
  const std::uint64_t middle = (p00 >> 32) + (p01 & kHalf) + (p10 & kHalf);
  return WideInteger{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                     (middle << 32) | (p00 & kHalf)};
}

// dividend / divisor for dividend.high < divisor, so that the quotient fits in 64 bits (and the
// divisor is not 0); the remainder goes to `remainder`. Long division in base 2^32 of the
// dividend by the divisor normalized to its top bit, each quotient digit estimated from the
// divisor's upper half and corrected at most twice.
constexpr std::uint64_t DivideWords(WideInteger dividend, std::uint64_t divisor,
                                    std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = 1ULL << 32;
  constexpr std::uint64_t kHalf = kBase - 1;
  const int shift = std::countl_zero(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t v1 = v >> 32;
  const std::uint64_t v0 = v & kHalf;
  const std::uint64_t u32 =
      shift == 0 ? dividend.high : (dividend.high << shift) | (dividend.low >> (64 - shift));
  const std::uint64_t u10 = dividend.low << shift;
  const std::uint64_t u1 = u10 >> 32;
  const std::uint64_t u0 = u10 & kHalf;

  // u32 < v: the upper digit of the quotient, from (u32 * 2^32 + u1) / v.
  std::uint64_t q1 = u32 / v1;
  std::uint64_t rest = u32 - q1 * v1;
  while (q1 >= kBase || q1 * v0 > ((rest << 32) | u1)) {
    --q1;
    rest += v1;
    if (rest >= kBase) break;
  }
  // The partial remainder, below v: exact although computed modulo 2^64.
  const std::uint64_t u21 = (u32 << 32) + u1 - q1 * v;

  std::uint64_t q0 = u21 / v1;
  rest = u21 - q0 * v1;
  while (q0 >= kBase || q0 * v0 > ((rest << 32) | u0)) {
    --q0;
    rest += v1;
    if (rest >= kBase) break;
  }
  remainder = ((u21 << 32) + u0 - q0 * v) >> shift;
  return (q1 << 32) + q0;
}

}  // namespace wide_portable

#if TENREALS_WIDE_NATIVE
// The same operations on the compiler's 128-bit type.
namespace wide_native {

__extension__ typedef unsigned __int128 Native;

constexpr Native ToNative(WideInteger x) {
  return (Native{x.high} << 64) | x.low;
}
constexpr WideInteger FromNative(Native x) {
  return WideInteger{static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

constexpr WideInteger Add(WideInteger a, WideInteger b) {
  return FromNative(ToNative(a) + ToNative(b));
}

constexpr WideInteger Subtract(WideInteger a, WideInteger b) {
  return FromNative(ToNative(a) - ToNative(b));
}

constexpr WideInteger ShiftLeft(WideInteger x, int count) {
  if (count >= 128) return WideInteger{};
  return FromNative(ToNative(x) << count);
}

constexpr WideInteger ShiftRight(WideInteger x, int count) {
  if (count >= 128) return WideInteger{};
  return FromNative(ToNative(x) >> count);
}

constexpr WideInteger ShiftRightSticky(WideInteger x, int count) {
  const Native n = ToNative(x);
  if (count <= 0) return x;
  if (count >= 128) return WideFromWord(n != 0 ? 1 : 0);
  const Native lost = n & ((Native{1} << count) - 1);
  return FromNative((n >> count) | (lost != 0 ? 1U : 0U));
}

using wide_portable::BitLength;

constexpr WideInteger MultiplyWords(std::uint64_t a, std::uint64_t b) {
  return FromNative(Native{a} * b);
}

inline std::uint64_t DivideWords(WideInteger dividend, std::uint64_t divisor,
                                 std::uint64_t& remainder) {
#if defined(__x86_64__)
  // The divide instruction takes exactly this: a quotient that fits in 64 bits, and the
  // remainder.
  std::uint64_t quotient;
  __asm__("divq %[divisor]"
          : "=a"(quotient), "=d"(remainder)
          : [divisor] "rm"(divisor), "a"(dividend.low), "d"(dividend.high)
          : "cc");
  return quotient;
#else
  const auto quotient = static_cast<std::uint64_t>(ToNative(dividend) / divisor);
  remainder = dividend.low - quotient * divisor;  // exact modulo 2^64: the true one is below it
  return quotient;
#endif
}

}  // namespace wide_native
namespace wide_chosen = wide_native;
#else
namespace wide_chosen = wide_portable;
#endif

// How the build carries out the wide arithmetic: "native" or "portable".
inline constexpr const char* kWideArithmetic = TENREALS_WIDE_NATIVE ? "native" : "portable";

// --- the operations, as chosen above ---

inline constexpr WideInteger operator+(WideInteger a, WideInteger b) {
  return wide_chosen::Add(a, b);
}
inline constexpr WideInteger operator-(WideInteger a, WideInteger b) {
  return wide_chosen::Subtract(a, b);
}
inline constexpr WideInteger ShiftLeft(WideInteger x, int count) {
  return wide_chosen::ShiftLeft(x, count);
}
inline constexpr WideInteger ShiftRight(WideInteger x, int count) {
  return wide_chosen::ShiftRight(x, count);
}
inline constexpr WideInteger ShiftRightSticky(WideInteger x, int count) {
  return wide_chosen::ShiftRightSticky(x, count);
}
inline constexpr int BitLength(WideInteger x) {
  return wide_chosen::BitLength(x);
}
inline constexpr WideInteger MultiplyWords(std::uint64_t a, std::uint64_t b) {
  return wide_chosen::MultiplyWords(a, b);
}
inline std::uint64_t DivideWords(WideInteger dividend, std::uint64_t divisor,
                                 std::uint64_t& remainder) {
  return wide_chosen::DivideWords(dividend, divisor, remainder);
}

// The reciprocal of a divisor with its top bit set, floor((2^128 - 1) / divisor) - 2^64, for
// DivideWordsByReciprocal.
constexpr std::uint64_t DivisorReciprocal(std::uint64_t divisor) {
  std::uint64_t remainder = 0;
  return wide_portable::DivideWords(WideInteger{~divisor, ~0ULL}, divisor, remainder);
}

// DivideWords for a divisor with its top bit set (and dividend.high below it), by two
// multiplications with the divisor's reciprocal in place of a division: the same quotient and
// remainder. (The division by an invariant divisor of Moeller and Granlund.)
constexpr std::uint64_t DivideWordsByReciprocal(WideInteger dividend, std::uint64_t divisor,
                                                std::uint64_t reciprocal,
                                                std::uint64_t& remainder) {
  const WideInteger estimate = MultiplyWords(reciprocal, dividend.high) + dividend;
  std::uint64_t quotient = estimate.high + 1;
  std::uint64_t rest = dividend.low - quotient * divisor;
  // One too many when the rest passes the estimate's lower word; without a branch.
  const std::uint64_t over = 0 - static_cast<std::uint64_t>(rest > estimate.low);
  quotient += over;
  rest += over & divisor;
  if (rest >= divisor) [[unlikely]] {
    ++quotient;
    rest -= divisor;
  }
  remainder = rest;
  return quotient;
}

}  // namespace tenreals
