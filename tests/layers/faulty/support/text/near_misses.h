// Names that only look like a system's: a project's own macros, a processor, standard headers.
#pragma once
#include <cstdint>
#include <csignal>
#include "support/x87/second.h"
#if defined(TENREALS_WIN32_NAMES) || defined(MY__linux__X) || defined(__x86_64__)
#endif
#if __has_include(<version>)
#endif
