#pragma once

namespace pindrel {

// One or more passes of the extremes-and-mean dialogue on the standard streams.
void RunExtremesMeanDialogue();

}  // namespace pindrel
