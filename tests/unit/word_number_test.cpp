// The value of a number of one word, W / 10^f stored as a double, against the general steps: the
// digits gathered exactly, the quotient by the table's 10^f rounded to 64 bits by the extended
// division, the store rounded to 53 bits by the general conversion.
#include "support/text/word_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/text/power_of_ten.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/testlib/real_text_cases.h"

namespace tenreals {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kEveryWholeBelow = 100000;
constexpr int kRandomWholes = 100000;
#else
constexpr std::uint64_t kEveryWholeBelow = 1000000;
constexpr int kRandomWholes = 1000000;
#endif

struct Stored {
  std::uint64_t bits;
  std::uint16_t raised;
  bool operator==(const Stored&) const = default;
};

Stored ByTheGeneralSteps(bool negative, std::uint64_t whole, std::uint32_t fraction_digits,
                         std::uint64_t& quotient_significand) {
  FloatEnv env{kDefaultFloatControlWord, 0};
  Extended x = ExtendedFromUnsigned(whole);
  if (fraction_digits != 0) x = Divide(x, PowerOfTenTable[fraction_digits], env);
  quotient_significand = x.significand;
  if (negative) x = Negate(x);
  const double stored = ExtendedToDouble(x, env);
  return Stored{std::bit_cast<std::uint64_t>(stored), env.status};
}

Stored ByTheWordNumber(bool negative, std::uint64_t whole, std::uint32_t fraction_digits) {
  std::uint16_t raised = 0xFFFF;
  const double stored = DecimalFractionToDouble(negative, whole, fraction_digits, raised);
  return Stored{std::bit_cast<std::uint64_t>(stored), raised};
}

// Every whole below a million with every count of fraction digits from 0 to 7, and random wholes
// below 10^8, either sign: the same bits and flags. Among them the quotients whose 64-bit
// significand lies next to or on the half step of a double's last bit, where the second rounding
// decides (counted, so that the test shows it met them).
TEST(WordNumberTest, DecimalFractionToDoubleAgreesWithTheGeneralSteps) {
  real_text_cases::Random random(0xD1B54A32D192ED03ULL);
  int near_half[8] = {};
  int on_half[8] = {};
  int mismatches = 0;
  auto check = [&](bool negative, std::uint64_t whole, std::uint32_t f) {
    std::uint64_t significand = 0;
    const Stored general = ByTheGeneralSteps(negative, whole, f, significand);
    const Stored word = ByTheWordNumber(negative, whole, f);
    if (f != 0 && whole != 0) {
      const std::uint64_t lost = significand & 0x7FF;
      near_half[f] += lost >= 0x3F8 && lost <= 0x408;
      on_half[f] += lost == 0x400;
    }
    if (general != word && ++mismatches <= 10) {
      ADD_FAILURE() << (negative ? "-" : "") << whole << " / 10^" << f << ": bits " << std::hex
                    << word.bits << " flags " << word.raised << ", the general steps "
                    << general.bits << " flags " << general.raised;
    }
  };
  for (std::uint32_t f = 0; f <= 7; ++f) {
    for (std::uint64_t whole = 0; whole < kEveryWholeBelow; ++whole)
      check(whole % 3 == 0, whole, f);
    for (int i = 0; i < kRandomWholes; ++i) {
      check(random.Below(2) == 0, random.Below(100000000), f);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The binary expansion of 1 / 5^f repeats with a period of 4 * 5^(f-1) bits: for f = 1 and 2
  // the bits cut never come near the half step; from f = 3 on they do, and reach it.
  for (std::uint32_t f = 3; f <= 7; ++f) {
    EXPECT_GT(near_half[f], 0) << "10^" << f;
  }
  EXPECT_GT(on_half[7], 0);
}

// The edges: zero of either sign, the largest whole, a point with no fraction digits, exact
// quotients (5^f dividing the whole) and the largest quotient below one.
TEST(WordNumberTest, DecimalFractionToDoubleAgreesOnTheEdges) {
  struct Case {
    std::uint64_t whole;
    std::uint32_t fraction_digits;
  };
  const Case cases[] = {{0, 0},     {0, 3},        {1, 0},        {99999999, 0}, {99999999, 7},
                        {1, 7},     {5, 1},        {78125, 7},    {15625, 6},    {3125, 5},
                        {25, 2},    {10000000, 7}, {9999999, 7},  {1, 1},        {3, 1},
                        {12345, 2}, {67108864, 0}, {67108863, 7}, {4999999, 7},  {5000001, 7}};
  for (const Case& c : cases) {
    for (const bool negative : {false, true}) {
      std::uint64_t significand = 0;
      EXPECT_EQ(ByTheWordNumber(negative, c.whole, c.fraction_digits),
                ByTheGeneralSteps(negative, c.whole, c.fraction_digits, significand))
          << (negative ? "-" : "") << c.whole << " / 10^" << c.fraction_digits;
    }
  }
}

}  // namespace
}  // namespace tenreals
