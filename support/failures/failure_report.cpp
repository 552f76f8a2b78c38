// The failure report: its text, and showing it on standard error.
#include "support/failures/failures.h"
#include "support/messages/messages.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/plain_report.h"
#include "support/runtime/run_time.h"
#include "support/text/message_format.h"

namespace tenreals {

namespace {

// The longest path and module name a report shows.
constexpr std::size_t kModuleNameLimit = 260;
// The report format and the class name each fit in 256 bytes.
constexpr std::size_t kReportFormatSize = 256;
constexpr std::size_t kClassNameLimit = 255;
// The title of the report's message box: at most 63 characters.
constexpr std::size_t kMessageTitleSize = 64;
constexpr std::uint16_t kMessageApplicationError = 65512;

}  // namespace

std::string_view ModuleNameOf(std::string_view path, const LocaleFacts& locale) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (locale.IsLeadByte(byte) && i + 1 < path.size()) {
      ++i;  // the next byte is the second half of a double-byte character
      continue;
    }
    if (platform::IsPathSeparator(path[i])) start = i + 1;
  }
  // The name's view is made directly rather than with substr, whose range check and its throw
  // would link the C++ library's string exceptions into every program.
  std::string_view name(path.data() + start, path.size() - start);
  if (name.size() > kModuleNameLimit) name = std::string_view(name.data(), kModuleNameLimit);
  return name;
}

std::size_t FormatFailureReport(const TObject* failure, std::uintptr_t place, char* buffer) {
  platform::ModuleInfo holder;
  const bool held = platform::CurrentPlatform().QueryModule(place, holder);
  // A place that no module with a path holds is named after the program.
  platform::ModuleInfo own;
  const char* path = holder.path;
  if (!held || holder.path[0] == '\0') path = ProgramOwnModule(own) ? own.path : "";
  const std::string_view module_name = ModuleNameOf(path, CurrentLocaleFacts());

  std::string_view class_name = failure->ClassName();
  if (class_name.size() > kClassNameLimit) {
    class_name = std::string_view(class_name.data(), kClassNameLimit);
  }

  std::string_view message;
  std::string_view end_mark;
  if (const auto* exception = dynamic_cast<const Exception*>(failure)) {
    message = exception->Message();
    if (!message.empty() && message.back() != '.') end_mark = ".";
  }

  char format[kReportFormatSize];
  const std::string_view format_text = FetchMessageText(kMessageReportFormat, format);
  const MessageArg args[] = {
      MessageArg::Text(class_name),
      MessageArg::Text(module_name),
      MessageArg::Number(PlaceOffsetIn(place, held ? &holder : nullptr)),
      MessageArg::Text(message),
      MessageArg::Text(end_mark),
  };
  return FormatMessageText(format_text, args, buffer, kFailureReportSize);
}

void ShowFailureReport(const TObject* failure, std::uintptr_t place) {
  char report[kFailureReportSize];
  const std::size_t length = FormatFailureReport(failure, place, report);
  platform::Platform& system = platform::CurrentPlatform();
  if (!ConsoleProgram) {
    // A program without a console shows the report in a box, and nothing on standard error.
    char title[kMessageTitleSize];
    FetchMessage(kMessageApplicationError, title, sizeof title);
    system.ShowMessageBox(report, title,
                          platform::kMessageBoxIconError | platform::kMessageBoxTaskModal);
    return;
  }
  // What standard output still holds goes out before the report; a failed write-out becomes a
  // failure of its own here, and this report is never shown.
  if (ConsoleOutput.mode == StreamMode::kOutput) FlushStream(ConsoleOutput);
  CheckIo();
  // The fixed texts are ASCII and pass unchanged; only a module name can change.
  system.ConvertToOem(report);
  const platform::Handle error = system.GetStdHandle(platform::kStdErrorId);
  platform::WriteAll(system, error, report, static_cast<std::uint32_t>(length));
  platform::WriteAll(system, error, "\r\n", 2);
}

void HandleUncaughtFailure(TObject* failure, std::uintptr_t place) {
  ShowFailureReport(failure, place);
  ReleaseFailure(failure);
  ExitWithStatus(1);
}

}  // namespace tenreals
