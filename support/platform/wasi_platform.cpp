// The WebAssembly (WASI) implementation of the platform layer, and the program's entry.
//
// The program runs in a WASI host (node's WASI, or the page's worker): the standard handles are
// descriptors 0 to 2, whose kind fd_fdstat_get gives (a regular file, a character device for a
// terminal, a socket stream for a pipe); the program's own name is its first argument; the
// folder beside it is a preopened directory, through which the satellite message files are
// read; the locale comes from the environment; the end is proc_exit. A processor fault (an
// integer division by zero, an access out of bounds) ends the instance in the host, where
// nothing inside can catch it: no fault reaches a sink here.
#include <wasi/api.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "support/platform/error_codes.h"
#include "support/platform/platform.h"
#include "support/platform/posix_files.h"

namespace tenreals::platform {

namespace {

std::uint32_t CodeOf(__wasi_errno_t error) {
  // wasi-libc numbers errno as WASI numbers its errors.
  return SystemErrorFromErrno(static_cast<int>(error));
}

__wasi_fd_t DescriptorOf(Handle handle) {
  return static_cast<__wasi_fd_t>(handle);
}

std::uint32_t FileTypeOf(__wasi_filetype_t type) {
  switch (type) {
    case __WASI_FILETYPE_REGULAR_FILE:
      return kFileTypeDisk;
    case __WASI_FILETYPE_CHARACTER_DEVICE:
      return kFileTypeChar;
    case __WASI_FILETYPE_SOCKET_STREAM:
      return kFileTypePipe;
    default:
      return kFileTypeUnknown;
  }
}

// Waits until a descriptor that the host keeps non-blocking is ready for reading or writing; the
// error of a wait that fails.
__wasi_errno_t WaitFor(__wasi_fd_t fd, __wasi_eventtype_t type) {
  __wasi_subscription_t subscription{};
  subscription.userdata = 1;
  subscription.u.tag = type;
  if (type == __WASI_EVENTTYPE_FD_READ) {
    subscription.u.u.fd_read.file_descriptor = fd;
  } else {
    subscription.u.u.fd_write.file_descriptor = fd;
  }
  __wasi_event_t event;
  __wasi_size_t events = 0;
  const __wasi_errno_t error = __wasi_poll_oneoff(&subscription, &event, 1, &events);
  if (error != __WASI_ERRNO_SUCCESS) return error;
  // The event's own error: a descriptor that cannot be waited on.
  return events == 1 ? event.error : __WASI_ERRNO_SUCCESS;
}

// One read or write: an interrupted call is repeated, a descriptor that is not ready is waited
// on, and any other failure is reported by its code.
template <class Call>
std::uint32_t Transfer(__wasi_fd_t fd, __wasi_eventtype_t wait_type, std::uint32_t& count,
                       Call call) {
  count = 0;
  for (;;) {
    __wasi_size_t n = 0;
    const __wasi_errno_t error = call(n);
    if (error == __WASI_ERRNO_SUCCESS) {
      count = static_cast<std::uint32_t>(n);
      return 0;
    }
    if (error == __WASI_ERRNO_INTR) continue;
    if (error == __WASI_ERRNO_AGAIN) {
      // A wait that cannot be made would only repeat the call that is not ready: its error ends
      // the transfer instead.
      const __wasi_errno_t wait_error = WaitFor(fd, wait_type);
      if (wait_error != __WASI_ERRNO_SUCCESS) return CodeOf(wait_error);
      continue;
    }
    return CodeOf(error);
  }
}

// The program's own file name, its first argument, read once at start-up. WASI hands the
// arguments over only all at once: a list that does not fit the space kept for it (the programs
// take no arguments, so this is rare) is read into memory taken for the moment, so that no length
// of the list loses the name. Only a list that memory cannot hold does.
constexpr std::size_t kArgumentSpace = 4096;
constexpr std::size_t kArgumentSlots = 64;
char g_argument_bytes[kArgumentSpace];
char* g_arguments[kArgumentSlots];
// The name from a longer list: one character more than a module's name holds, so that a name too
// long for it is still seen to be cut.
char g_own_file_name[sizeof(ModuleInfo::path) + 1];

const char* OwnFileName() {
  __wasi_size_t count = 0;
  __wasi_size_t size = 0;
  if (__wasi_args_sizes_get(&count, &size) != __WASI_ERRNO_SUCCESS || count == 0) return nullptr;
  if (count <= kArgumentSlots && size <= kArgumentSpace) {
    if (__wasi_args_get(reinterpret_cast<std::uint8_t**>(g_arguments),
                        reinterpret_cast<std::uint8_t*>(g_argument_bytes)) !=
        __WASI_ERRNO_SUCCESS) {
      return nullptr;
    }
    return g_arguments[0];
  }
  char** pointers = static_cast<char**>(std::calloc(count, sizeof(char*)));
  char* bytes = static_cast<char*>(std::malloc(size));
  const char* name = nullptr;
  if (pointers != nullptr && bytes != nullptr &&
      __wasi_args_get(reinterpret_cast<std::uint8_t**>(pointers),
                      reinterpret_cast<std::uint8_t*>(bytes)) == __WASI_ERRNO_SUCCESS) {
    std::strncpy(g_own_file_name, pointers[0], sizeof g_own_file_name - 1);
    name = g_own_file_name;
  }
  std::free(bytes);
  std::free(pointers);
  return name;
}

// The environment and the whole-file reads of the message files are POSIX's, through wasi-libc's
// getenv, stat, open and read (posix_files.cpp).
class WasiPlatform final : public PosixFilesPlatform {
 public:
  Handle GetStdHandle(std::int32_t id) override {
    const int standard = StandardDescriptor(id);
    if (standard < 0) return kInvalidHandle;
    const auto fd = static_cast<__wasi_fd_t>(standard);
    // The kind is kept for the GetFileType that usually follows, so that opening a stream takes
    // one call.
    __wasi_fdstat_t status;
    if (__wasi_fd_fdstat_get(fd, &status) != __WASI_ERRNO_SUCCESS) {
      noted_type_descriptor_ = -1;
      return kInvalidHandle;
    }
    noted_type_descriptor_ = static_cast<Handle>(fd);
    noted_type_ = FileTypeOf(status.fs_filetype);
    return static_cast<Handle>(fd);
  }

  std::uint32_t GetFileType(Handle handle) override {
    if (handle == noted_type_descriptor_) {
      noted_type_descriptor_ = -1;
      return noted_type_;
    }
    __wasi_fdstat_t status;
    if (__wasi_fd_fdstat_get(DescriptorOf(handle), &status) != __WASI_ERRNO_SUCCESS)
      return kFileTypeUnknown;
    return FileTypeOf(status.fs_filetype);
  }

  std::uint32_t ReadFile(Handle handle, void* buffer, std::uint32_t size,
                         std::uint32_t& read_count) override {
    const __wasi_fd_t fd = DescriptorOf(handle);
    return Transfer(fd, __WASI_EVENTTYPE_FD_READ, read_count, [&](__wasi_size_t& n) {
      const __wasi_iovec_t part{static_cast<std::uint8_t*>(buffer), size};
      return __wasi_fd_read(fd, &part, 1, &n);
    });
  }

  std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                          std::uint32_t& written) override {
    const __wasi_fd_t fd = DescriptorOf(handle);
    return Transfer(fd, __WASI_EVENTTYPE_FD_WRITE, written, [&](__wasi_size_t& n) {
      const __wasi_ciovec_t part{static_cast<const std::uint8_t*>(buffer), size};
      return __wasi_fd_write(fd, &part, 1, &n);
    });
  }

  void CloseHandle(Handle handle) override {
    if (handle == noted_type_descriptor_) noted_type_descriptor_ = -1;
    static_cast<void>(__wasi_fd_close(DescriptorOf(handle)));
  }

  // A processor fault ends the instance before any code of the program could run (see
  // kFaultsCanBeCaught): there is nothing to route.
  void SetFaultSink(FaultSink) override {}

  [[noreturn]] void ExitProcess(std::int32_t status) override {
    __wasi_proc_exit(static_cast<__wasi_exitcode_t>(status));
  }

  // The code is out of the program's reach: no module holds a place, and the program's own
  // module is its file name alone.
  bool QueryModule(std::uintptr_t, ModuleInfo&) override { return false; }

  bool QueryOwnModule(ModuleInfo& module) override {
    const char* name = OwnFileName();
    if (name == nullptr) return false;
    module.base = 0;
    constexpr std::size_t kLimit = sizeof module.path - 1;
    module.path_cut = std::strlen(name) > kLimit;
    std::strncpy(module.path, name, kLimit);
    module.path[kLimit] = '\0';
    return true;
  }

 private:
  Handle noted_type_descriptor_ = -1;
  std::uint32_t noted_type_ = kFileTypeUnknown;
};

}  // namespace

bool IsPathSeparator(char c) {
  return c == '/';
}

// Made at the first call and never destroyed, as on the other systems.
Platform& SystemPlatform() {
  alignas(WasiPlatform) static unsigned char storage[sizeof(WasiPlatform)];
  static WasiPlatform* platform = nullptr;
  if (platform == nullptr) platform = new (storage) WasiPlatform;
  return *platform;
}

}  // namespace tenreals::platform

// The program's entry, in place of the C library's: the same steps (the constructors, main, the
// end with main's status), with one more. A C++ exception that nothing catches would leave the
// instance as an exception of the host, past every handler of the program; here it is caught
// last and handed to the terminate handler, as an uncaught exception is on the other systems.
extern "C" {
void __wasm_call_ctors();
int __main_void();

// The name the host starts a command by; the linker exports the entry under it.
void _start() {
  __wasm_call_ctors();
  int status = 0;
  try {
    status = __main_void();
  } catch (...) {
    std::terminate();
  }
  std::exit(status);
}
}
