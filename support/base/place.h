// Places: the code position a report names for a run-time error or a fault.
#pragma once

#include <cstdint>

// Marks a function whose place is its caller's: it is neither inlined nor split or cloned, so its
// return address is the position just after its call. (Sibling calls are off for the whole
// build, so no call to it becomes a jump.)
#if defined(__clang__)
#define TENREALS_PLACE_FUNCTION [[gnu::noinline]]
#else
#define TENREALS_PLACE_FUNCTION [[gnu::noipa]]
#endif

// The place just after the call of the TENREALS_PLACE_FUNCTION that uses it.
#define TENREALS_CALLER_PLACE() \
  (reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0))))
