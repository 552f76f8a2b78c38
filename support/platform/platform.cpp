#include "support/platform/platform.h"

namespace tenreals::platform {

namespace {
Platform* g_current = nullptr;
}  // namespace

Platform& CurrentPlatform() {
  if (g_current == nullptr) g_current = &SystemPlatform();
  return *g_current;
}

void SetPlatform(Platform* platform) {
  g_current = platform;
}

bool LocaleFacts::IsLeadByte(unsigned char byte) const {
  if (!double_byte) return false;
  for (int i = 0; i + 1 < 2 * range_count && i + 1 < 10; i += 2) {
    if (byte >= lead_byte_ranges[i] && byte <= lead_byte_ranges[i + 1]) return true;
  }
  return false;
}

}  // namespace tenreals::platform
