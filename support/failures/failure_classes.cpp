#include "support/failures/failure_classes.h"

#include <cstring>

namespace tenreals {

Exception::Exception(std::string_view message)
    : length_(message.size() < kFailureMessageSize ? message.size() : kFailureMessageSize - 1) {
  std::memcpy(message_, message.data(), length_);
  message_[length_] = '\0';
}

namespace {

// Every member has a constant start, so that the slots lie in zeroed storage without a start-up
// step writing them: their pages are touched only when a failure is made.
struct Slot {
  alignas(std::max_align_t) unsigned char storage[kFailureSlotSize] = {};
  TObject* object = nullptr;  // the live object, or nullptr when free
  std::uint64_t made = 0;     // when it was taken, to find the oldest
};

constinit Slot g_slots[kFailureSlotCount];
std::uint64_t g_made_count = 0;

}  // namespace

namespace failure_arena {

void* AcquireSlot() {
  Slot* chosen = nullptr;
  for (Slot& slot : g_slots) {
    if (slot.object == nullptr) {
      chosen = &slot;
      break;
    }
    if (chosen == nullptr || slot.made < chosen->made) chosen = &slot;
  }
  if (chosen->object != nullptr) {
    TObject* oldest = chosen->object;
    chosen->object = nullptr;
    oldest->~TObject();
  }
  chosen->made = ++g_made_count;
  return chosen->storage;
}

void BindSlot(void* slot, TObject* object) {
  for (Slot& candidate : g_slots) {
    if (candidate.storage == slot) {
      candidate.object = object;
      return;
    }
  }
}

}  // namespace failure_arena

void ReleaseFailure(TObject* failure) {
  if (failure == nullptr) return;
  for (Slot& slot : g_slots) {
    if (slot.object == failure) {
      slot.object = nullptr;
      failure->~TObject();
      return;
    }
  }
}

std::size_t LiveFailureCount() {
  std::size_t count = 0;
  for (const Slot& slot : g_slots) count += slot.object != nullptr ? 1 : 0;
  return count;
}

}  // namespace tenreals
