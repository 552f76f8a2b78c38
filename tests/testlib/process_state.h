// The support library's process-wide state, for tests: each layer keeps its own in one named
// struct (ProcessFloatUnit, ProcessConsole, ProcessRunTime, ProcessMessageSource,
// ProcessFailures with ProcessFailureStorage, ProcessFrame, ProcessDialogue), and a test starts
// the whole process over in one call.
#pragma once

#include "support/dialogue/dialogue_frame.h"
#include "support/failures/failure_state.h"
#include "support/messages/message_source.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time.h"
#include "support/startup/program_frame.h"
#include "support/x87/float_unit.h"

namespace tenreals {

// Puts every layer's state back to its state at load. What belongs to the platform is given back
// first: an installed trap is removed, a loaded satellite message source released.
void ResetProcessState();

// Releases a loaded message source and forgets the choice, so that the next fetch chooses again.
void StartMessageSourceOver();

}  // namespace tenreals
