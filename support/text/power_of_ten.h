// The powers of ten that scale real numbers between their decimal text and the extended format.
//
// 56 entries in three sections: the low section holds 10^0 to 10^31 (index 0 to 31), the middle
// section 10^(32*j) for j = 1 to 15 and the high section 10^(512*j) for j = 1 to 9. Every entry
// is the exact power of ten rounded once to the nearest extended value, ties to even; 10^0 to
// 10^27 are exact. Any scaling by 10^m with |m| < 5120 takes at most one factor of each section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/x87/extended.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

inline constexpr int kPowerOfTenLowCount = 32;
inline constexpr int kPowerOfTenMiddleCount = 15;
inline constexpr int kPowerOfTenHighCount = 9;
inline constexpr int kPowerOfTenTableSize =
    kPowerOfTenLowCount + kPowerOfTenMiddleCount + kPowerOfTenHighCount;

// Low entries first, then the middle entries 1 to 15, then the high entries 1 to 9.
// Each entry: the biased exponent and the 64-bit significand of the power of ten rounded to
// nearest, ties to even. The unit tests recompute every entry from the exact integer.
inline constexpr Extended PowerOfTenTable[kPowerOfTenTableSize] = {
    MakeExtended(false, 16383, 0x8000000000000000ULL),  // 10^0
    MakeExtended(false, 16386, 0xA000000000000000ULL),  // 10^1
    MakeExtended(false, 16389, 0xC800000000000000ULL),  // 10^2
    MakeExtended(false, 16392, 0xFA00000000000000ULL),  // 10^3
    MakeExtended(false, 16396, 0x9C40000000000000ULL),  // 10^4
    MakeExtended(false, 16399, 0xC350000000000000ULL),  // 10^5
    MakeExtended(false, 16402, 0xF424000000000000ULL),  // 10^6
    MakeExtended(false, 16406, 0x9896800000000000ULL),  // 10^7
    MakeExtended(false, 16409, 0xBEBC200000000000ULL),  // 10^8
    MakeExtended(false, 16412, 0xEE6B280000000000ULL),  // 10^9
    MakeExtended(false, 16416, 0x9502F90000000000ULL),  // 10^10
    MakeExtended(false, 16419, 0xBA43B74000000000ULL),  // 10^11
    MakeExtended(false, 16422, 0xE8D4A51000000000ULL),  // 10^12
    MakeExtended(false, 16426, 0x9184E72A00000000ULL),  // 10^13
    MakeExtended(false, 16429, 0xB5E620F480000000ULL),  // 10^14
    MakeExtended(false, 16432, 0xE35FA931A0000000ULL),  // 10^15
    MakeExtended(false, 16436, 0x8E1BC9BF04000000ULL),  // 10^16
    MakeExtended(false, 16439, 0xB1A2BC2EC5000000ULL),  // 10^17
    MakeExtended(false, 16442, 0xDE0B6B3A76400000ULL),  // 10^18
    MakeExtended(false, 16446, 0x8AC7230489E80000ULL),  // 10^19
    MakeExtended(false, 16449, 0xAD78EBC5AC620000ULL),  // 10^20
    MakeExtended(false, 16452, 0xD8D726B7177A8000ULL),  // 10^21
    MakeExtended(false, 16456, 0x878678326EAC9000ULL),  // 10^22
    MakeExtended(false, 16459, 0xA968163F0A57B400ULL),  // 10^23
    MakeExtended(false, 16462, 0xD3C21BCECCEDA100ULL),  // 10^24
    MakeExtended(false, 16466, 0x84595161401484A0ULL),  // 10^25
    MakeExtended(false, 16469, 0xA56FA5B99019A5C8ULL),  // 10^26
    MakeExtended(false, 16472, 0xCECB8F27F4200F3AULL),  // 10^27
    MakeExtended(false, 16476, 0x813F3978F8940984ULL),  // 10^28
    MakeExtended(false, 16479, 0xA18F07D736B90BE5ULL),  // 10^29
    MakeExtended(false, 16482, 0xC9F2C9CD04674EDFULL),  // 10^30
    MakeExtended(false, 16485, 0xFC6F7C4045812296ULL),  // 10^31
    MakeExtended(false, 16489, 0x9DC5ADA82B70B59EULL),  // 10^32
    MakeExtended(false, 16595, 0xC2781F49FFCFA6D5ULL),  // 10^64
    MakeExtended(false, 16701, 0xEFB3AB16C59B14A3ULL),  // 10^96
    MakeExtended(false, 16808, 0x93BA47C980E98CE0ULL),  // 10^128
    MakeExtended(false, 16914, 0xB616A12B7FE617AAULL),  // 10^160
    MakeExtended(false, 17020, 0xE070F78D3927556BULL),  // 10^192
    MakeExtended(false, 17127, 0x8A5296FFE33CC930ULL),  // 10^224
    MakeExtended(false, 17233, 0xAA7EEBFB9DF9DE8EULL),  // 10^256
    MakeExtended(false, 17339, 0xD226FC195C6A2F8CULL),  // 10^288
    MakeExtended(false, 17446, 0x81842F29F2CCE376ULL),  // 10^320
    MakeExtended(false, 17552, 0x9FA42700DB900AD2ULL),  // 10^352
    MakeExtended(false, 17658, 0xC4C5E310AEF8AA17ULL),  // 10^384
    MakeExtended(false, 17764, 0xF28A9C07E9B09C59ULL),  // 10^416
    MakeExtended(false, 17871, 0x957A4AE1EBF7F3D4ULL),  // 10^448
    MakeExtended(false, 17977, 0xB83ED8DC0795A262ULL),  // 10^480
    MakeExtended(false, 18083, 0xE319A0AEA60E91C7ULL),  // 10^512
    MakeExtended(false, 19784, 0xC976758681750C17ULL),  // 10^1024
    MakeExtended(false, 21485, 0xB2B8353B3993A7E4ULL),  // 10^1536
    MakeExtended(false, 23186, 0x9E8B3B5DC53D5DE5ULL),  // 10^2048
    MakeExtended(false, 24887, 0x8CA554C020A1F0A6ULL),  // 10^2560
    MakeExtended(false, 26587, 0xF9895D25D88B5A8BULL),  // 10^3072
    MakeExtended(false, 28288, 0xDD5DC8A2BF27F3F8ULL),  // 10^3584
    MakeExtended(false, 29989, 0xC46052028A20979BULL),  // 10^4096
    MakeExtended(false, 31690, 0xAE3511626ED559F0ULL),  // 10^4608
};

// The reciprocal of each entry's significand, for a quotient by two multiplications in place of
// a division (DivideWordsByReciprocal).
inline constexpr auto PowerOfTenReciprocals = [] {
  std::array<std::uint64_t, kPowerOfTenTableSize> reciprocals{};
  for (int i = 0; i < kPowerOfTenTableSize; ++i) {
    reciprocals[static_cast<std::size_t>(i)] = DivisorReciprocal(PowerOfTenTable[i].significand);
  }
  return reciprocals;
}();

// Each entry as the scaling's fast steps take it: its significand, that significand's reciprocal
// and its unbiased exponent side by side.
struct PowerOfTenFactor {
  std::uint64_t significand;
  std::uint64_t reciprocal;
  std::int32_t exponent;
};
inline constexpr auto PowerOfTenFactors = [] {
  std::array<PowerOfTenFactor, kPowerOfTenTableSize> factors{};
  for (int i = 0; i < kPowerOfTenTableSize; ++i) {
    const Extended& entry = PowerOfTenTable[i];
    factors[static_cast<std::size_t>(i)] =
        PowerOfTenFactor{entry.significand, PowerOfTenReciprocals[static_cast<std::size_t>(i)],
                         static_cast<std::int32_t>(BiasedExponent(entry)) - kExtendedExponentBias};
  }
  return factors;
}();

// 10^0 to 10^19 as integers.
inline constexpr std::uint64_t kDecimalPowers[20] = {1ULL,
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
