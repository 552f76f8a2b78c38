#include "kelvarn/smallest_magnitudes.h"

#include <cmath>

#include "support/dialogue/dialogue_frame.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/x87/extended.h"

namespace kelvarn {

using namespace tenreals;

SmallestMagnitudes FindSmallestMagnitudes(const Elements& elements) {
  SmallestMagnitudes result;
  result.smallest = std::fabs(elements[0]);
  for (int i = 1; i < kElementCount; ++i) {
    if (std::fabs(elements[i]) < result.smallest) result.smallest = std::fabs(elements[i]);
  }
  // The second value is the smallest magnitude that differs from the smallest one; when all
  // magnitudes are equal there is none, and the smallest stands in for it.
  bool found = false;
  for (double element : elements) {
    double magnitude = std::fabs(element);
    if (magnitude == result.smallest) continue;
    if (!found || magnitude < result.second) {
      result.second = magnitude;
      found = true;
    }
  }
  if (!found) result.second = result.smallest;
  return result;
}

namespace {

void ReportSmallestMagnitudes(const Elements& elements) {
  const SmallestMagnitudes magnitudes = FindSmallestMagnitudes(elements);
  PutText(ConsoleOutput, "minimalnye po modulu elementy: ");
  PutResultField(magnitudes.smallest);
  PutText(ConsoleOutput, ", ");
  PutResultField(magnitudes.second);
  PutLineEnd(ConsoleOutput);
  CheckIo();

  // Added in the extended format; storing the sum traps when it passes the double range.
  const Extended smallest = FpuLoadDouble(magnitudes.smallest);
  const Extended second = FpuLoadDouble(magnitudes.second);
  const double sum = FpuStoreDouble(FpuAdd(smallest, second));
  PutText(ConsoleOutput, "summa minimalyh po modulu elementov: ");
  PutResultField(magnitudes.smallest);
  PutChar(ConsoleOutput, '+');
  PutResultField(magnitudes.second);
  PutChar(ConsoleOutput, '=');
  PutResultField(sum);
  PutLineEnd(ConsoleOutput);
  CheckIo();
}

}  // namespace

void RunSmallestMagnitudesDialogue() {
  RunStatisticsDialogue(ReportSmallestMagnitudes);
}

}  // namespace kelvarn
