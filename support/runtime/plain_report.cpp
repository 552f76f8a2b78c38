/*
 * Builds the fixed-width run-time error line in a local buffer and sends it to a message box or
 * straight to the standard output handle, with the error place reduced to a module offset.
 */
#include "support/runtime/plain_report.h"

#include "support/base/digits.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/run_time_state.h"

namespace tenreals {

std::uint32_t PlaceOffset(std::uintptr_t place) {
  if (place == 0) return 0;
  platform::ModuleInfo module;
  const bool held = platform::CurrentPlatform().QueryModule(place, module);
  return PlaceOffsetIn(place, held ? &module : nullptr);
}

// With base 0x400000, place 0x401234 gives 0x1234; zero stays zero even with a holder.
std::uint32_t PlaceOffsetIn(std::uintptr_t place, const platform::ModuleInfo* holder) {
  if (place == 0) return 0;
  return static_cast<std::uint32_t>(holder != nullptr ? place - holder->base : place);
}

void ShowPlainErrorReport() {
  // "Runtime error NNN at PPPPPPPP": the number right-aligned in three columns.
  char text[30] = {'R', 'u', 'n', 't', 'i', 'm', 'e', ' ', 'e', 'r', 'r', 'o', 'r', ' ', ' ',
                   ' ', ' ', ' ', 'a', 't', ' ', '0', '0', '0', '0', '0', '0', '0', '0', '\0'};
  // The mask keeps the number within its three columns, which end before index 17: 7 lands at
  // index 16, 216 starts at 14.
  const auto number = static_cast<std::uint32_t>(ExitStatus) & 0xFF;
  const std::uint32_t digits = DecimalDigitCount(number);
  WriteDecimalField(text + 17 - digits, number, digits);
  WriteHex(text + 21, PlaceOffset(RuntimeErrorPlace), 8);
  platform::Platform& system = platform::CurrentPlatform();
  if (!ConsoleProgram) {
    system.ShowMessageBox(text, "Error", platform::kMessageBoxOk);
    return;
  }
  // The report bypasses the stream's buffer, so text still waiting there must go out first to keep
  // its order.
  FlushStreamQuietly(ConsoleOutput);
  const platform::Handle output = system.GetStdHandle(platform::kStdOutputId);
  platform::WriteAll(system, output, text, sizeof text - 1);
  platform::WriteAll(system, output, "\r\n", 2);
}

}  // namespace tenreals
