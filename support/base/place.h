// Places: the code position a report names for a run-time error or a fault.
#pragma once

#include <cstdint>

// The form of a place is the system's: the build defines TENREALS_CALLER_SITE_PLACES with the
// platform layer's sources where places are call sites (support/CMakeLists.txt; platform.h's
// kPlacesAreCallerSites says the same to the layers above).
#if defined(TENREALS_CALLER_SITE_PLACES)
#include <source_location>

// WebAssembly keeps its code out of the program's reach: a function cannot take its return
// address, and no code position exists in the program's memory. There, a place function takes
// its caller's site as a hidden last argument instead: the compiler's record of the call site
// (file, function, line and column), one distinct record for each site, at an address that the
// link fixes. That address is the place: two places have two numbers, and a run of the same
// program names the same site with the same number every time.
//
// The declaration of a place function ends its parameters with TENREALS_CALLER_SITE_DEFAULT (no
// other parameter) or TENREALS_AND_CALLER_SITE_DEFAULT (after others), its definition with
// TENREALS_CALLER_SITE or TENREALS_AND_CALLER_SITE; elsewhere all four are empty.
#define TENREALS_PLACE_FUNCTION [[gnu::noinline]]
#define TENREALS_CALLER_SITE const void* caller_site
#define TENREALS_AND_CALLER_SITE , TENREALS_CALLER_SITE
#define TENREALS_CALLER_SITE_DEFAULT const void* caller_site = __builtin_source_location()
#define TENREALS_AND_CALLER_SITE_DEFAULT , TENREALS_CALLER_SITE_DEFAULT
// The place of the call of the TENREALS_PLACE_FUNCTION that uses it.
#define TENREALS_CALLER_PLACE() (reinterpret_cast<std::uintptr_t>(caller_site))
// The place of a site of its own, in a function that no caller's site reaches (a handler).
#define TENREALS_HERE_PLACE() (reinterpret_cast<std::uintptr_t>(__builtin_source_location()))

#else

// Marks a function whose place is its caller's: it is neither inlined nor split or cloned, so its
// return address is the position just after its call. (Sibling calls are off for the whole
// build, so no call to it becomes a jump.)
#if defined(__clang__)
#define TENREALS_PLACE_FUNCTION [[gnu::noinline]]
#else
#define TENREALS_PLACE_FUNCTION [[gnu::noipa]]
#endif

// The return address says where the call was: nothing is passed.
#define TENREALS_CALLER_SITE
#define TENREALS_AND_CALLER_SITE
#define TENREALS_CALLER_SITE_DEFAULT
#define TENREALS_AND_CALLER_SITE_DEFAULT

// The place just after the call of the TENREALS_PLACE_FUNCTION that uses it.
#define TENREALS_CALLER_PLACE() \
  (reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0))))
// In a handler, the place from which it was called.
#define TENREALS_HERE_PLACE() TENREALS_CALLER_PLACE()

#endif
