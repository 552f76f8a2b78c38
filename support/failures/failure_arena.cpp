// The fixed arena of failure objects, in the failures' process-wide state.
#include "support/failures/failure_classes.h"
#include "support/failures/failure_state.h"
#include "support/platform/cold_storage.h"

namespace tenreals {

constinit FailureState ProcessFailures;
TENREALS_COLD_STORAGE constinit FailureStorage ProcessFailureStorage;

namespace failure_arena {

// Takes the first free slot, or else the one with the lowest made number. With made numbers 9, 2
// and 5 in a full arena of three, the 2 would go.
void* AcquireSlot() {
  FailureSlot* chosen = nullptr;
  for (FailureSlot& slot : ProcessFailureStorage.slots) {
    if (slot.object == nullptr) {
      chosen = &slot;
      break;
    }
    if (chosen == nullptr || slot.made < chosen->made) chosen = &slot;
  }
  if (chosen->object != nullptr) {
    TObject* oldest = chosen->object;
    // Emptied before the destructor runs, so a release of the same object from within it finds no
    // slot and cannot destroy it twice.
    chosen->object = nullptr;
    oldest->~TObject();
  }
  // The slot still counts as free until BindSlot records the object, so each acquire must be bound
  // before the next one.
  chosen->made = ++ProcessFailures.made_count;
  return chosen->storage;
}

void BindSlot(void* slot, TObject* object) {
  for (FailureSlot& candidate : ProcessFailureStorage.slots) {
    if (candidate.storage == slot) {
      candidate.object = object;
      return;
    }
  }
}

}  // namespace failure_arena

void ReleaseFailure(TObject* failure) {
  if (failure == nullptr) return;
  for (FailureSlot& slot : ProcessFailureStorage.slots) {
    if (slot.object == failure) {
      slot.object = nullptr;
      failure->~TObject();
      return;
    }
  }
}

std::size_t LiveFailureCount() {
  std::size_t count = 0;
  for (const FailureSlot& slot : ProcessFailureStorage.slots)
    count += slot.object != nullptr ? 1 : 0;
  return count;
}

}  // namespace tenreals
