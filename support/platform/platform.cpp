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

}  // namespace tenreals::platform
