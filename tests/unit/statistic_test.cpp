/*
 * Checks kelvarn::FindSmallestMagnitudes, which gives the smallest absolute value among the
 * elements and the smallest one that differs from it. A table of worked cases pins down the
 * results by hand, and a random run compares them with SortedSmallest, a plain reference that
 * sorts. Both tests compare through Bits, so the sign of a zero counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kelvarn/smallest_magnitudes.h"

namespace {

using tenreals::Elements;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// For a floating type min() is the smallest positive normal value, not the most negative one.
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();

// With == a -0.0 would pass for 0.0; their bits differ in the sign.
std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// The two smallest magnitudes the plain way: sorted, the first, and the first above it (the first
// again when there is none).
kelvarn::SmallestMagnitudes SortedSmallest(const Elements& elements) {
  std::vector<double> magnitudes;
  // fabs clears the sign of -0.0 too, so the reference yields +0 as the bit comparison expects.
  for (double element : elements) magnitudes.push_back(std::fabs(element));
  std::sort(magnitudes.begin(), magnitudes.end());
  // Needs at least one element. The second starts as the smallest and stays so when all magnitudes
  // are equal.
  kelvarn::SmallestMagnitudes expected{magnitudes[0], magnitudes[0]};
  for (double magnitude : magnitudes) {
    // Strictly greater, so repeats are passed over: 1, 1, 3 gives 3.
    if (magnitude > magnitudes[0]) {
      expected.second = magnitude;
      break;
    }
  }
  return expected;
}

struct MagnitudesCase {
  const char* name;
  Elements elements;
  double smallest;
  double second;
};

TEST(SmallestMagnitudesTest, TheSmallestAndTheSmallestThatDiffers) {
  const MagnitudesCase cases[] = {
      {"in order", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 2},
      {"in reverse", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 1, 2},
      {"signs do not count", {-3, 5, -1, 2, -2, 7, 8, 9, 10, 11}, 1, 2},
      {"the smallest repeated", {4, 1, 9, 1, -1, 7, 1, 8, 3, 5}, 1, 3},
      {"all equal: the smallest twice", {-6, 6, 6, -6, 6, 6, 6, 6, -6, 6}, 6, 6},
      {"all zeros of both signs", {-0.0, 0.0, -0.0, 0.0, 0.0, -0.0, 0.0, 0.0, 0.0, -0.0}, 0, 0},
      {"-0 and +0 are one magnitude", {-0.0, 0.0, 5, 0.0, 3, -0.0, 9, 9, 9, 9}, 0, 3},
      {"the second only at the start", {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 2},
      {"the second only at the end", {1, 1, 1, 1, 1, 1, 1, 1, 1, -2}, 1, 2},
      {"the smallest last", {5, 5, 5, 5, 5, 5, 5, 5, 5, 4}, 4, 5},
      {"denormals",
       {kMinNormal, -kDenormal, 2 * kDenormal, 1, 1, 1, 1, 1, 1, 1},
       kDenormal,
       2 * kDenormal},
      {"the range's top",
       {kMax, -kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax},
       kMax,
       kMax},
      {"the range's top and next below",
       {kMax, std::nextafter(kMax, 0.0), kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax},
       std::nextafter(kMax, 0.0),
       kMax},
      {"an infinity is a magnitude above every other",
       {kInf, 3, -kInf, 3, 3, 3, 3, 3, 3, 3},
       3,
       kInf},
      {"all infinities", {kInf, -kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf}, kInf, kInf},
  };
  for (const MagnitudesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const kelvarn::SmallestMagnitudes found = kelvarn::FindSmallestMagnitudes(c.elements);
    // Bits, not values: a zero must come out as +0.
    EXPECT_EQ(Bits(found.smallest), Bits(c.smallest));
    EXPECT_EQ(Bits(found.second), Bits(c.second));
  }
}

// Random elements from a few values, so that equal magnitudes, zeros of both signs, denormals
// and the range's ends come together often.
TEST(SmallestMagnitudesTest, RandomElementsGiveWhatSortingGives) {
  // No NaN here: it would break the ordering std::sort needs. Neighbours matter, as each trial
  // draws from adjacent entries.
  const double values[] = {0.0, -0.0, kDenormal, -kDenormal, kMinNormal, 1,    -1,   1.5,
                           -2,  kMax, -kMax,     1e-300,     3e200,      kInf, -kInf};
  // The fixed seed makes a failing trial number stand for the same elements on every run.
  std::mt19937 random(20270105);
  for (int trial = 0; trial < 20000; ++trial) {
    Elements elements;
    // Runs from 1 to 6; with 1, all elements are the same value.
    const int kinds = 1 + trial % 6;
    const int first = static_cast<int>(random() % std::size(values));
    for (double& element : elements) {
      // Picks within a window of `kinds` entries that wraps round the 15 values: first 13 with 4
      // kinds draws from kInf, -kInf, 0.0 and -0.0.
      element = values[(first + static_cast<int>(random() % kinds)) % std::size(values)];
    }
    const kelvarn::SmallestMagnitudes expected = SortedSmallest(elements);
    const kelvarn::SmallestMagnitudes found = kelvarn::FindSmallestMagnitudes(elements);
    // ASSERT ends the test at the first mismatch, sparing thousands of repeated failures.
    ASSERT_EQ(Bits(found.smallest), Bits(expected.smallest)) << "trial " << trial;
    ASSERT_EQ(Bits(found.second), Bits(expected.second)) << "trial " << trial;
  }
}

}  // namespace
