// The environment and whole-file reads through the POSIX file calls, for the POSIX and the WASI
// layers alike.
#include "support/platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/platform/error_codes.h"

namespace tenreals::platform {

int StandardDescriptor(std::int32_t id) {
  switch (id) {
    case kStdInputId:
      return 0;
    case kStdOutputId:
      return 1;
    case kStdErrorId:
      return 2;
    default:
      return -1;
  }
}

const char* PosixFilesPlatform::GetEnvironment(const char* name) {
  return std::getenv(name);
}

std::uint32_t PosixFilesPlatform::GetFileSize(const char* path, std::size_t& size) {
  struct stat status;
  if (::stat(path, &status) != 0) return SystemErrorFromErrno(errno);
  size = static_cast<std::size_t>(status.st_size);
  return 0;
}

std::uint32_t PosixFilesPlatform::ReadWholeFile(const char* path, char* buffer,
                                                std::size_t capacity, std::size_t& size) {
  size = 0;
  int fd;
  do {
    // Not blocking, so that a FIFO or device of that name cannot hold the program up; only a
    // regular file is read.
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SystemErrorFromErrno(errno);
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
      if (extra != 0) result = extra < 0 ? SystemErrorFromErrno(errno) : kErrorFileTooLarge;
      break;
    }
    const ssize_t n = ::read(fd, buffer + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = SystemErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return result;
}

}  // namespace tenreals::platform
