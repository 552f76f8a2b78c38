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
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#elif defined(__arm__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.arm_pc);
#elif defined(__riscv)
  return static_cast<std::uintptr_t>(context->uc_mcontext.__gregs[REG_PC]);
#elif defined(__s390x__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.psw.addr);
#else
  (void)context;
  return 0;
#endif
}

std::uintptr_t StackPointer(const void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.sp);
#elif defined(__arm__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.arm_sp);
#elif defined(__riscv)
  return static_cast<std::uintptr_t>(context->uc_mcontext.__gregs[REG_SP]);
#elif defined(__s390x__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[15]);
#else
  (void)context;
  return 0;
#endif
}

bool FaultWasWrite(const void* raw_context, [[maybe_unused]] std::uintptr_t address) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
#if defined(__x86_64__) || defined(__i386__)
  // Bit 1 of the page-fault error code is set for a write.
  return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__arm__)
  // The error code is the data abort's fault status; WnR (bit 11) marks a write.
  return (context->uc_mcontext.error_code & (1u << 11)) != 0;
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
#elif defined(__riscv)
  // The signal frame holds no cause: the faulting instruction tells. An instruction that could
  // not be fetched (its own address is the faulting one) is no write and cannot be read.
  const auto position = static_cast<std::uintptr_t>(context->uc_mcontext.__gregs[REG_PC]);
  if (position == 0 || position == address) return false;
  std::uint16_t low;
  std::memcpy(&low, reinterpret_cast<const void*>(position), sizeof low);
  if ((low & 3) != 3) {
    // A compressed instruction: the stores are functions 5 to 7 of quadrants 0 and 2 (c.fsd,
    // c.sw, c.sd and their stack-pointer forms).
    const unsigned quadrant = low & 3u;
    return (quadrant == 0 || quadrant == 2) && (low >> 13) >= 5;
  }
  switch (low & 0x7Fu) {
    case 0x23:  // STORE
    case 0x27:  // STORE-FP
      return true;
    case 0x2F: {
      // AMO: every atomic operation writes, except the load-reserved (function 00010).
      std::uint16_t high;
      std::memcpy(&high, reinterpret_cast<const void*>(position + 2), sizeof high);
      return (high >> 11) != 0b00010;
    }
    default:
      return false;
  }
#else
  (void)context;
  return false;
#endif
}

// On x86 a privileged instruction in user mode raises a general-protection fault, which Linux
// delivers as SIGSEGV from the kernel; the instruction byte tells it from a bad address.
bool IsPrivilegedInstructionFault(int signal_code, std::uintptr_t position) {
#if defined(__x86_64__) || defined(__i386__)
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
