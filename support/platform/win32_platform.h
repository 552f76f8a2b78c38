// The Win32 implementation of the platform layer, as a class shared by win32_platform.cpp,
// win32_faults.cpp and win32_files.cpp. It makes the system calls and every host convention for
// real. Internal to the platform folder.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "support/platform/platform.h"

namespace tenreals::platform {

// Answers the platform layer's requests with Win32 calls and keeps no data members. The file and
// stream calls that return a number give 0 for success or an error code. A message module is a
// heap block: LoadMessageModule makes and checks it, LoadModuleString reads texts from it, and
// FreeMessageModule ends its life.
class Win32Platform final : public Platform {
 public:
  Handle GetStdHandle(std::int32_t id) override;
  std::uint32_t GetFileType(Handle handle) override;
  std::uint32_t ReadFile(Handle handle, void* buffer, std::uint32_t size,
                         std::uint32_t& read_count) override;
  std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                          std::uint32_t& written) override;
  void CloseHandle(Handle handle) override;

  std::int32_t GetKeyboardType(std::int32_t which) override;
  // True means the key opened, even when the value is missing; `value` then keeps what the caller
  // put there.
  bool ReadMaskOverride(std::uint8_t (&value)[4]) override;

  // win32_faults.cpp
  void SetFaultSink(FaultSink sink) override;
  bool LastChanceFilterDeclines(const FaultRecord& fault) override;

  [[noreturn]] void ExitProcess(std::int32_t status) override;
  void ShowMessageBox(const char* text, const char* title, std::uint32_t style) override;

  bool QueryModule(std::uintptr_t address, ModuleInfo& module) override;
  bool QueryOwnModule(ModuleInfo& module) override;

  // win32_files.cpp
  const char* GetEnvironment(const char* name) override;
  std::uint32_t GetFileSize(const char* path, std::size_t& size) override;
  // With `capacity` bytes read, one more byte is probed: a 100-byte file fits a capacity of 100, a
  // 101-byte file gives kErrorFileTooLarge.
  std::uint32_t ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                              std::size_t& size) override;

  void GetLongFileName(const char* path, char (&buffer)[261]) override;

  // Only the first key that opens is asked, for `long_name` and then for its default value.
  bool ReadLocaleOverride(const char* long_name, LocaleCode& code) override;
  bool GetLanguageAbbreviation(LocaleCode& code) override;
  CandidateNaming SatelliteNaming() override;
  MessageStore MessageTexts() override;
  MessageModule LoadMessageModule(const char* name) override;
  std::size_t LoadModuleString(MessageModule module, std::uint16_t number, char* buffer,
                               std::size_t buffer_size) override;
  void FreeMessageModule(MessageModule module) override;
  std::size_t LoadOwnString(std::uint16_t number, char* buffer, std::size_t buffer_size) override;

  void ConvertToOem(char* text) override;
  // Ranges are filled only on a double-byte system, as pairs of first and last lead byte, at most
  // five.
  void GetLocaleFacts(LocaleFacts& facts) override;
};

}  // namespace tenreals::platform
