// The environment and whole-file reads of the Win32 layer. The message source of Windows takes
// its texts from resource modules and the thread's locale: it asks for no variable, and the
// whole-file reads are made by the layer itself, to read a satellite module into memory.
#include <cstdint>

#include "support/platform/win32_platform.h"

namespace tenreals::platform {

namespace {

// The value of the last GetEnvironment, kept until the next call; a longer value counts as not
// set.
char g_environment_value[1024];

}  // namespace

const char* Win32Platform::GetEnvironment(const char* name) {
  const DWORD length =
      GetEnvironmentVariableA(name, g_environment_value, sizeof g_environment_value);
  if (length == 0 || length >= sizeof g_environment_value) return nullptr;
  return g_environment_value;
}

std::uint32_t Win32Platform::GetFileSize(const char* path, std::size_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return GetLastError();
  const unsigned long long bytes =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  size = bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
  return 0;
}

std::uint32_t Win32Platform::ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                                           std::size_t& size) {
  size = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // Only a file on disk is read: a pipe or device of that name could hold the program up.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return kErrorAccessDenied;
  }
  std::uint32_t result = 0;
  for (;;) {
    if (size == capacity) {
      char probe;
      DWORD extra = 0;
      if (!::ReadFile(file, &probe, 1, &extra, nullptr)) {
        result = GetLastError();
      } else if (extra != 0) {
        result = kErrorFileTooLarge;
      }
      break;
    }
    const std::size_t rest = capacity - size;
    const DWORD part = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD count = 0;
    if (!::ReadFile(file, buffer + size, part, &count, nullptr)) {
      result = GetLastError();
      break;
    }
    if (count == 0) break;
    size += count;
  }
  ::CloseHandle(file);
  return result;
}

}  // namespace tenreals::platform
