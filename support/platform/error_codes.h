// The one table that turns an errno value into the Windows-numbered system error code of the same
// meaning, so that a failure reads the same on every platform.
#pragma once

#include <cstdint>

namespace tenreals::platform {

std::uint32_t SystemErrorFromErrno(int errno_value);

}  // namespace tenreals::platform
