#include "support/platform/own_messages.h"

#include <cstring>

namespace tenreals {

// Month and day names are not held: no path of these programs asks for them.
constexpr OwnMessage kOwnMessages[] = {
    {65488, "Invalid variant type conversion"},
    {65489, "Invalid variant operation"},
    {65490, "Invalid argument"},
    {65491, "External exception %x"},
    {65492, "Assertion failed"},
    {65493, "Interface not supported"},
    {65494, "Exception in safecall method"},
    {65497, "Access violation at address %p in module '%s'. %s of address %p"},
    {65504, "Invalid pointer operation"},
    {65505, "Invalid class typecast"},
    {65506, "Access violation at address %p. %s of address %p"},
    {65507, "Access violation"},
    {65508, "Stack overflow"},
    {65509, "Control-C hit"},
    {65510, "Privileged instruction"},
    {65511, "Exception %s in module %s at %p.\r\n%s%s\r\n"},
    {65512, "Application Error"},
    {65515, "Variant method calls not supported"},
    {65516, "Read"},
    {65517, "Write"},
    {65518, "Error creating variant or safe array"},
    {65519, "Variant or safe array index out of bounds"},
    {65520, "Out of memory"},
    {65521, "I/O error %d"},
    {65522, "File not found"},
    {65523, "Invalid filename"},
    {65524, "Too many open files"},
    {65525, "File access denied"},
    {65526, "Read beyond end of file"},
    {65527, "Disk full"},
    {65528, "Invalid numeric input"},
    {65529, "Division by zero"},
    {65530, "Range check error"},
    {65531, "Integer overflow"},
    {65532, "Invalid floating point operation"},
    {65533, "Floating point division by zero"},
    {65534, "Floating point overflow"},
    {65535, "Floating point underflow"},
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
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (kOwnMessages[middle].number < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < kOwnMessageCount && kOwnMessages[low].number == number) return kOwnMessages[low].text;
  return nullptr;
}

std::size_t CopyOwnMessage(std::uint16_t number, char* buffer, std::size_t buffer_size) {
  const char* text = OwnMessageText(number);
  std::size_t length = text == nullptr ? 0 : std::strlen(text);
  if (length > buffer_size - 1) length = buffer_size - 1;
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace tenreals
