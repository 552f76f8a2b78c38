/*
 * Holds the pointer through which the library reaches the system, completes short writes and tests
 * bytes against a locale's lead-byte ranges.
 */
#include "support/platform/platform.h"

namespace tenreals::platform {

namespace detail {

Platform* current_platform = nullptr;

Platform& InstallSystemPlatform() {
  current_platform = &SystemPlatform();
  return *current_platform;
}

}  // namespace detail

std::uint32_t WriteAll(Platform& system, Handle handle, const void* buffer, std::uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    std::uint32_t written = 0;
    const std::uint32_t error = system.WriteFile(handle, bytes, size, written);
    if (error != 0) return error;
    if (written == 0) return kErrorGenFailure;
    // Leaving here keeps the unsigned subtraction below from wrapping.
    if (written >= size) return 0;
    bytes += written;
    size -= written;
  }
  return 0;
}

// The pointer is borrowed, so the object must outlive its installation.
void SetPlatform(Platform* platform) {
  detail::current_platform = platform;
}

bool LocaleFacts::IsLeadByte(unsigned char byte) const {
  if (!double_byte) return false;
  // Pairs start at even indexes; a range_count of 2 tests 0 and 2, and one above 5 still stops
  // after 8.
  for (int i = 0; i + 1 < 2 * range_count && i + 1 < 10; i += 2) {
    if (byte >= lead_byte_ranges[i] && byte <= lead_byte_ranges[i + 1]) return true;
  }
  return false;
}

}  // namespace tenreals::platform
