// The plain run-time error report, and places as the reports show them.
#pragma once

#include <cstdint>

#include "support/platform/platform.h"

namespace tenreals {

// Writes "Runtime error NNN at PPPPPPPP" and CR LF to standard output (a message box for a
// program that is not a console program): ExitStatus's low byte at RuntimeErrorPlace.
void ShowPlainErrorReport();

// The eight hexadecimal digits a report shows for a place: its offset from the start of the
// module that holds it (the low 32 bits of the place where no module holds it).
std::uint32_t PlaceOffset(std::uintptr_t place);
// The same for a place whose module query is already made: `holder` is the module that holds the
// place, nullptr when none does.
std::uint32_t PlaceOffsetIn(std::uintptr_t place, const platform::ModuleInfo* holder);

}  // namespace tenreals
