// Every other kind of system header and system test, one of each system.
#pragma once
#include <wasi/api.h>
#include <Windows.h>
#include <sys/mman.h>
#include <linux/futex.h>
#include <dlfcn.h>
#include "winbase.h"
#if defined(__wasm__)
#endif
#ifdef __wasi__
#elif defined(__linux__)
#elif defined(_MSC_VER)
#endif
#if defined(TENREALS_SMALL) || \
    defined(__MINGW64__)
#endif
#if __has_include(<unistd.h>)
#endif
