// Every entry of the power-of-ten table, recomputed from the exact integer 10^n.
#include "support/text/power_of_ten.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/testlib/extended_print.h"

namespace tenreals {
namespace {

// A non-negative integer as 32-bit limbs, least significant first. Only what 10^n needs.
class BigNatural {
 public:
  explicit BigNatural(std::uint32_t value) : limbs_{value} {}

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  int BitLength() const {
    const std::uint32_t top = limbs_.back();
    return static_cast<int>(limbs_.size() - 1) * 32 + (32 - std::countl_zero(top));
  }

  bool Bit(int index) const {
    if (index < 0) return false;
    return ((limbs_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1U) != 0;
  }

  // True when any bit below `index` is set.
  bool AnyBitBelow(int index) const {
    for (int i = 0; i < index; ++i) {
      if (Bit(i)) return true;
    }
    return false;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// The integer rounded once to a 64-bit significand, to nearest, ties to even.
Extended RoundToExtended(const BigNatural& n) {
  const int length = n.BitLength();
  const int low = length - 64;  // the bit of the significand's last place
  std::uint64_t significand = 0;
  for (int i = 0; i < 64; ++i) {
    significand = (significand << 1) | (n.Bit(length - 1 - i) ? 1U : 0U);
  }
  int exponent = length - 1;
  if (low > 0) {
    const bool half = n.Bit(low - 1);
    const bool sticky = n.AnyBitBelow(low - 1);
    if (half && (sticky || (significand & 1U) != 0)) {
      ++significand;
      if (significand == 0) {
        significand = 1ULL << 63;
        ++exponent;
      }
    }
  }
  return MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + exponent),
                      significand);
}

// Whether x is the integer n exactly: the same bits at every place, none below the units.
bool IsExactly(const Extended& x, const BigNatural& n) {
  const int e = BiasedExponent(x) - kExtendedExponentBias;  // x lies in [2^e, 2^(e+1))
  if (e < 0 || n.BitLength() != e + 1) return false;
  if (e < 63 && (x.significand << (e + 1)) != 0) return false;  // a fraction
  for (int i = 0; i <= e; ++i) {
    const int place = i - (e - 63);  // the significand bit worth 2^i
    const bool bit = place >= 0 && ((x.significand >> place) & 1U) != 0;
    if (bit != n.Bit(i)) return false;
  }
  return true;
}

// A section of the table as the scaling reaches it: entries first to last of 10^(step * index).
struct Section {
  const char* name;
  const Extended& (*entry)(int index);
  int first;
  int last;
  int step;
};

constexpr Section kSections[] = {
    {"low", PowerOfTenLow, 0, kPowerOfTenLowCount - 1, 1},
    {"middle", PowerOfTenMiddle, 1, kPowerOfTenMiddleCount, 32},
    {"high", PowerOfTenHigh, 1, kPowerOfTenHighCount, 512},
};

TEST(PowerOfTenTableTest, EveryEntryIsTheExactPowerRoundedOnce) {
  ASSERT_EQ(kPowerOfTenTableSize, 56);
  // The sections' powers rise from one section to the next, so one big integer walks them all.
  BigNatural power(1);
  int reached = 0;
  int entries = 0;
  for (const Section& section : kSections) {
    for (int index = section.first; index <= section.last; ++index) {
      const int n = section.step * index;
      ASSERT_GE(n, reached);
      while (reached < n) {
        power.MultiplyBy(10);
        ++reached;
      }
      EXPECT_EQ(section.entry(index), RoundToExtended(power))
          << section.name << " " << index << ": 10^" << n;
      ++entries;
    }
  }
  EXPECT_EQ(entries, kPowerOfTenTableSize);
  EXPECT_EQ(reached, 4608);
}

TEST(PowerOfTenTableTest, LowPowersUpTo27AreExactAnd28IsNot) {
  // The entries themselves against the exact integers: 10^27 is the last one that 64 bits hold.
  BigNatural power(1);
  for (int n = 0; n < kPowerOfTenLowCount; ++n) {
    EXPECT_EQ(IsExactly(PowerOfTenLow(n), power), n <= 27) << "10^" << n;
    power.MultiplyBy(10);
  }
  // Independently of the big integers: 10^n = 5^n * 2^n with 5^n below 2^64 for n <= 27.
  std::uint64_t five_power = 1;
  for (int n = 0; n <= 27; ++n) {
    const int shift = std::countl_zero(five_power);
    const Extended exact =
        MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + n + 63 - shift),
                     five_power << shift);
    EXPECT_EQ(PowerOfTenLow(n), exact) << "10^" << n;
    five_power *= 5;
  }
}

TEST(PowerOfTenTableTest, SectionAccessorsReachTheirPowers) {
  // Independently of the big integers, by the magnitude alone: 10^480 lies in [2^1594, 2^1595),
  // 10^512 in [2^1700, 2^1701) and 10^4608 in [2^15307, 2^15308).
  EXPECT_EQ(BiasedExponent(PowerOfTenMiddle(15)) - kExtendedExponentBias, 1594);
  EXPECT_EQ(BiasedExponent(PowerOfTenHigh(1)) - kExtendedExponentBias, 1700);
  EXPECT_EQ(BiasedExponent(PowerOfTenHigh(9)) - kExtendedExponentBias, 15307);
}

TEST(PowerOfTenTableTest, TheFactorsAreTheEntriesWithTheirReciprocals) {
  for (int index = 0; index < kPowerOfTenTableSize; ++index) {
    SCOPED_TRACE(index);
    const PowerOfTenFactor& factor = PowerOfTenFactors[static_cast<std::size_t>(index)];
    const Extended& entry = PowerOfTenTable[index];
    EXPECT_EQ(factor.significand, entry.significand);
    EXPECT_EQ(factor.exponent, BiasedExponent(entry) - kExtendedExponentBias);
    // floor((2^128 - 1) / significand) - 2^64: the product of the reciprocal plus 2^64 with the
    // significand lies within one significand below 2^128.
    const WideInteger below =
        MultiplyWords(factor.reciprocal, factor.significand) + WideInteger{factor.significand, 0};
    const WideInteger gap = WideInteger{~0ULL, ~0ULL} - below;
    EXPECT_EQ(gap.high, 0U);
    EXPECT_LT(gap.low, factor.significand);
  }
}

}  // namespace
}  // namespace tenreals
