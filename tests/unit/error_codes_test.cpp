/*
 * Checks SystemErrorFromErrno against a table of errno values and Windows error codes, in which
 * several errno values share one code and 0 gives 31.
 */
#include "support/platform/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tenreals::platform {
namespace {

TEST(ErrorCodesTest, ErrnoValuesReadAsTheWindowsCodesOfTheSameMeaning) {
  // EDQUOT is guarded because not every platform defines it.
  const std::pair<int, std::uint32_t> cases[] = {
      {EACCES, 5},   {EPERM, 5},    {ENOENT, 2},  {EMFILE, 4}, {ENFILE, 4},
      {EBADF, 6},    {ENOSPC, 112}, {EPIPE, 232}, {EIO, 31},   {EFBIG, 223},
      {EINVAL, 31},  {EISDIR, 31},  {0, 31},
#ifdef EDQUOT
      {EDQUOT, 112},
#endif
  };
  for (const auto& [errno_value, code] : cases) {
    EXPECT_EQ(SystemErrorFromErrno(errno_value), code) << "errno " << errno_value;
  }
}

}  // namespace
}  // namespace tenreals::platform
