// The 128-bit integers of the extended real. Each test runs on the portable operations and on the
// ones the build chose (the compiler's 128-bit type where it has one): worked results with the
// carries, borrows and shifts across the halves and the corrections of the long division, and,
// where the compiler has a 128-bit type, its results on edge and random operands.
#include "support/x87/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/oracle/extended_oracle.h"
#include "tests/oracle/wide_variants.h"

namespace tenreals {

// How a failed comparison shows a value.
void PrintTo(const WideInteger& x, std::ostream* out) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llX:%016llX", static_cast<unsigned long long>(x.high),
                static_cast<unsigned long long>(x.low));
  *out << text;
}

namespace {

constexpr std::uint64_t kOnes = ~0ULL;
constexpr std::uint64_t kTop = 1ULL << 63;

using wide_variants::Chosen;
using wide_variants::Portable;

template <class Ops>
class WideIntegerTest : public ::testing::Test {};

struct OpsNames {
  template <class Ops>
  static std::string GetName(int) {
    return Ops::kName;
  }
};
using Implementations = ::testing::Types<Portable, Chosen>;
TYPED_TEST_SUITE(WideIntegerTest, Implementations, OpsNames);

std::string Hex(WideInteger x) {
  return ::testing::PrintToString(x);
}

struct BinaryCase {
  WideInteger a;
  WideInteger b;
  WideInteger sum;
};

TYPED_TEST(WideIntegerTest, SumsAndDifferencesCarryAcrossTheHalves) {
  using Ops = TypeParam;
  // a + b = sum, so sum - b = a and sum - a = b; sums wrap modulo 2^128.
  const BinaryCase cases[] = {
      {{0, kOnes}, {0, 1}, {1, 0}},                      // carry out of the low half
      {{0, kOnes}, {0, kOnes}, {1, kOnes - 1}},          // carry with bits left over
      {{kOnes, kOnes}, {0, 1}, {0, 0}},                  // wraps to zero
      {{1, kTop}, {2, kTop}, {4, 0}},                    // carry into a non-zero upper half
      {{kOnes, 0}, {1, 0}, {0, 0}},                      // carry out of the upper half is dropped
      {{0x12345678, 5}, {0x1000, 7}, {0x12346678, 12}},  // no carry
      {{kTop - 1, kOnes}, {0, 1}, {kTop, 0}},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(Ops::Add(c.a, c.b), c.sum) << Hex(c.a) << " + " << Hex(c.b);
    EXPECT_EQ(Ops::Add(c.b, c.a), c.sum) << Hex(c.b) << " + " << Hex(c.a);
    EXPECT_EQ(Ops::Subtract(c.sum, c.b), c.a) << Hex(c.sum) << " - " << Hex(c.b);
    EXPECT_EQ(Ops::Subtract(c.sum, c.a), c.b) << Hex(c.sum) << " - " << Hex(c.a);
  }
}

TEST(WideInteger, OrderIsThatOfTheNumbers) {
  // The upper half decides first; the lower half only between equal upper halves.
  const WideInteger ascending[] = {{0, 0},     {0, 1},    {0, kTop},  {0, kOnes}, {1, 0},
                                   {1, kOnes}, {kTop, 0}, {kOnes, 0}, {kOnes, 1}, {kOnes, kOnes}};
  const int n = static_cast<int>(sizeof ascending / sizeof ascending[0]);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j)
          << Hex(ascending[i]) << " " << Hex(ascending[j]);
      EXPECT_EQ(ascending[i] == ascending[j], i == j);
    }
  }
}

struct ShiftCase {
  WideInteger x;
  int count;
  WideInteger left;
  WideInteger right;
  WideInteger sticky;  // the right shift with the lost bits in bit 0
};

TYPED_TEST(WideIntegerTest, ShiftsMoveBitsAcrossTheHalvesAndKeepWhatIsLost) {
  using Ops = TypeParam;
  const WideInteger pattern{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
  const ShiftCase cases[] = {
      // Count 0 changes nothing.
      {pattern, 0, pattern, pattern, pattern},
      {pattern,
       4,
       {0x123456789ABCDEFFULL, 0xEDCBA98765432100ULL},
       {0x00123456789ABCDEULL, 0xFFEDCBA987654321ULL},
       {0x00123456789ABCDEULL, 0xFFEDCBA987654321ULL}},  // lost 0: nothing to keep
      {pattern,
       8,
       {0x23456789ABCDEFFEULL, 0xDCBA987654321000ULL},
       {0x000123456789ABCDULL, 0xEFFEDCBA98765432ULL},
       {0x000123456789ABCDULL, 0xEFFEDCBA98765433ULL}},  // lost 0x10
      {{0, 1}, 63, {0, kTop}, {0, 0}, {0, 1}},
      {{kTop, 0}, 63, {0, 0}, {1, 0}, {1, 0}},
      {{1, 1}, 63, {kTop, kTop}, {0, 2}, {0, 3}},
      {{1, 0}, 63, {kTop, 0}, {0, 2}, {0, 2}},  // exact: nothing lost
      // A whole half.
      {{4, 0}, 64, {0, 0}, {0, 4}, {0, 4}},
      {{4, 1}, 64, {1, 0}, {0, 4}, {0, 5}},
      {{kOnes, kOnes}, 64, {kOnes, 0}, {0, kOnes}, {0, kOnes}},
      {{5, 0x8000}, 65, {0x10000, 0}, {0, 2}, {0, 3}},
      // The upper half's low bits alone are lost.
      {{(1ULL << 40) | 1, 0}, 100, {0, 0}, {0, 1ULL << 4}, {0, (1ULL << 4) | 1}},
      {{1ULL << 40, 0}, 100, {0, 0}, {0, 1ULL << 4}, {0, 1ULL << 4}},
      {{1, 0}, 100, {0, 0}, {0, 0}, {0, 1}},
      // The last count that keeps a bit.
      {{kTop, 0}, 127, {0, 0}, {0, 1}, {0, 1}},
      {{kTop, 1}, 127, {kTop, 0}, {0, 1}, {0, 1}},
      {{0, 1}, 127, {kTop, 0}, {0, 0}, {0, 1}},
      {{kTop - 1, kOnes}, 127, {kTop, 0}, {0, 0}, {0, 1}},
      // 128 and more: every bit goes; the sticky bit tells whether there was one.
      {{kOnes, kOnes}, 128, {0, 0}, {0, 0}, {0, 1}},
      {{0, 1}, 128, {0, 0}, {0, 0}, {0, 1}},
      {{1, 0}, 129, {0, 0}, {0, 0}, {0, 1}},
      {{0, 0}, 128, {0, 0}, {0, 0}, {0, 0}},
      {{kTop, 0}, 1000, {0, 0}, {0, 0}, {0, 1}},
  };
  for (const ShiftCase& c : cases) {
    EXPECT_EQ(Ops::ShiftLeft(c.x, c.count), c.left) << Hex(c.x) << " << " << c.count;
    EXPECT_EQ(Ops::ShiftRight(c.x, c.count), c.right) << Hex(c.x) << " >> " << c.count;
    EXPECT_EQ(Ops::ShiftRightSticky(c.x, c.count), c.sticky)
        << Hex(c.x) << " >> " << c.count << " sticky";
  }
  // A count of 0 or below leaves the value as it is, sticky shift included.
  EXPECT_EQ(Ops::ShiftRightSticky(pattern, -5), pattern);
}

TYPED_TEST(WideIntegerTest, BitLengthCountsBothHalves) {
  using Ops = TypeParam;
  struct Case {
    WideInteger x;
    int length;
  };
  const Case cases[] = {
      {{0, 0}, 0},      {{0, 1}, 1},      {{0, kTop}, 64},       {{0, kOnes}, 64},  {{1, 0}, 65},
      {{1, kOnes}, 65}, {{kTop, 0}, 128}, {{kOnes, kOnes}, 128}, {{0x1234, 0}, 77},
  };
  for (const auto& c : cases) EXPECT_EQ(Ops::BitLength(c.x), c.length) << Hex(c.x);
}

TYPED_TEST(WideIntegerTest, ProductsCarryThroughTheMiddleDigits) {
  using Ops = TypeParam;
  struct Case {
    std::uint64_t a;
    std::uint64_t b;
    WideInteger product;
  };
  const Case cases[] = {
      {kOnes, kOnes, {kOnes - 1, 1}},  // the largest product
      {1ULL << 32, 1ULL << 32, {1, 0}},
      {(1ULL << 32) + 1, (1ULL << 32) - 1, {0, kOnes}},
      {kOnes, (1ULL << 32) + 1, {0x0000000100000000ULL, 0xFFFFFFFEFFFFFFFFULL}},
      {0xFFFFFFFFULL, 0xFFFFFFFFULL, {0, 0xFFFFFFFE00000001ULL}},
      {0xFFFFFFFF00000000ULL, 0xFFFFFFFF00000000ULL, {0xFFFFFFFE00000001ULL, 0}},
      {0xFFFFFFFFULL, 0xFFFFFFFF00000000ULL, {0x00000000FFFFFFFEULL, 0x0000000100000000ULL}},
      {0xDEADBEEFCAFEBABEULL,
       0x123456789ABCDEF1ULL,
       {0x0FD5BDEEEB2A01D8ULL, 0xCA165E3E6F4690DEULL}},
      {0, kOnes, {0, 0}},
      {1, kOnes, {0, kOnes}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ops::MultiplyWords(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(Ops::MultiplyWords(c.b, c.a), c.product) << c.b << " * " << c.a;
  }
}

TYPED_TEST(WideIntegerTest, QuotientsAndRemaindersAtTheEdges) {
  using Ops = TypeParam;
  struct Case {
    WideInteger dividend;
    std::uint64_t divisor;
    std::uint64_t quotient;
    std::uint64_t remainder;
  };
  const Case cases[] = {
      // The largest quotient, with the largest remainder, for divisors of every size.
      {{kOnes - 1, kOnes}, kOnes, kOnes, kOnes - 1},
      {{kTop - 1, kOnes}, kTop, kOnes, kTop - 1},
      {{2, kOnes}, 3, kOnes, 2},
      {{0xFFFFFFFF, kOnes}, 1ULL << 32, kOnes, 0xFFFFFFFF},
      {{0xFFFFFFFEFFFFFFFFULL, kOnes}, 0xFFFFFFFF00000000ULL, kOnes, 0xFFFFFFFEFFFFFFFFULL},
      // Divisor 1, and exact quotients.
      {{0, 12345}, 1, 12345, 0},
      {{0, kOnes}, 1, kOnes, 0},
      {{0x00000000FFFFFFFEULL, 0x0000000100000000ULL}, 0xFFFFFFFF00000000ULL, 0xFFFFFFFF, 0},
      {{0x0FD5BDEEEB2A01D8ULL, 0xCA165E3E6F4690DEULL},
       0xDEADBEEFCAFEBABEULL,
       0x123456789ABCDEF1ULL,
       0},
      // A dividend below the divisor.
      {{0, 7}, 9, 0, 7},
      {{5, 7}, kOnes, 5, 12},
      // Divisors just above a power of two.
      {{kTop - 1, 0}, kTop + 1, 0xFFFFFFFFFFFFFFFCULL, 4},
      {{kTop, 0}, kTop + 1, 0xFFFFFFFFFFFFFFFEULL, 2},
      {{0x7FFFFFFF00000000ULL, 0},
       0x80000000FFFFFFFFULL,
       0xFFFFFFFC00000009ULL,
       0x7FFFFFF300000009ULL},
      // Quotient digits whose first estimate is too large and takes one or two corrections, in
      // the upper digit, the lower one or both.
      {{0x7311D8A3C2CE6F44ULL, 0xC4647159C324C985ULL},
       0x80000000FFFFFFFEULL,
       0xE623B145B9557C01ULL,
       0x575657E435CFC187ULL},
      {{0x5BFFFE10EULL, 0xF8130C4237730EDFULL},
       0x5C5B6C7F2ULL,
       0xFF0290E8EDB2B2EAULL,
       0x571607ABULL},
      {{0x80000003B41FC24EULL, 0xF79B17AEEFBA91FCULL},
       0x80000003FFFFFFFFULL,
       0xFFFFFFFF683F84A4ULL,
       0x569D051E57FA16A0ULL},
      {{0x2A8B286BDA7ULL, 0xC74803E31BA16215ULL},
       0x2A8B286BDA8ULL,
       0xFFFFFFFFFFEAAB40ULL,
       0x20AC5B2C015ULL},
      {{0x11CBC2884A5012DCULL, 0xF3B37F32870266C4ULL},
       0x80000002FFFFFFFEULL,
       0x2397850FBF13075BULL,
       0x7DA973410528757AULL},
      {{0x4BA927C3ECF45CCBULL, kOnes},
       0xFB8A99A2C96FA759ULL,
       0x4D0079AC74A8BFA4ULL,
       0xFA5CD586803563FBULL},
      {{0x800000028D564759ULL, kOnes},
       0x80000002FFFFFFFEULL,
       0xFFFFFFFF1AAC8EBDULL,
       0x2FFA53C735591D79ULL},
      {{0x0EDCACA1432B016DULL, 0xAD3118BB81146EFBULL},
       0x80000003FFFFFFFFULL,
       0x1DB95941988B38CEULL,
       0x68BD8EC5199FA7C9ULL},
  };
  for (const auto& c : cases) {
    std::uint64_t remainder = 0xBAD;
    EXPECT_EQ(Ops::DivideWords(c.dividend, c.divisor, remainder), c.quotient)
        << Hex(c.dividend) << " / " << c.divisor;
    EXPECT_EQ(remainder, c.remainder) << Hex(c.dividend) << " % " << c.divisor;
  }
}

// Words at the edges of the halves' digits, and random ones with runs of ones and zeros.
std::vector<std::uint64_t> EdgeWords() {
  std::vector<std::uint64_t> words = {0,
                                      1,
                                      2,
                                      3,
                                      0x7FFFFFFF,
                                      0x80000000,
                                      0xFFFFFFFF,
                                      0x100000000ULL,
                                      0x100000001ULL,
                                      0x7FFFFFFFFFFFFFFFULL,
                                      kTop,
                                      kTop + 1,
                                      0x80000000FFFFFFFFULL,
                                      0xFFFFFFFF00000000ULL,
                                      0xFFFFFFFF00000001ULL,
                                      kOnes - 1,
                                      kOnes};
  oracle::Entropy entropy(0x3137);
  for (int i = 0; i < 8; ++i) words.push_back(oracle::GenerateSignificand(entropy));
  return words;
}

// A random word, often with long runs of ones or zeros at either end.
std::uint64_t RandomWord(oracle::Entropy& e) {
  std::uint64_t w = e.Next();
  switch (e.Below(4)) {
    case 0:
      return w >> e.Below(64);
    case 1:
      return w << e.Below(64);
    case 2:
      return w | (kOnes << e.Below(64));
    default:
      return w;
  }
}

#if defined(__SIZEOF_INT128__)

using wide_variants::BitLengthReference;
using wide_variants::FromReference;
using wide_variants::Reference;
using wide_variants::ShiftRightStickyReference;
using wide_variants::ToReference;

TYPED_TEST(WideIntegerTest, AgreesWithTheCompilersTypeOnEdgeOperands) {
  using Ops = TypeParam;
  const std::vector<std::uint64_t> words = EdgeWords();
  for (std::uint64_t ah : words) {
    for (std::uint64_t al : words) {
      const WideInteger a{ah, al};
      const Reference ra = ToReference(a);
      for (int count = 0; count <= 130; ++count) {
        const Reference left = count >= 128 ? 0 : ra << count;
        const Reference right = count >= 128 ? 0 : ra >> count;
        ASSERT_EQ(Ops::ShiftLeft(a, count), FromReference(left)) << Hex(a) << " by " << count;
        ASSERT_EQ(Ops::ShiftRight(a, count), FromReference(right)) << Hex(a) << " by " << count;
        ASSERT_EQ(Ops::ShiftRightSticky(a, count),
                  FromReference(ShiftRightStickyReference(ra, count)))
            << Hex(a) << " by " << count;
      }
      ASSERT_EQ(Ops::BitLength(a), BitLengthReference(ra)) << Hex(a);
      for (std::uint64_t bh : words) {
        for (std::uint64_t bl : words) {
          const WideInteger b{bh, bl};
          const Reference rb = ToReference(b);
          ASSERT_EQ(Ops::Add(a, b), FromReference(ra + rb)) << Hex(a) << ", " << Hex(b);
          ASSERT_EQ(Ops::Subtract(a, b), FromReference(ra - rb)) << Hex(a) << ", " << Hex(b);
          ASSERT_EQ(a < b, ra < rb) << Hex(a) << ", " << Hex(b);
        }
      }
      ASSERT_EQ(Ops::MultiplyWords(ah, al), FromReference(Reference{ah} * al)) << ah << " * " << al;
    }
  }
  // Quotients: every divisor with upper dividend halves at and below it.
  for (std::uint64_t d : words) {
    if (d == 0) continue;
    for (std::uint64_t high : {d - 1, d / 2, d - 1 - (d >> 1) / 3, std::uint64_t{0}}) {
      for (std::uint64_t low : words) {
        const WideInteger n{high, low};
        const Reference rn = ToReference(n);
        std::uint64_t remainder = 0;
        ASSERT_EQ(Ops::DivideWords(n, d, remainder), static_cast<std::uint64_t>(rn / d))
            << Hex(n) << " / " << d;
        ASSERT_EQ(remainder, static_cast<std::uint64_t>(rn % d)) << Hex(n) << " % " << d;
      }
    }
  }
}

TYPED_TEST(WideIntegerTest, AgreesWithTheCompilersTypeOnRandomOperands) {
  using Ops = TypeParam;
  oracle::Entropy e(0x5EED0128);
  for (int i = 0; i < 200000; ++i) {
    const WideInteger a{RandomWord(e), RandomWord(e)};
    const WideInteger b{RandomWord(e), RandomWord(e)};
    const Reference ra = ToReference(a);
    const Reference rb = ToReference(b);
    ASSERT_EQ(Ops::Add(a, b), FromReference(ra + rb)) << Hex(a) << ", " << Hex(b);
    ASSERT_EQ(Ops::Subtract(a, b), FromReference(ra - rb)) << Hex(a) << ", " << Hex(b);
    ASSERT_EQ(Ops::MultiplyWords(a.low, b.low), FromReference(Reference{a.low} * b.low))
        << a.low << " * " << b.low;
    const int count = static_cast<int>(e.Below(130));
    ASSERT_EQ(Ops::ShiftRightSticky(a, count), FromReference(ShiftRightStickyReference(ra, count)))
        << Hex(a) << " >> " << count;
    // A divisor of any size, and an upper dividend half below it.
    std::uint64_t d = RandomWord(e);
    if (d == 0) d = 1;
    const WideInteger n{b.high % d, b.low};
    const Reference rn = ToReference(n);
    std::uint64_t remainder = 0;
    ASSERT_EQ(Ops::DivideWords(n, d, remainder), static_cast<std::uint64_t>(rn / d))
        << Hex(n) << " / " << d;
    ASSERT_EQ(remainder, static_cast<std::uint64_t>(rn % d)) << Hex(n) << " % " << d;
  }
}

#endif

// The quotient by a divisor's reciprocal is the long division's, quotient and remainder, for
// divisors with the top bit set: the edge words, random ones, and dividends from the smallest to
// the largest upper half allowed.
TEST(WideInteger, DivisionByTheReciprocalIsTheLongDivision) {
  oracle::Entropy e(0x5EED0129);
  std::vector<std::uint64_t> divisors;
  for (std::uint64_t w : EdgeWords()) divisors.push_back(w | kTop);
  for (int i = 0; i < 2000; ++i) divisors.push_back(RandomWord(e) | kTop);
  for (std::uint64_t d : divisors) {
    const std::uint64_t reciprocal = DivisorReciprocal(d);
    for (int i = 0; i < 100; ++i) {
      std::uint64_t high = i == 0 ? 0 : i == 1 ? d - 1 : RandomWord(e) % d;
      const std::uint64_t low = i == 1 ? kOnes : RandomWord(e);
      const WideInteger n{high, low};
      std::uint64_t expected_remainder = 0;
      const std::uint64_t expected = wide_portable::DivideWords(n, d, expected_remainder);
      std::uint64_t remainder = 0;
      ASSERT_EQ(DivideWordsByReciprocal(n, d, reciprocal, remainder), expected)
          << Hex(n) << " / " << d;
      ASSERT_EQ(remainder, expected_remainder) << Hex(n) << " % " << d;
    }
  }
}

}  // namespace
}  // namespace tenreals
