// The POSIX implementation of the platform layer, as a class, so that the parts that only Linux
// offers (the program's own file name from /proc, the loaded modules from dl_iterate_phdr) can live
// in linux_*.cpp. Internal to the platform folder.
#pragma once

#include "support/platform/message_file.h"
#include "support/platform/platform.h"

namespace tenreals::platform {

class PosixPlatform final : public Platform, private MessageFileReader {
 public:
  PosixPlatform();

  Handle GetStdHandle(std::int32_t id) override;
  std::uint32_t GetFileType(Handle handle) override;
  std::uint32_t ReadFile(Handle handle, void* buffer, std::uint32_t size,
                         std::uint32_t& read_count) override;
  std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                          std::uint32_t& written) override;
  void CloseHandle(Handle handle) override;

  std::int32_t GetKeyboardType(std::int32_t which) override;
  bool ReadMaskOverride(std::uint8_t (&value)[4]) override;

  void SetFaultSink(FaultSink sink) override;
  bool LastChanceFilterDeclines(const FaultRecord& fault) override;
  [[noreturn]] void ExitProcess(std::int32_t status) override;
  void ShowMessageBox(const char* text, const char* title, std::uint32_t style) override;

  // linux_modules.cpp
  bool QueryModule(std::uintptr_t address, ModuleInfo& module) override;
  bool QueryOwnModule(ModuleInfo& module) override;
  void GetLongFileName(const char* path, char (&buffer)[261]) override;

  bool ReadLocaleOverride(const char* long_name, LocaleCode& code) override;
  void GetLanguageAbbreviation(LocaleCode& code) override;
  CandidateNaming SatelliteNaming() override;
  MessageModule LoadMessageModule(const char* name) override;
  std::size_t LoadModuleString(MessageModule module, std::uint16_t number, char* buffer,
                               std::size_t buffer_size) override;
  void FreeMessageModule(MessageModule module) override;
  std::size_t LoadOwnString(std::uint16_t number, char* buffer, std::size_t buffer_size) override;

  void ConvertToOem(char* text) override;
  void GetLocaleFacts(LocaleFacts& facts) override;

 private:
  // The descriptor whose kind GetStdHandle last found (-1 when none), and that kind.
  int noted_type_descriptor_ = -1;
  std::uint32_t noted_type_ = kFileTypeUnknown;

  // MessageFileReader: a satellite message file is a text file beside the program.
  std::uint32_t GetFileSize(const char* path, std::size_t& size) override;
  std::uint32_t ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                              std::size_t& size) override;
};

}  // namespace tenreals::platform
