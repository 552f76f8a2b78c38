// The POSIX implementation of the platform layer (see linux_modules.cpp for what only Linux has).
#include "support/platform/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/platform/cold_storage.h"
#include "support/platform/error_codes.h"
#include "support/platform/locale_names.h"
#include "support/platform/own_messages.h"

namespace tenreals::platform {

namespace {

// The alternate stack on which the fault handler runs, so that a stack overflow can be reported.
alignas(64) TENREALS_COLD_STORAGE unsigned char g_fault_stack[256 * 1024];
FaultSink g_fault_sink = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

std::uintptr_t FaultingInstruction(const ucontext_t* context) {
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

std::uintptr_t StackPointer(const ucontext_t* context) {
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

// Whether the faulting access was a write, where the kernel or the instruction tells it (on s390x
// neither does: every access reads as a read). `address` is the address the access faulted at.
bool FaultWasWrite(const ucontext_t* context, [[maybe_unused]] std::uintptr_t address) {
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
bool IsPrivilegedInstructionAt(std::uintptr_t position) {
#if defined(__x86_64__) || defined(__i386__)
  if (position == 0) return false;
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
  (void)position;
  return false;
#endif
}

void OnFault(int signal_number, siginfo_t* info, void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
  FaultRecord fault;
  fault.position = FaultingInstruction(context);
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
#if defined(__s390x__)
  // An s390x program interruption that completes or suppresses its instruction (an undefined
  // operation code, a division) leaves the instruction address after it; the address of a signal
  // the kernel sends for it (a positive code) is the instruction's own.
  if (signal_number != SIGSEGV && signal_number != SIGBUS && info->si_code > 0) {
    fault.position = address;
  }
#endif
  switch (signal_number) {
    case SIGSEGV:
    case SIGBUS: {
      if (signal_number == SIGSEGV && info->si_code == SI_KERNEL &&
          IsPrivilegedInstructionAt(fault.position)) {
        fault.code = kStatusPrivilegedInstruction;
        break;
      }
      const std::uintptr_t sp = StackPointer(context);
      // A fault at the stack pointer, or just below it, is the stack's guard area being touched.
      const bool near_stack_pointer =
          address >= sp ? address - sp <= 4096 : sp - address <= 256 * 1024;
      if (signal_number == SIGSEGV && address != 0 && sp != 0 && near_stack_pointer) {
        fault.code = kStatusStackOverflow;
        fault.parameter_count = 2;
        fault.parameters[0] = 1;
        fault.parameters[1] = address;
        break;
      }
      fault.code = kStatusAccessViolation;
      fault.parameter_count = 2;
      fault.parameters[0] = FaultWasWrite(context, address) ? 1 : 0;
      fault.parameters[1] = address;
      break;
    }
    case SIGILL:
      fault.code =
          info->si_code == ILL_PRVOPC ? kStatusPrivilegedInstruction : kStatusIllegalInstruction;
      break;
    case SIGTRAP:
      // A breakpoint instruction (int3, brk, bkpt, ebreak; brk is also the compiler's trap on
      // aarch64).
      fault.code = kStatusBreakpoint;
      break;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          fault.code = kStatusIntegerDivideByZero;
          break;
        case FPE_INTOVF:
          fault.code = kStatusIntegerOverflow;
          break;
        case FPE_FLTDIV:
          fault.code = kStatusFloatDivideByZero;
          break;
        case FPE_FLTOVF:
          fault.code = kStatusFloatOverflow;
          break;
        case FPE_FLTUND:
          fault.code = kStatusFloatUnderflow;
          break;
        case FPE_FLTRES:
          fault.code = kStatusFloatInexactResult;
          break;
        case FPE_FLTINV:
          fault.code = kStatusFloatInvalidOperation;
          break;
        case FPE_FLTSUB:
          fault.code = kStatusArrayBoundsExceeded;
          break;
#if defined(__arm__)
        case SI_TKILL:
          // 32-bit ARM has no dividing instruction that traps: the run-time library's division
          // routines raise SIGFPE in the process itself for a division by zero.
          if (info->si_pid == getpid()) {
            fault.code = kStatusIntegerDivideByZero;
            break;
          }
          fault.code = kStatusFloatInvalidOperation;
          break;
#endif
        default:
          fault.code = kStatusFloatInvalidOperation;
          break;
      }
      break;
    default:
      fault.code = kStatusIllegalInstruction;
      break;
  }
  if (g_fault_sink != nullptr) g_fault_sink(fault);
  // No sink: let the signal's default action end the process.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The status of an open descriptor. Where the C library asks for it as the status of an empty
// path relative to the descriptor, which makes the kernel read that path, the call for the
// descriptor itself is made; the kernel's record is the library's there.
int DescriptorStatus(int fd, struct stat& status) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__)) && defined(SYS_fstat)
  return static_cast<int>(syscall(SYS_fstat, fd, &status));
#else
  return ::fstat(fd, &status);
#endif
}

std::uint32_t FileTypeOf(mode_t mode) {
  if (S_ISCHR(mode)) return kFileTypeChar;
  if (S_ISREG(mode)) return kFileTypeDisk;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return kFileTypePipe;
  return kFileTypeUnknown;
}

int DescriptorOf(Handle handle) {
  return static_cast<int>(handle);
}

std::uint32_t LastError() {
  return SystemErrorFromErrno(errno);
}

// Waits until a descriptor that the caller left non-blocking is ready. False when the wait
// itself fails (with errno set), other than by an interruption, which is waited through.
bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    if (poll(&entry, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// One read or write: an interrupted call is repeated, a descriptor that the caller left
// non-blocking is waited on, and any other failure, of the call or of the wait, is reported by
// its code.
template <class Call>
std::uint32_t Transfer(int fd, short events, std::uint32_t& count, Call call) {
  // Mostly the first call takes the bytes.
  ssize_t n = call();
  if (n >= 0) [[likely]] {
    count = static_cast<std::uint32_t>(n);
    return 0;
  }
  count = 0;
  for (;;) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, events)) return LastError();
    } else if (errno != EINTR) {
      return LastError();
    }
    n = call();
    if (n >= 0) {
      count = static_cast<std::uint32_t>(n);
      return 0;
    }
  }
}

const char* LookUpEnvironment(const char* name, void*) {
  return std::getenv(name);
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '/';
}

PosixPlatform::PosixPlatform() {
  // A reader that has gone makes a write fail with EPIPE, and a write past the file-size limit
  // fails with EFBIG, instead of ending the process: the two signals are held back, both in one
  // call. A held-back signal stays pending and is never delivered, since nothing unblocks it.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

Handle PosixPlatform::GetStdHandle(std::int32_t id) {
  int fd;
  switch (id) {
    case kStdInputId:
      fd = 0;
      break;
    case kStdOutputId:
      fd = 1;
      break;
    case kStdErrorId:
      fd = 2;
      break;
    default:
      return kInvalidHandle;
  }
  // fstat tells an open descriptor as fcntl would, and its answer is kept for the GetFileType
  // that usually follows, so that opening a stream takes one call.
  struct stat status;
  if (DescriptorStatus(fd, status) != 0) {
    noted_type_descriptor_ = -1;
    return kInvalidHandle;
  }
  noted_type_descriptor_ = fd;
  noted_type_ = FileTypeOf(status.st_mode);
  return fd;
}

std::uint32_t PosixPlatform::GetFileType(Handle handle) {
  const int fd = DescriptorOf(handle);
  if (fd == noted_type_descriptor_) {
    // Taken once: a later question asks the system again.
    noted_type_descriptor_ = -1;
    return noted_type_;
  }
  struct stat status;
  if (DescriptorStatus(fd, status) != 0) return kFileTypeUnknown;
  return FileTypeOf(status.st_mode);
}

std::uint32_t PosixPlatform::ReadFile(Handle handle, void* buffer, std::uint32_t size,
                                      std::uint32_t& read_count) {
  const int fd = DescriptorOf(handle);
  return Transfer(fd, POLLIN, read_count, [&] { return ::read(fd, buffer, size); });
}

std::uint32_t PosixPlatform::WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                                       std::uint32_t& written) {
  const int fd = DescriptorOf(handle);
  return Transfer(fd, POLLOUT, written, [&] { return ::write(fd, buffer, size); });
}

void PosixPlatform::CloseHandle(Handle handle) {
  if (DescriptorOf(handle) == noted_type_descriptor_) noted_type_descriptor_ = -1;
  ::close(DescriptorOf(handle));
}

// POSIX has no keyboard-type query, so the mask override is never read here.
std::int32_t PosixPlatform::GetKeyboardType(std::int32_t) {
  return 0;
}
bool PosixPlatform::ReadMaskOverride(std::uint8_t (&)[4]) {
  return false;
}

void PosixPlatform::SetFaultSink(FaultSink sink) {
  g_fault_sink = sink;
  if (sink != nullptr) {
    stack_t alternate{};
    alternate.ss_sp = g_fault_stack;
    alternate.ss_size = sizeof g_fault_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
  }
  // Without a sink the handlers stay: a fault then finds no sink and takes the signal's default
  // action (see OnFault), as it would with the handlers removed. Removing them would cost a call
  // for each signal at every end of the process.
}

// POSIX has no last-chance filter: the trap never declines.
bool PosixPlatform::LastChanceFilterDeclines(const FaultRecord&) {
  return false;
}

void PosixPlatform::ExitProcess(std::int32_t status) {
  _exit(status);
}

// POSIX has no message boxes: a program without a console shows nothing.
void PosixPlatform::ShowMessageBox(const char*, const char*, std::uint32_t) {}

// No machine setting gives a locale override here.
bool PosixPlatform::ReadLocaleOverride(const char*, LocaleCode& code) {
  code[0] = '\0';
  return false;
}

// The language of the message locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG, under
// the abbreviation that Windows gives the same locale.
void PosixPlatform::GetLanguageAbbreviation(LocaleCode& code) {
  AbbreviationForLocale(MessageLocaleValue(LookUpEnvironment, nullptr), code);
}

CandidateNaming PosixPlatform::SatelliteNaming() {
  return CandidateNaming::kAppendWithoutDot;
}

MessageModule PosixPlatform::LoadMessageModule(const char* name) {
  return LoadMessageFile(name, *this);
}

std::size_t PosixPlatform::LoadModuleString(MessageModule module, std::uint16_t number,
                                            char* buffer, std::size_t buffer_size) {
  return LoadedFileMessage(module, number, buffer, buffer_size);
}

void PosixPlatform::FreeMessageModule(MessageModule module) {
  FreeMessageFile(module);
}

std::size_t PosixPlatform::LoadOwnString(std::uint16_t number, char* buffer,
                                         std::size_t buffer_size) {
  return CopyOwnMessage(number, buffer, buffer_size);
}

// One code page: the report passes unchanged.
void PosixPlatform::ConvertToOem(char*) {}

// No double-byte character set: a separator byte in a path is always a separator.
void PosixPlatform::GetLocaleFacts(LocaleFacts& facts) {
  facts = LocaleFacts{};
}

std::uint32_t PosixPlatform::GetFileSize(const char* path, std::size_t& size) {
  struct stat status;
  if (::stat(path, &status) != 0) return LastError();
  size = static_cast<std::size_t>(status.st_size);
  return 0;
}

std::uint32_t PosixPlatform::ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                                           std::size_t& size) {
  size = 0;
  int fd;
  do {
    // Not blocking, so that a FIFO or device of that name cannot hold the program up; only a
    // regular file is read.
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  std::uint32_t result = 0;
  for (;;) {
    if (size == capacity) {
      char probe;
      const ssize_t extra = ::read(fd, &probe, 1);
      if (extra < 0 && errno == EINTR) continue;
      if (extra != 0) result = extra < 0 ? LastError() : kErrorFileTooLarge;
      break;
    }
    const ssize_t n = ::read(fd, buffer + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = LastError();
      break;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return result;
}

// Made at the first call and never destroyed: the process ends without running destructors. The
// programs have one thread, so no guard is kept around the making, and no destructor is
// registered for the end.
Platform& SystemPlatform() {
  alignas(PosixPlatform) static unsigned char storage[sizeof(PosixPlatform)];
  static PosixPlatform* platform = nullptr;
  if (platform == nullptr) platform = new (storage) PosixPlatform;
  return *platform;
}

}  // namespace tenreals::platform
