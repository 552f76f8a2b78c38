// The POSIX implementation of the platform layer, as a class, so that the parts that only Linux
// offers can live in linux_*.cpp: the loaded modules and the program's own file name
// (linux_modules.cpp), a fault's machine context and the descriptor status (linux_system.cpp).
// Another POSIX system replaces those two files. Internal to the platform folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "support/platform/platform.h"
#include "support/platform/posix_files.h"

namespace tenreals::platform {

class PosixPlatform final : public PosixFilesPlatform {
 public:
  PosixPlatform();

  Handle GetStdHandle(std::int32_t id) override;
  std::uint32_t GetFileType(Handle handle) override;
  std::uint32_t ReadFile(Handle handle, void* buffer, std::uint32_t size,
                         std::uint32_t& read_count) override;
  std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                          std::uint32_t& written) override;
  void CloseHandle(Handle handle) override;

  void SetFaultSink(FaultSink sink) override;
  [[noreturn]] void ExitProcess(std::int32_t status) override;

  // linux_modules.cpp
  bool QueryModule(std::uintptr_t address, ModuleInfo& module) override;
  bool QueryOwnModule(ModuleInfo& module) override;

 private:
  // The descriptor whose kind GetStdHandle last found (-1 when none), and that kind.
  int noted_type_descriptor_ = -1;
  std::uint32_t noted_type_ = kFileTypeUnknown;
};

// --- what the system's kernel tells (linux_system.cpp) ---

// From the machine context of a fault signal (a ucontext_t): the faulting instruction, the stack
// pointer, and whether the faulting access at `address` was a write (false where neither the
// kernel nor the instruction tells).
std::uintptr_t FaultingInstruction(const void* context);
std::uintptr_t StackPointer(const void* context);
bool FaultWasWrite(const void* context, std::uintptr_t address);
// Whether a SIGSEGV with this code at this instruction is a privileged instruction that the
// kernel reports as a fault of its own.
bool IsPrivilegedInstructionFault(int signal_code, std::uintptr_t position);
// The status of an open descriptor, as fstat gives it.
int DescriptorStatus(int fd, struct stat& status);

}  // namespace tenreals::platform
