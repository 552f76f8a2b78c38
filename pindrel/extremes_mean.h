#pragma once

#include "support/dialogue/dialogue_frame.h"

namespace pindrel {

// The largest and the smallest element, each the first of its kind in input order: an equal
// element never replaces the one kept (so a leading -0 stays the largest when nothing is above
// zero).
double LargestElement(const tenreals::Elements& elements);
double SmallestElement(const tenreals::Elements& elements);

// One or more passes of the extremes-and-mean dialogue on the standard streams.
void RunExtremesMeanDialogue();

}  // namespace pindrel
