/*
 * Looks an errno value up in a short constant table and gives a general failure code when it is
 * not there.
 */
#include "support/platform/error_codes.h"

#include <cerrno>

#include "support/platform/platform.h"

namespace tenreals::platform {

namespace {

struct ErrnoMapping {
  int errno_value;
  std::uint32_t code;
};

// Several errno values share a code, as EACCES and EPERM do, so a code cannot be turned back into
// its errno value.
constexpr ErrnoMapping kErrnoMappings[] = {
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {ENOENT, kErrorFileNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EBADF, kErrorInvalidHandle},
    {ENOSPC, kErrorDiskFull},
#ifdef EDQUOT
    {EDQUOT, kErrorDiskFull},
#endif
    {EPIPE, kErrorNoData},
    {EIO, kErrorGenFailure},
    {EFBIG, kErrorFileTooLarge},
};

}  // namespace

// Zero is not in the table and also gives kErrorGenFailure, so success must be told apart before
// the call.
std::uint32_t SystemErrorFromErrno(int errno_value) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.errno_value == errno_value) return mapping.code;
  }
  return kErrorGenFailure;
}

}  // namespace tenreals::platform
