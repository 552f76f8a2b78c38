// What the POSIX and WASI layers share, written once: both see the POSIX file calls (WASI through
// wasi-libc's open, fstat, read and close), the same environment and descriptors 0, 1 and 2 as
// the standard handles. Internal to the platform folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace tenreals::platform {

// The descriptor of a standard id (0, 1 or 2), or -1 for an id that names none.
int StandardDescriptor(std::int32_t id);

// The part of the interface that the POSIX file calls give: the environment and whole-file reads.
class PosixFilesPlatform : public Platform {
 public:
  const char* GetEnvironment(const char* name) override;
  std::uint32_t GetFileSize(const char* path, std::size_t& size) override;
  std::uint32_t ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                              std::size_t& size) override;
};

}  // namespace tenreals::platform
