// The processor's faults on Windows. The programs take a fault only where nothing else will: a
// vectored exception handler takes the processor and floating-point fault codes at once where
// they arise in the program's own code (which handles none of them itself), and a stack overflow
// wherever it arises, since the search for another handler might need the stack that is gone.
// A fault in the system's code is left to the system first: its own handlers may take it (the
// loader recovers from a malformed module that way); only when none does, the unhandled-exception
// filter brings it here. Everything else is passed on (the C++ run-time's own exceptions among
// them). The fault is handled on a fiber of its own, as the POSIX layer uses its alternate signal
// stack, so that a stack overflow can be reported too.
#include "support/platform/win32_platform.h"

namespace tenreals::platform {

namespace {

// The stack of the fault fiber: committed when it is made, so that a fault never waits for it.
constexpr SIZE_T kFaultStackCommit = 256 * 1024;
constexpr SIZE_T kFaultStackReserve = 1024 * 1024;
// What the thread keeps free for its handlers when its stack overflows.
constexpr ULONG kStackGuarantee = 64 * 1024;

FaultSink g_fault_sink = nullptr;
PVOID g_handler = nullptr;
// The unhandled-exception filter that was in place before the programs', and whether theirs is.
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
bool g_filter_set = false;
// The program's own image in memory.
std::uintptr_t g_own_start = 0;
std::uintptr_t g_own_end = 0;
LPVOID g_fault_fiber = nullptr;
// The fault being handled, and the system's own description of it.
FaultRecord g_fault;
EXCEPTION_POINTERS* g_fault_pointers = nullptr;
volatile LONG g_handling = 0;

bool IsProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
      return true;
    default:
      return false;
  }
}

// Where the program's own image lies, from its headers in memory.
void NoteOwnImage() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  if (base == nullptr) return;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  g_own_start = reinterpret_cast<std::uintptr_t>(base);
  g_own_end = g_own_start + nt->OptionalHeader.SizeOfImage;
}

bool InOwnCode(const void* address) {
  const auto place = reinterpret_cast<std::uintptr_t>(address);
  return place >= g_own_start && place < g_own_end;
}

// Runs the sink for the fault that the handler recorded. The sink ends the process.
void CALLBACK RunFaultSink(void*) {
  if (g_fault_sink != nullptr) g_fault_sink(g_fault);
  ::ExitProcess(g_fault.code);
}

// Takes a processor fault over: records it and runs the sink on the fault fiber. False for
// anything else, and for a fault while a fault is handled, which is left to the system.
bool TakeFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (g_fault_sink == nullptr || g_fault_fiber == nullptr ||
      !IsProcessorFault(record->ExceptionCode)) {
    return false;
  }
  if (InterlockedExchange(&g_handling, 1) != 0) return false;
  g_fault = FaultRecord{};
  g_fault.code = record->ExceptionCode;
  g_fault.position = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
  const DWORD count = record->NumberParameters < 2 ? record->NumberParameters : 2;
  g_fault.parameter_count = count;
  for (DWORD i = 0; i < count; ++i) g_fault.parameters[i] = record->ExceptionInformation[i];
  g_fault_pointers = pointers;
  SwitchToFiber(g_fault_fiber);
  return true;  // not reached: the sink ends the process
}

// First chance: only the program's own faults, and a stack overflow.
LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const bool own =
      record->ExceptionCode == EXCEPTION_STACK_OVERFLOW || InOwnCode(record->ExceptionAddress);
  if (own && TakeFault(pointers)) return EXCEPTION_CONTINUE_EXECUTION;  // not reached
  return EXCEPTION_CONTINUE_SEARCH;
}

// Last chance: a fault that no handler of the system's took. The filter that was there before
// answers for everything else, and for the system's last-chance filter when the trap asks it
// (which calls this filter again while the fault is handled).
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  if (g_handling == 0 && TakeFault(pointers)) return EXCEPTION_CONTINUE_EXECUTION;  // not reached
  return g_previous_filter != nullptr ? g_previous_filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void Win32Platform::SetFaultSink(FaultSink sink) {
  g_fault_sink = sink;
  if (sink == nullptr) {
    if (g_handler != nullptr) RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
    if (g_filter_set) SetUnhandledExceptionFilter(g_previous_filter);
    g_filter_set = false;
    g_previous_filter = nullptr;
    return;
  }
  if (g_own_end == 0) NoteOwnImage();
  if (g_fault_fiber == nullptr) {
    // Only a fiber can switch to another one.
    if (ConvertThreadToFiber(nullptr) == nullptr && GetLastError() != ERROR_ALREADY_FIBER) return;
    g_fault_fiber = CreateFiberEx(kFaultStackCommit, kFaultStackReserve, 0, RunFaultSink, nullptr);
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
  }
  if (g_handler == nullptr) g_handler = AddVectoredExceptionHandler(1, OnException);
  if (!g_filter_set) {
    g_previous_filter = SetUnhandledExceptionFilter(OnUnhandledException);
    g_filter_set = true;
  }
}

bool Win32Platform::LastChanceFilterDeclines(const FaultRecord& fault) {
  // A fault of the processor is given to the filter as the system described it; a fault that the
  // float unit or the run-time delivers, with a record made for it here.
  EXCEPTION_POINTERS* pointers = nullptr;
  EXCEPTION_POINTERS made;
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  if (g_fault_pointers != nullptr && fault.code == g_fault.code &&
      fault.position == g_fault.position) {
    pointers = g_fault_pointers;
  } else {
    RtlCaptureContext(&context);
    record.ExceptionCode = fault.code;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<PVOID>(fault.position);
    record.NumberParameters = fault.parameter_count;
    for (std::uint32_t i = 0; i < fault.parameter_count && i < 2; ++i) {
      record.ExceptionInformation[i] = fault.parameters[i];
    }
    made.ExceptionRecord = &record;
    made.ContextRecord = &context;
    pointers = &made;
  }
  // 0 (go on searching): the system takes the failure over.
  return UnhandledExceptionFilter(pointers) == EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace tenreals::platform
