// The POSIX implementation of the platform layer: the standard handles, reads and writes, fault
// signals and the end of the process. What only Linux tells (a fault's machine context, the
// loaded modules, the program's own file name) is in linux_system.cpp and linux_modules.cpp; the
// environment and whole-file reads, shared with WASI, in posix_files.cpp.
#include "support/platform/posix_platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "support/platform/cold_storage.h"
#include "support/platform/error_codes.h"

namespace tenreals::platform {

namespace {

// The alternate stack on which the fault handler runs, so that a stack overflow can be reported.
alignas(64) TENREALS_COLD_STORAGE unsigned char g_fault_stack[256 * 1024];
FaultSink g_fault_sink = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

void OnFault(int signal_number, siginfo_t* info, void* context) {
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
      if (signal_number == SIGSEGV && IsPrivilegedInstructionFault(info->si_code, fault.position)) {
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
  const int fd = StandardDescriptor(id);
  if (fd < 0) return kInvalidHandle;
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

void PosixPlatform::ExitProcess(std::int32_t status) {
  _exit(status);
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
