#include "kelvarn/smallest_magnitudes.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/dialogue/dialogue_frame.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/x87/unit_arithmetic.h"

namespace kelvarn {

using namespace tenreals;

SmallestMagnitudes FindSmallestMagnitudes(const Elements& elements) {
  SmallestMagnitudes result;
  result.smallest = std::fabs(elements[0]);
  for (int i = 1; i < kElementCount; ++i) {
    if (std::fabs(elements[i]) < result.smallest) result.smallest = std::fabs(elements[i]);
  }
  // The second value is the smallest magnitude that differs from the smallest one, found on the
  // magnitudes' bits, which order as the magnitudes do: all bits set, above every magnitude,
  // while there is none. When all magnitudes are equal there is none, and the smallest stands in
  // for it. Kept a loop, not ten copies of its body: every copy's cache lines would be the pass's
  // to run through.
  constexpr std::uint64_t kMagnitude = ~0ULL >> 1;
  constexpr std::uint64_t kNone = ~0ULL;
  const auto smallest = std::bit_cast<std::uint64_t>(result.smallest);
  std::uint64_t second = kNone;
#pragma GCC unroll 1
  for (double element : elements) {
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(element) & kMagnitude;
    const std::uint64_t candidate = magnitude == smallest ? kNone : magnitude;
    second = candidate < second ? candidate : second;
  }
  result.second = std::bit_cast<double>(second == kNone ? smallest : second);
  return result;
}

namespace {

void ReportSmallestMagnitudes(const Elements& elements) {
  const SmallestMagnitudes magnitudes = FindSmallestMagnitudes(elements);
  PutResultLine(LineText("minimalnye po modulu elementy: "), LineField(magnitudes.smallest),
                LineText(", "), LineField(magnitudes.second));

  // Added in the extended format; storing the sum traps when it passes the double range.
  const double sum =
      fpu::StoreDouble(fpu::LoadDouble(magnitudes.smallest) + fpu::LoadDouble(magnitudes.second));
  PutResultLine(LineText("summa minimalyh po modulu elementov: "), LineField(magnitudes.smallest),
                LineChar('+'), LineField(magnitudes.second), LineChar('='), LineField(sum));
}

}  // namespace

void RunSmallestMagnitudesDialogue() {
  RunStatisticsDialogue(ReportSmallestMagnitudes);
}

}  // namespace kelvarn
