/*
 * Holds the pointer through which the library reaches the system, finishes short writes, and
 * supplies the defaults of the host conventions. The pointer starts null; CurrentPlatform fills it
 * at first use through InstallSystemPlatform, and SetPlatform swaps it without taking ownership.
 */
#include "support/platform/platform.h"

#include <cstring>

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
    // Without this, a call that takes nothing and reports no error would repeat forever.
    if (written == 0) return kErrorGenFailure;
    // Testing for at least size also keeps the subtraction below from wrapping. If 4 of 10 bytes
    // are taken, the next call offers 6 from offset 4.
    if (written >= size) return 0;
    bytes += written;
    size -= written;
  }
  return 0;
}

void SetPlatform(Platform* platform) {
  // A null pointer here makes the next CurrentPlatform call install the system's own
  // implementation again.
  detail::current_platform = platform;
}

// --- the defaults of the host conventions: what a system without them does ---

std::int32_t Platform::GetKeyboardType(std::int32_t) {
  return 0;
}

bool Platform::ReadMaskOverride(std::uint8_t (&)[4]) {
  return false;
}

bool Platform::LastChanceFilterDeclines(const FaultRecord&) {
  return false;
}

void Platform::ShowMessageBox(const char*, const char*, std::uint32_t) {}

void Platform::GetLongFileName(const char* path, char (&buffer)[261]) {
  std::strncpy(buffer, path, sizeof buffer - 1);
  // strncpy writes no NUL byte when the path has 260 characters or more.
  buffer[sizeof buffer - 1] = '\0';
}

bool Platform::ReadLocaleOverride(const char*, LocaleCode& code) {
  code[0] = '\0';
  return false;
}

bool Platform::GetLanguageAbbreviation(LocaleCode& code) {
  code[0] = '\0';
  return false;
}

CandidateNaming Platform::SatelliteNaming() {
  return CandidateNaming::kAppendWithoutDot;
}

MessageStore Platform::MessageTexts() {
  return MessageStore::kTextFiles;
}

MessageModule Platform::LoadMessageModule(const char*) {
  return kNoMessageModule;
}

std::size_t Platform::LoadModuleString(MessageModule, std::uint16_t, char* buffer, std::size_t) {
  buffer[0] = '\0';
  return 0;
}

void Platform::FreeMessageModule(MessageModule) {}

std::size_t Platform::LoadOwnString(std::uint16_t, char* buffer, std::size_t) {
  buffer[0] = '\0';
  return 0;
}

void Platform::ConvertToOem(char*) {}

void Platform::GetLocaleFacts(LocaleFacts& facts) {
  facts = LocaleFacts{};
}

bool LocaleFacts::IsLeadByte(unsigned char byte) const {
  if (!double_byte) return false;
  // Each step takes one first..last pair, both ends included. With the ranges 0x81..0x9F and
  // 0xE0..0xFC and a count of 2, byte 0xE5 matches at i = 2. The bound of 10 keeps reads inside
  // the array whatever the count.
  for (int i = 0; i + 1 < 2 * range_count && i + 1 < 10; i += 2) {
    if (byte >= lead_byte_ranges[i] && byte <= lead_byte_ranges[i + 1]) return true;
  }
  return false;
}

}  // namespace tenreals::platform
