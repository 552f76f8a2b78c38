// The powers of ten that scale real numbers between their decimal text and the extended format.
//
// 56 entries in three sections: the low section holds 10^0 to 10^31 (index 0 to 31), the middle
// section 10^(32*j) for j = 1 to 15 and the high section 10^(512*j) for j = 1 to 9. Every entry
// is the exact power of ten rounded once to the nearest extended value, ties to even; 10^0 to
// 10^27 are exact. Any scaling by 10^m with |m| < 5120 takes at most one factor of each section.
#pragma once

#include <cstdint>

#include "support/x87/extended.h"

namespace tenreals {

inline constexpr int kPowerOfTenLowCount = 32;
inline constexpr int kPowerOfTenMiddleCount = 15;
inline constexpr int kPowerOfTenHighCount = 9;
inline constexpr int kPowerOfTenTableSize =
    kPowerOfTenLowCount + kPowerOfTenMiddleCount + kPowerOfTenHighCount;

// Low entries first, then the middle entries 1 to 15, then the high entries 1 to 9.
extern const Extended PowerOfTenTable[kPowerOfTenTableSize];

// 10^index, index 0 to 31.
inline const Extended& PowerOfTenLow(int index) {
  return PowerOfTenTable[index];
}
// 10^(32*index), index 1 to 15.
inline const Extended& PowerOfTenMiddle(int index) {
  return PowerOfTenTable[kPowerOfTenLowCount + index - 1];
}
// 10^(512*index), index 1 to 9.
inline const Extended& PowerOfTenHigh(int index) {
  return PowerOfTenTable[kPowerOfTenLowCount + kPowerOfTenMiddleCount + index - 1];
}

}  // namespace tenreals
