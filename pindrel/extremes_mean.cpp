#include "pindrel/extremes_mean.h"

namespace pindrel {

// The dialogue is not built yet: the program runs its frame from start-up to shut-down only.
void RunExtremesMeanDialogue() {}

}  // namespace pindrel
