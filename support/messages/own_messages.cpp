#include "support/messages/own_messages.h"

#include <cstring>

namespace tenreals {

namespace {

// The entries as the build writes them, from support/messages/own_messages.txt, the one source of
// these texts, which the build also turns into each Windows program's string table. They serve
// only to lay out the table below while compiling.
struct SourceEntry {
  std::uint16_t number;
  const char* text;
};
constexpr SourceEntry kSource[] = {
#include "own_message_table.inc"
};
constexpr std::size_t kCount = sizeof kSource / sizeof kSource[0];

constexpr std::size_t TextLength(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr std::size_t TextsSize() {
  std::size_t size = 0;
  for (const SourceEntry& entry : kSource) size += TextLength(entry.text) + 1;
  return size;
}

// The texts one after another, each ended with a NUL byte, and each entry's number, offset and
// length: the table holds no pointer, so that start-up has nothing in it to relocate, and a text's
// length is known without looking for its end.
struct Entry {
  std::uint16_t number;
  std::uint16_t offset;
  std::uint16_t length;
};
struct Layout {
  Entry entries[kCount];
  char texts[TextsSize()];
};

constexpr Layout MakeLayout() {
  Layout layout{};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::size_t length = TextLength(kSource[i].text);
    layout.entries[i] = {kSource[i].number, static_cast<std::uint16_t>(offset),
                         static_cast<std::uint16_t>(length)};
    for (std::size_t j = 0; j < length; ++j) layout.texts[offset + j] = kSource[i].text[j];
    layout.texts[offset + length] = '\0';
    offset += length + 1;
  }
  return layout;
}

static_assert(TextsSize() <= 65535, "the own texts' offsets must fit 16 bits");

constexpr bool StrictlyAscending() {
  for (std::size_t i = 1; i < kCount; ++i) {
    if (kSource[i - 1].number >= kSource[i].number) return false;
  }
  return true;
}
static_assert(StrictlyAscending(), "the own message table must be sorted, each number once");

constexpr Layout kLayout = MakeLayout();

// The numbers lie close together: an entry is found by its number's place in their span.
constexpr std::uint16_t kLowest = kSource[0].number;
constexpr std::size_t kSpan = kSource[kCount - 1].number - kLowest + 1u;
static_assert(kSpan <= 1024 && kCount < 256, "the own numbers must lie close together");

struct EntryIndex {
  std::uint8_t entry_plus_one[kSpan];  // 0 where no entry has the number
};

constexpr EntryIndex MakeIndex() {
  EntryIndex index{};
  for (std::size_t i = 0; i < kCount; ++i) {
    index.entry_plus_one[kSource[i].number - kLowest] = static_cast<std::uint8_t>(i + 1);
  }
  return index;
}

constexpr EntryIndex kIndex = MakeIndex();

// The entry of `number`, or nullptr when the table does not hold it.
const Entry* FindEntry(std::uint16_t number) {
  const std::size_t place = static_cast<std::size_t>(number) - kLowest;  // wraps below kLowest
  if (place >= kSpan || kIndex.entry_plus_one[place] == 0) return nullptr;
  return &kLayout.entries[kIndex.entry_plus_one[place] - 1];
}

}  // namespace

const std::size_t kOwnMessageCount = kCount;

std::uint16_t OwnMessageNumber(std::size_t index) {
  return kLayout.entries[index].number;
}

const char* OwnMessageText(std::uint16_t number) {
  const Entry* entry = FindEntry(number);
  return entry == nullptr ? nullptr : kLayout.texts + entry->offset;
}

std::size_t CopyOwnMessage(std::uint16_t number, char* buffer, std::size_t buffer_size) {
  const Entry* entry = FindEntry(number);
  std::size_t length = entry == nullptr ? 0 : entry->length;
  if (length > buffer_size - 1) length = buffer_size - 1;
  if (length > 0) std::memcpy(buffer, kLayout.texts + entry->offset, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace tenreals
