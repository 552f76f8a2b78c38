// Where zeroed storage that start-up does not touch lies: after the other zeroed data, where the
// compiler offers it, so that it does not part the few variables that start-up touches onto pages
// far from each other (each page of zeroed data that is touched costs the run a page fault).
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define TENREALS_COLD_STORAGE __attribute__((section(".lbss")))
#else
#define TENREALS_COLD_STORAGE
#endif
