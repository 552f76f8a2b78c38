#include "pindrel/extremes_mean.h"

#include "support/dialogue/dialogue_frame.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/x87/unit_arithmetic.h"

namespace pindrel {

using namespace tenreals;

double LargestElement(const Elements& elements) {
  double largest = elements[0];
  for (int i = 1; i < kElementCount; ++i) {
    if (elements[i] > largest) largest = elements[i];
  }
  return largest;
}

double SmallestElement(const Elements& elements) {
  double smallest = elements[0];
  for (double element : elements) {
    if (element < smallest) smallest = element;
  }
  return smallest;
}

namespace {

// The divisor of the mean, held as a single-precision constant.
constexpr float kTwo = 2.0f;

void ReportExtremesMean(const Elements& elements) {
  const double largest = LargestElement(elements);
  PutResultLine(LineText("max="), LineField(largest));

  const double smallest = SmallestElement(elements);
  PutResultLine(LineText("min="), LineField(smallest));

  // Formed in the extended format; +Inf with -Inf is an invalid operation and traps.
  const double mean = fpu::StoreDouble((fpu::LoadDouble(largest) + fpu::LoadDouble(smallest)) /
                                       fpu::LoadFloat(kTwo));
  PutResultLine(LineText("srednee arifmeti4eskoe ravno: "), LineField(mean));
}

}  // namespace

void RunExtremesMeanDialogue() {
  RunStatisticsDialogue(ReportExtremesMean);
}

}  // namespace pindrel
