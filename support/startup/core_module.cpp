// The core module, first in every table: the keyboard test and the mask override, the float
// unit, the three standard streams.
#include "support/base/place.h"
#include "support/platform/platform.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/plain_report.h"
#include "support/startup/program_frame.h"
#include "support/x87/float_unit.h"

namespace tenreals {

namespace {

// Closes standard output at shut-down. `place` becomes the position just after this call, where
// a failed write-out is reported.
TENREALS_PLACE_FUNCTION bool CloseOutputAtShutdown(
    std::uintptr_t& place TENREALS_AND_CALLER_SITE_DEFAULT) {
  place = TENREALS_CALLER_PLACE();
  return CloseStream(ConsoleOutput);
}

// The run-time error number of a failed final write-out: the low 8 bits of its code, as for any
// pending I/O error, except that a code whose low 8 bits are 0 gives 255, so that a failure can
// never end with the status of success.
std::int32_t FinalWriteOutErrorNumber(std::int32_t code) {
  const std::int32_t number = code & 0xFF;
  return number != 0 ? number : 255;
}

}  // namespace

void CoreStartup() {
  platform::Platform& system = platform::CurrentPlatform();
  // Only a Japanese keyboard of subtype 13 or 4 reads the override.
  if (system.GetKeyboardType(0) == 7) {
    const std::int32_t subtype = (system.GetKeyboardType(1) >> 8) & 0xFF;
    if (subtype == 13 || subtype == 4) ApplyMaskOverride();
  }
  ResetFloatUnit();
  MarkStreamClosed(ConsoleInput);
  MarkStreamClosed(ConsoleOutput);
  MarkStreamClosed(ConsoleError);
}

void CoreShutdown() {
  CloseStream(ConsoleInput);
  std::uintptr_t place = 0;
  const bool written = CloseOutputAtShutdown(place);
  CloseStream(ConsoleError);
  // At a normal end the last lines leave here. If they cannot, the run did not do its work: it
  // ends as a plain run-time error with the write's code. A run that already ends with a failure
  // keeps its status.
  if (!written && ExitStatus == 0) {
    ExitStatus = FinalWriteOutErrorNumber(PendingIoError);
    RuntimeErrorPlace = place;
    ShowPlainErrorReport();
    RuntimeErrorPlace = 0;
  }
}

void ProgramModuleShutdown() {}

void ApplyMaskOverride() {
  std::uint8_t value[4] = {static_cast<std::uint8_t>(FloatControlWord & 0xFF),
                           static_cast<std::uint8_t>(FloatControlWord >> 8), 0, 0};
  if (!platform::CurrentPlatform().ReadMaskOverride(value)) return;
  FloatControlWord = static_cast<std::uint16_t>((FloatControlWord & 0xFFC0) | (value[0] & 0x3F));
}

}  // namespace tenreals
