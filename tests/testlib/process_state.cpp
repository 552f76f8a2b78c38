/*
 * Puts the library's global state back between tests by overwriting each struct with a
 * default-constructed one, once the trap and the message source have been given up.
 */
#include "tests/testlib/process_state.h"

#include "support/messages/messages.h"

namespace tenreals {

void StartMessageSourceOver() {
  ReleaseMessageSource();
  ProcessMessageSource = MessageSourceState{};
}

void ResetProcessState() {
  RemoveTrap();
  StartMessageSourceOver();
  ProcessFloatUnit = FloatUnitState{};
  ProcessConsole = ConsoleState{};
  ProcessRunTime = RunTimeState{};
  ProcessFailures = FailureState{};
  ProcessFailureStorage = FailureStorage{};
  ProcessFrame = FrameState{};
  ProcessDialogue = DialogueState{};
}

}  // namespace tenreals
