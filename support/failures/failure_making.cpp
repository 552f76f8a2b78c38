// The failure objects for run-time error kinds, pending I/O errors and platform faults.
#include <iterator>

#include "support/failures/failure_tables.h"
#include "support/failures/failures.h"
#include "support/messages/messages.h"
#include "support/runtime/console_stream.h"
#include "support/text/message_format.h"

namespace tenreals {

namespace {

using failure_tables::kFirstRowKind;

// A new object of a kinds-table row's class with the row's message as it stands.
Exception* MakeRowFailure(std::uint8_t kind) {
  const std::size_t index = kind - kFirstRowKind;
  return failure_tables::kKindRows[index].make(failure_tables::KindRowText(index));
}

// A new failure of class T whose message is `format` filled with the arguments; `rest` are the
// class's further constructor arguments.
template <class T, class... Rest>
T* NewFormattedFailure(std::string_view format, const MessageArg* args, std::size_t arg_count,
                       Rest... rest) {
  char message[kFailureMessageSize];
  const std::size_t length = FormatMessageText(format, args, arg_count, message, sizeof message);
  return NewFailure<T>(std::string_view(message, length), rest...);
}

Exception* MakeAccessViolation(const platform::FaultRecord& fault) {
  const bool write = fault.parameters[0] != 0;
  char access[256];
  const std::string_view access_word =
      FetchMessageText(write ? kMessageAccessWrite : kMessageAccessRead, access);

  platform::ModuleInfo module;
  const bool in_module =
      platform::CurrentPlatform().QueryModule(fault.position, module) && module.path[0] != '\0';

  char format[kMessageBufferSize];
  const std::string_view format_text =
      FetchMessageText(in_module ? kMessageAccessInModule : kMessageAccessNoModule, format);

  // The position, the module's name (only in the format for a position inside a module), the
  // access word and the address accessed.
  MessageArg args[4] = {};
  std::size_t arg_count = 0;
  args[arg_count++] = MessageArg::Address(fault.position);
  if (in_module) {
    args[arg_count++] = MessageArg::Text(ModuleNameOf(module.path, CurrentLocaleFacts()));
  }
  args[arg_count++] = MessageArg::Text(access_word);
  args[arg_count++] = MessageArg::Address(fault.parameters[1]);
  return NewFormattedFailure<EAccessViolation>(format_text, args, arg_count);
}

Exception* MakeExternalException(std::uint32_t code) {
  const MessageArg args[] = {MessageArg::Number(code)};
  return NewFormattedFailure<EExternalException>(
      failure_tables::KindRowText(kKindExternalException - kFirstRowKind), args, std::size(args));
}

}  // namespace

TObject* MakeRuntimeFailure(std::uint8_t kind) {
  if (kind == kKindOutOfMemory) return ReadyOutOfMemory();
  if (kind == kKindInvalidPointer) return ReadyInvalidPointer();
  if (kind >= kFirstRowKind && kind <= kLastTableKind) return MakeRowFailure(kind);
  return MakeIoFailure();
}

TObject* MakeIoFailure() {
  const std::int32_t code = PendingIoError;
  PendingIoError = 0;
  for (std::size_t i = 0; i < failure_tables::kIoRowCount; ++i) {
    if (failure_tables::kIoRows[i].code == code) {
      return NewFailure<EInOutError>(failure_tables::IoRowText(i), code);
    }
  }
  char format[kMessageBufferSize];
  const MessageArg args[] = {MessageArg::Number(code)};
  return NewFormattedFailure<EInOutError>(FetchMessageText(kMessageIoErrorCode, format), args,
                                          std::size(args), code);
}

std::uint8_t MapSystemFault(std::uint32_t fault_code) {
  return FaultKind(fault_code);
}

TObject* MakeFaultFailure(const platform::FaultRecord& fault) {
  const std::uint8_t kind = MapSystemFault(fault.code);
  Exception* failure;
  if (kind == kKindAccessViolation) {
    failure = MakeAccessViolation(fault);
  } else if (kind == kKindExternalException) {
    failure = MakeExternalException(fault.code);
  } else {
    failure = MakeRowFailure(kind);
  }
  if (auto* external = dynamic_cast<EExternal*>(failure)) external->KeepFaultRecord(fault);
  return failure;
}

}  // namespace tenreals
