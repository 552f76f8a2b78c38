// Every entry of the power-of-ten table, recomputed from the exact integer 10^n.
#include "support/real/power_of_ten.h"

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

struct Rounded {
  Extended value;
  bool exact;
};

// The integer rounded once to a 64-bit significand, to nearest, ties to even.
Rounded RoundToExtended(const BigNatural& n) {
  const int length = n.BitLength();
  const int low = length - 64;  // the bit of the significand's last place
  std::uint64_t significand = 0;
  for (int i = 0; i < 64; ++i) {
    significand = (significand << 1) | (n.Bit(length - 1 - i) ? 1U : 0U);
  }
  int exponent = length - 1;
  bool exact = true;
  if (low > 0) {
    const bool half = n.Bit(low - 1);
    const bool sticky = n.AnyBitBelow(low - 1);
    exact = !half && !sticky;
    if (half && (sticky || (significand & 1U) != 0)) {
      ++significand;
      if (significand == 0) {
        significand = 1ULL << 63;
        ++exponent;
      }
    }
  }
  return Rounded{MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + exponent),
                              significand),
                 exact};
}

struct Entry {
  int index;
  int power;
};

std::vector<Entry> AllEntries() {
  std::vector<Entry> entries;
  for (int i = 0; i < kPowerOfTenLowCount; ++i) entries.push_back({i, i});
  for (int j = 1; j <= kPowerOfTenMiddleCount; ++j) {
    entries.push_back({kPowerOfTenLowCount + j - 1, 32 * j});
  }
  for (int j = 1; j <= kPowerOfTenHighCount; ++j) {
    entries.push_back({kPowerOfTenLowCount + kPowerOfTenMiddleCount + j - 1, 512 * j});
  }
  return entries;
}

TEST(PowerOfTenTableTest, EveryEntryIsTheExactPowerRoundedOnce) {
  const std::vector<Entry> entries = AllEntries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kPowerOfTenTableSize));
  ASSERT_EQ(kPowerOfTenTableSize, 56);
  BigNatural power(1);
  int reached = 0;
  for (const Entry& entry : entries) {
    while (reached < entry.power) {
      power.MultiplyBy(10);
      ++reached;
    }
    const Rounded expected = RoundToExtended(power);
    EXPECT_EQ(PowerOfTenTable[entry.index], expected.value) << "10^" << entry.power;
  }
}

TEST(PowerOfTenTableTest, LowPowersUpTo27AreExactAnd28IsNot) {
  BigNatural power(1);
  for (int n = 0; n <= 28; ++n) {
    EXPECT_EQ(RoundToExtended(power).exact, n <= 27) << "10^" << n;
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
  // Each section's entries grow by the section's step: compare exponents, which tell the power.
  EXPECT_EQ(PowerOfTenMiddle(1), PowerOfTenTable[32]);
  EXPECT_EQ(PowerOfTenMiddle(15), PowerOfTenTable[46]);
  EXPECT_EQ(PowerOfTenHigh(1), PowerOfTenTable[47]);
  EXPECT_EQ(PowerOfTenHigh(9), PowerOfTenTable[55]);
  // 10^512 lies in [2^1700, 2^1701); 10^4608 in [2^15307, 2^15308).
  EXPECT_EQ(BiasedExponent(PowerOfTenHigh(1)) - kExtendedExponentBias, 1700);
  EXPECT_EQ(BiasedExponent(PowerOfTenHigh(9)) - kExtendedExponentBias, 15307);
  EXPECT_EQ(BiasedExponent(PowerOfTenMiddle(15)) - kExtendedExponentBias, 1594);
}

}  // namespace
}  // namespace tenreals
