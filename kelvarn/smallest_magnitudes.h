#pragma once

#include "support/dialogue/dialogue_frame.h"

namespace kelvarn {

// The two smallest magnitudes among the elements: the smallest, and the smallest of those that
// differ from it (the smallest again when all are equal). Neither is ever negative.
struct SmallestMagnitudes {
  double smallest = 0;
  double second = 0;
};

SmallestMagnitudes FindSmallestMagnitudes(const tenreals::Elements& elements);

// One or more passes of the smallest-magnitudes dialogue on the standard streams.
void RunSmallestMagnitudesDialogue();

}  // namespace kelvarn
