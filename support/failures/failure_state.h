// The failures' process-wide state: the fixed arena of failure objects, the table texts fetched
// at start-up, the ready-made failures and the locale facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/failures/failure_classes.h"
#include "support/failures/failure_tables.h"
#include "support/messages/messages.h"
#include "support/platform/platform.h"

namespace tenreals {

// Every member has a constant start, so that the state lies in zeroed storage without a start-up
// step writing it: the pages of the slots are touched only when a failure is made.
struct FailureSlot {
  alignas(std::max_align_t) unsigned char storage[kFailureSlotSize] = {};
  TObject* object = nullptr;  // the live object, or nullptr when free
  std::uint64_t made = 0;     // when it was taken, to find the oldest
};

inline constexpr std::size_t kFetchedTextCount =
    failure_tables::kKindRowCount + failure_tables::kIoRowCount;

struct FailureState {
  // What start-up writes; the texts and the slots lie apart (ProcessFailureStorage).
  std::size_t text_store_used = 0;
  std::string_view kind_texts[failure_tables::kKindRowCount];
  std::string_view io_texts[failure_tables::kIoRowCount];
  // The ready-made failures live in storage of their own, outside the arena.
  alignas(EOutOfMemory) unsigned char out_of_memory_storage[sizeof(EOutOfMemory)] = {};
  alignas(EInvalidPointer) unsigned char invalid_pointer_storage[sizeof(EInvalidPointer)] = {};
  EOutOfMemory* out_of_memory = nullptr;
  EInvalidPointer* invalid_pointer = nullptr;
  // The locale facts, read at start-up; outside start-up and shut-down a separator byte in a
  // path is always a separator.
  platform::LocaleFacts locale_facts;
  std::uint64_t made_count = 0;
};
extern constinit FailureState ProcessFailures;

// The failures' storage that start-up touches little or not at all. It lies in zeroed storage
// after the data start-up touches: its 38 KB between the failures' state and the state that
// follows it would part what start-up touches onto pages far from each other.
inline constexpr std::size_t kFailureTextStoreSize = kFetchedTextCount * kMessageBufferSize;
struct FailureStorage {
  // The rows' texts, fetched at start-up and kept until shut-down, one after another in one store
  // that has the room of a whole message buffer for each, so that any text fits; start-up touches
  // only the pages the texts take (one, for the own texts).
  char text_store[kFailureTextStoreSize] = {};
  // The arena's slots.
  FailureSlot slots[kFailureSlotCount];
};
extern constinit FailureStorage ProcessFailureStorage;

}  // namespace tenreals
