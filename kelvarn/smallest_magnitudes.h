#pragma once

namespace kelvarn {

// One or more passes of the smallest-magnitudes dialogue on the standard streams.
void RunSmallestMagnitudesDialogue();

}  // namespace kelvarn
