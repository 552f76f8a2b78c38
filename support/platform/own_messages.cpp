/*
 * Looks up failure texts by number in a table fixed at compile time. CopyOwnMessage builds on
 * OwnMessageText, whose binary search needs the ascending order that the static_assert enforces.
 */
#include "support/platform/own_messages.h"

#include <cstring>

namespace tenreals {

// The entries come from support/messages/own_messages.txt, the one source of these texts, which
// the build also turns into each Windows program's string table.
constexpr OwnMessage kOwnMessages[] = {
#include "own_message_table.inc"
};

const std::size_t kOwnMessageCount = sizeof kOwnMessages / sizeof kOwnMessages[0];

namespace {

constexpr bool StrictlyAscending() {
  for (std::size_t i = 1; i < sizeof kOwnMessages / sizeof kOwnMessages[0]; ++i) {
    if (kOwnMessages[i - 1].number >= kOwnMessages[i].number) return false;
  }
  return true;
}
static_assert(StrictlyAscending(), "the own message table must be sorted, each number once");

}  // namespace

const char* OwnMessageText(std::uint16_t number) {
  std::size_t low = 0;
  std::size_t high = kOwnMessageCount;
  // Narrows to the first entry not below the number: among 3, 5, 9, a search for 6 stops at 9 and
  // gives nullptr.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (kOwnMessages[middle].number < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // A number above the whole table leaves low at the count, so the bound is tested first.
  if (low < kOwnMessageCount && kOwnMessages[low].number == number) return kOwnMessages[low].text;
  return nullptr;
}

std::size_t CopyOwnMessage(std::uint16_t number, char* buffer, std::size_t buffer_size) {
  const char* text = OwnMessageText(number);
  std::size_t length = text == nullptr ? 0 : std::strlen(text);
  if (length > buffer_size - 1) length = buffer_size - 1;
  // An unknown number has a null text, which must not reach memcpy.
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace tenreals
