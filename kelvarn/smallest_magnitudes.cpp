#include "kelvarn/smallest_magnitudes.h"

namespace kelvarn {

// The dialogue is not built yet: the program runs its frame from start-up to shut-down only.
void RunSmallestMagnitudesDialogue() {}

}  // namespace kelvarn
