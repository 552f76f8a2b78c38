// The failure objects for run-time error kinds, pending I/O errors and platform faults.
#include "support/console/console_stream.h"
#include "support/failures/failure_tables.h"
#include "support/failures/failures.h"
#include "support/failures/message_format.h"
#include "support/messages/messages.h"

namespace tenreals {

namespace {

using failure_tables::kFirstRowKind;

// A new object of a kinds-table row's class with the row's message as it stands.
Exception* MakeRowFailure(std::uint8_t kind) {
  const std::size_t index = kind - kFirstRowKind;
  return failure_tables::kKindRows[index].make(failure_tables::KindRowText(index));
}

Exception* MakeAccessViolation(const platform::FaultRecord& fault) {
  const bool write = fault.parameters[0] != 0;
  char access[256];
  const std::size_t access_length =
      FetchMessage(write ? kMessageAccessWrite : kMessageAccessRead, access, sizeof access);
  const std::string_view access_word(access, access_length);

  platform::ModuleInfo module;
  const bool in_module =
      platform::CurrentPlatform().QueryModule(fault.position, module) && module.path[0] != '\0';

  char format[kMessageBufferSize];
  const std::size_t format_length =
      FetchMessage(in_module ? kMessageAccessInModule : kMessageAccessNoModule, format);
  const std::string_view format_text(format, format_length);

  char message[kFailureMessageSize];
  std::size_t length;
  if (in_module) {
    const MessageArg args[] = {
        MessageArg::Address(fault.position),
        MessageArg::Text(ModuleNameOf(module.path, CurrentLocaleFacts())),
        MessageArg::Text(access_word),
        MessageArg::Address(fault.parameters[1]),
    };
    length = FormatMessageText(format_text, args, message, sizeof message);
  } else {
    const MessageArg args[] = {
        MessageArg::Address(fault.position),
        MessageArg::Text(access_word),
        MessageArg::Address(fault.parameters[1]),
    };
    length = FormatMessageText(format_text, args, message, sizeof message);
  }
  return NewFailure<EAccessViolation>(std::string_view(message, length));
}

Exception* MakeExternalException(std::uint32_t code) {
  const std::string_view format =
      failure_tables::KindRowText(kKindExternalException - kFirstRowKind);
  char message[kFailureMessageSize];
  const MessageArg args[] = {MessageArg::Number(code)};
  const std::size_t length = FormatMessageText(format, args, message, sizeof message);
  return NewFailure<EExternalException>(std::string_view(message, length));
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
  char scratch[kMessageBufferSize];
  const std::size_t format_length = FetchMessage(kMessageIoErrorCode, scratch);
  char message[kFailureMessageSize];
  const MessageArg args[] = {MessageArg::Number(code)};
  const std::size_t length =
      FormatMessageText(std::string_view(scratch, format_length), args, message, sizeof message);
  return NewFailure<EInOutError>(std::string_view(message, length), code);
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
