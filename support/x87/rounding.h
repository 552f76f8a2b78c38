// The one rounding decision of the software extended real: what a rounding step loses, against
// half a step of the last kept bit, and whether the step goes up by the rounding control. The
// general rounding (RoundAndPack), its fast path for the extended format, the rounding to an
// integer, the double store and the 64-bit fast products and quotients (normal_arithmetic.h) all
// decide by it.
#pragma once

#include <cstdint>

#include "support/x87/float_unit.h"

namespace tenreals {

// The top bit of a word of lost bits, left-aligned: half a step of the last kept bit.
inline constexpr std::uint64_t kHalfStep = 1ULL << 63;

// What a rounding step loses, against half a step of the last kept bit.
enum class Lost { kNothing, kBelowHalf, kHalf, kAboveHalf };

// The lost bits left-aligned in a word, their top bit worth half a step.
inline constexpr Lost LostPart(std::uint64_t rest) {
  if (rest == 0) return Lost::kNothing;
  if (rest < kHalfStep) return Lost::kBelowHalf;
  return rest == kHalfStep ? Lost::kHalf : Lost::kAboveHalf;
}

// Whether a rounding step goes up to the next multiple, by the rounding control. `odd` is the
// last kept bit.
inline constexpr bool RoundsUp(int rounding, bool sign, Lost lost, bool odd) {
  if (lost == Lost::kNothing) return false;
  switch (rounding) {
    case kRoundToNearest:
      return lost == Lost::kAboveHalf || (lost == Lost::kHalf && odd);
    case kRoundDown:
      return sign;
    case kRoundUp:
      return !sign;
    default:
      return false;
  }
}

// RoundsUp to nearest, ties to even, as 1 or 0 to add to `kept`: `rest` holds the lost bits
// left-aligned. The bits lost are as good as random, so this takes no branch.
inline constexpr std::uint64_t RoundsUpToNearest(std::uint64_t kept, std::uint64_t rest) {
  // The nearest case of RoundsUp: above half, or exactly half with the last kept bit odd.
  return static_cast<std::uint64_t>(rest > kHalfStep) |
         (static_cast<std::uint64_t>(rest == kHalfStep) & kept & 1);
}
static_assert(RoundsUpToNearest(0, kHalfStep) ==
              RoundsUp(kRoundToNearest, false, LostPart(kHalfStep), false));
static_assert(RoundsUpToNearest(1, kHalfStep) ==
              RoundsUp(kRoundToNearest, false, LostPart(kHalfStep), true));
static_assert(RoundsUpToNearest(0, kHalfStep + 1) ==
              RoundsUp(kRoundToNearest, false, LostPart(kHalfStep + 1), false));
static_assert(RoundsUpToNearest(1, kHalfStep - 1) ==
              RoundsUp(kRoundToNearest, false, LostPart(kHalfStep - 1), true));

// The lost part of a quotient whose remainder is `remainder` (below `divisor`), left-aligned as
// LostPart takes it: the half bit when the remainder is at least half the divisor, and a sticky
// bit when it is neither zero nor exactly half.
// Without a branch, as the remainders are as good as random.
inline constexpr std::uint64_t QuotientRest(std::uint64_t remainder, std::uint64_t divisor) {
  const std::uint64_t complement = divisor - remainder;
  return static_cast<std::uint64_t>(remainder >= complement) << 63 |
         static_cast<std::uint64_t>((remainder != complement) & (remainder != 0));
}
static_assert(QuotientRest(0, 10) == 0 && QuotientRest(5, 10) == kHalfStep &&
              QuotientRest(4, 10) == 1 && QuotientRest(6, 10) == (kHalfStep | 1));

// RoundsUpToNearest for a quotient, from its remainder (below `divisor`): the decision of
// RoundsUpToNearest(kept, QuotientRest(remainder, divisor)) in fewer steps. Above half is a
// remainder above its complement, exactly half one equal to it.
inline constexpr std::uint64_t QuotientRoundsUpToNearest(std::uint64_t kept,
                                                         std::uint64_t remainder,
                                                         std::uint64_t divisor) {
  const std::uint64_t complement = divisor - remainder;
  return static_cast<std::uint64_t>(remainder > complement) |
         (static_cast<std::uint64_t>(remainder == complement) & kept & 1);
}
static_assert([] {
  constexpr std::uint64_t kDivisors[] = {1, 2, 9, 10, 1ULL << 63, ~0ULL};
  for (const std::uint64_t divisor : kDivisors) {
    const std::uint64_t remainders[] = {
        0, 1, divisor / 2 - 1, divisor / 2, divisor / 2 + 1, divisor - 1};
    for (const std::uint64_t remainder : remainders) {
      if (remainder >= divisor) continue;
      for (std::uint64_t kept = 0; kept < 2; ++kept) {
        if (QuotientRoundsUpToNearest(kept, remainder, divisor) !=
            RoundsUpToNearest(kept, QuotientRest(remainder, divisor))) {
          return false;
        }
      }
    }
  }
  return true;
}());

}  // namespace tenreals
