// The utilities module: failure objects for run-time errors and platform faults, and the
// failure report on standard error.
//
// Its start-up fetches the texts of the failure tables, makes the two ready-made failures and
// fills the frame's three failure hooks together; from then on every run failure becomes a
// failure object and an uncaught one is reported with
//
//   Exception <class> in module <module> at <offset>.<CR LF><message><end mark><CR LF><CR LF>
//
// and ends the process with status 1. Its shut-down releases the ready-made failures and empties
// the hooks together, so that a later failure gets only the frame's plain run-time error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/failures/failure_classes.h"
#include "support/platform/platform.h"
#include "support/runtime/error_numbers.h"
#include "support/runtime/run_time.h"

namespace tenreals {

inline constexpr std::size_t kFailureReportSize = 1024;

// Message numbers of the failure texts.
inline constexpr std::uint16_t kMessageOutOfMemory = 65520;
inline constexpr std::uint16_t kMessageInvalidPointer = 65504;
inline constexpr std::uint16_t kMessageIoErrorCode = 65521;     // "I/O error %d"
inline constexpr std::uint16_t kMessageReportFormat = 65511;    // the report line format
inline constexpr std::uint16_t kMessageAccessInModule = 65497;  // access violation, in module
inline constexpr std::uint16_t kMessageAccessNoModule = 65506;  // access violation, no module
inline constexpr std::uint16_t kMessageAccessRead = 65516;      // "Read"
inline constexpr std::uint16_t kMessageAccessWrite = 65517;     // "Write"

// The run-time error kinds that have a failure of their own.
inline constexpr std::uint8_t kKindIoError = 0;
inline constexpr std::uint8_t kKindOutOfMemory = 1;
inline constexpr std::uint8_t kKindInvalidPointer = 2;
inline constexpr std::uint8_t kKindAccessViolation = 11;
// (kKindExternalException, 22, comes with the run-time's FaultKind.)
inline constexpr std::uint8_t kLastTableKind = 24;

// --- the module's steps ---
void UtilitiesStartup();
void UtilitiesShutdown();

// The two ready-made failures (nullptr outside start-up and shut-down).
EOutOfMemory* ReadyOutOfMemory();
EInvalidPointer* ReadyInvalidPointer();

// What the report needs of the user's locale (read at the utilities start-up).
using platform::LocaleFacts;
const LocaleFacts& CurrentLocaleFacts();

// --- making failures ---
// The failure for a run-time error kind: a ready-made one for kinds 1 and 2, a new one of the
// kinds table for 3 to 24, an I/O failure for 0 and above 24. The kind-to-failure hook, filled
// only between start-up and shut-down (outside them kinds 1 and 2 give nullptr, which leaves a
// raised run-time error to the plain report).
TObject* MakeRuntimeFailure(std::uint8_t kind);
// A new EInOutError for PendingIoError, which it clears.
TObject* MakeIoFailure();
// The run-time error kind of a platform fault code (the run-time's FaultKind).
std::uint8_t MapSystemFault(std::uint32_t fault_code);
// A new failure for a platform fault record. The fault-to-failure hook.
TObject* MakeFaultFailure(const platform::FaultRecord& fault);

// --- the report ---
// The part of a module path after its last directory separator ("/" here; "\" on Windows),
// skipping separator bytes that belong to double-byte characters of `locale`.
std::string_view ModuleNameOf(std::string_view path, const LocaleFacts& locale);
// The report text for a failure at a place into `buffer` (kFailureReportSize bytes), NUL-ended.
// Returns its length, at most kFailureReportSize - 1.
std::size_t FormatFailureReport(const TObject* failure, std::uintptr_t place, char* buffer);
// Writes out standard output, checks it, and writes the report and CR LF to standard error.
void ShowFailureReport(const TObject* failure, std::uintptr_t place);
// Shows the report and ends the run with status 1. The uncaught-failure hook.
[[noreturn]] void HandleUncaughtFailure(TObject* failure, std::uintptr_t place);

}  // namespace tenreals
