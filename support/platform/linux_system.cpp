// What only Linux tells the POSIX layer, besides its modules (linux_modules.cpp): the machine
// context of a fault signal, as the kernel lays it out for each processor, and the status of a
// descriptor by the kernel's own call.
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "support/platform/posix_platform.h"

namespace tenreals::platform {

std::uintptr_t FaultingInstruction(const void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

std::uintptr_t StackPointer(const void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.sp);
#else
  (void)context;
  return 0;
#endif
}

bool FaultWasWrite(const void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
#if defined(__x86_64__)
  // Bit 1 of the page-fault error code is set for a write.
  return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  // The kernel appends the exception syndrome to the signal frame; WnR (bit 6) marks a write.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(context->uc_mcontext.__reserved);
  const unsigned char* end = p + sizeof(context->uc_mcontext.__reserved);
  while (p + sizeof(_aarch64_ctx) <= end) {
    _aarch64_ctx header;
    std::memcpy(&header, p, sizeof header);
    if (header.magic == 0 || header.size == 0) break;
    if (header.magic == ESR_MAGIC) {
      esr_context esr;
      std::memcpy(&esr, p, sizeof esr);
      return (esr.esr & (1u << 6)) != 0;
    }
    p += header.size;
  }
  return false;
#else
  (void)context;
  return false;
#endif
}

// On x86-64 a privileged instruction in user mode raises a general-protection fault, which
// Linux delivers as SIGSEGV from the kernel; the instruction byte tells it from a bad address.
bool IsPrivilegedInstructionFault(int signal_code, std::uintptr_t position) {
#if defined(__x86_64__)
  if (signal_code != SI_KERNEL || position == 0) return false;
  unsigned char opcode;
  std::memcpy(&opcode, reinterpret_cast<const void*>(position), 1);
  switch (opcode) {
    case 0xF4:  // hlt
    case 0xFA:  // cli
    case 0xFB:  // sti
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:  // in, out with an immediate port
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:  // in, out through dx
      return true;
    default:
      return false;
  }
#else
  (void)signal_code;
  (void)position;
  return false;
#endif
}

// The status of an open descriptor. Where the C library asks for it as the status of an empty
// path relative to the descriptor, which makes the kernel read that path, the call for the
// descriptor itself is made; the kernel's record is the library's there.
int DescriptorStatus(int fd, struct stat& status) {
#if (defined(__x86_64__) || defined(__aarch64__)) && defined(SYS_fstat)
  return static_cast<int>(syscall(SYS_fstat, fd, &status));
#else
  return ::fstat(fd, &status);
#endif
}

}  // namespace tenreals::platform
