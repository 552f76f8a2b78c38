#include "support/startup/program_frame.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "support/base/digits.h"
#include "support/messages/messages.h"
#include "support/runtime/console_stream.h"
#include "support/x87/float_unit.h"

namespace tenreals {

bool ConsoleProgram = false;
std::int32_t ExitStatus = 0;
std::uintptr_t RuntimeErrorPlace = 0;
int StartedCount = 0;
FailureHooks FailureHookSlots;

namespace {

const ModuleTable* g_module_table = nullptr;
// The program's own module, recorded at start-up.
platform::ModuleInfo g_own_module;
bool g_own_module_recorded = false;
bool g_own_module_known = false;
std::terminate_handler g_previous_terminate = nullptr;
bool g_trap_installed = false;

// Run-time error numbers of the kinds 1 to 24, while the hooks are empty.
constexpr std::int32_t kKindNumbers[25] = {
    0,                             // kind 0: the pending I/O code, see RuntimeErrorNumber
    203,                           // memory exhausted
    204,                           // invalid release of memory
    200,                           // integer division by zero
    201,                           // range check
    215,                           // integer overflow
    207,                           // invalid floating-point operation
    200,                           // floating-point division by zero
    205,                           // floating-point overflow
    206,                           // floating-point underflow
    219,                           // invalid class typecast
    216,                           // access violation
    218,                           // privileged instruction
    217,                           // console interrupt
    202,                           // stack overflow
    220, 221, 222, 223, 224, 225,  // variant errors
    227,                           // assertion failed
    0,                             // external exception
    228,                           // interface not supported
    229,                           // exception in safecall method
};

// The run-time error kinds of the platform faults that have one of their own.
struct FaultKindRow {
  std::uint32_t code;
  std::uint8_t kind;
};

constexpr FaultKindRow kFaultKinds[] = {
    {platform::kStatusIntegerDivideByZero, 3},   {platform::kStatusArrayBoundsExceeded, 4},
    {platform::kStatusIntegerOverflow, 5},       {platform::kStatusFloatInexactResult, 6},
    {platform::kStatusFloatInvalidOperation, 6}, {platform::kStatusFloatStackCheck, 6},
    {platform::kStatusFloatDivideByZero, 7},     {platform::kStatusFloatOverflow, 8},
    {platform::kStatusFloatUnderflow, 9},        {platform::kStatusFloatDenormalOperand, 9},
    {platform::kStatusAccessViolation, 11},      {platform::kStatusPrivilegedInstruction, 12},
    {platform::kStatusControlCExit, 13},         {platform::kStatusStackOverflow, 14},
};

// What reaches the top-level failure trap: a raised failure, a platform fault, or a run-time
// error that has still to be turned into one of them.
struct TrapEvent {
  enum class Type { kFailure, kFault, kRuntimeError } type;
  RaisedFailure failure{nullptr, 0};
  platform::FaultRecord fault{};
  std::uint8_t kind = 0;
  std::uintptr_t place = 0;
};

[[noreturn]] void EndWithPlainReport(std::int32_t number, std::uintptr_t place) {
  RuntimeErrorPlace = place;
  ExitWithStatus(number);
}

// One round of the trap. It never returns normally: it ends the process, or a failure raised
// while it works comes back to RunTrap.
void HandleTrapEvent(const TrapEvent& event) {
  platform::Platform& system = platform::CurrentPlatform();
  if (event.type == TrapEvent::Type::kRuntimeError) RaiseRuntimeError(event.kind, event.place);
  if (event.type == TrapEvent::Type::kFault && system.LastChanceFilterDeclines(event.fault)) {
    // The system takes the fault over: no report, no shut-down.
    system.SetFaultSink(nullptr);
    system.ExitProcess(static_cast<std::int32_t>(event.fault.code));
    std::abort();
  }
  ResetFloatUnit();
  TObject* failure = event.failure.failure;
  std::uintptr_t place = event.failure.place;
  if (event.type == TrapEvent::Type::kFault) {
    const FaultToFailureHook make = FailureHookSlots.fault_to_failure;
    failure = make != nullptr ? make(event.fault) : nullptr;
    if (failure == nullptr)
      EndWithPlainReport(FaultErrorNumber(event.fault.code), event.fault.position);
    place = event.fault.position;
  }
  if (FailureHookSlots.uncaught_failure != nullptr)
    FailureHookSlots.uncaught_failure(failure, place);
  EndWithPlainReport(217, place);
}

// How many failures in a row the trap hands to the hooks before it falls back to the plain
// report, which cannot fail again: hooks that keep raising must not keep the process alive.
constexpr int kTrapRoundsWithHooks = 8;

[[noreturn]] void RunTrap(TrapEvent event) {
  for (int round = 1;; ++round) {
    if (round > kTrapRoundsWithHooks) ClearFailureHooks();
    try {
      HandleTrapEvent(event);
    } catch (const RaisedFailure& raised) {
      // A failure while the trap works (a flush that fails during a report, a failing
      // shut-down step) is trapped in its turn.
      event = TrapEvent{TrapEvent::Type::kFailure, raised};
    }
  }
}

// A C++ exception that nothing caught ends here. A failure carries its own place; any other
// exception takes the place from which the run-time library ended the run, since a place of 0
// would mean that no report is due.
[[noreturn]] TENREALS_PLACE_FUNCTION void OnTerminate() {
  const std::uintptr_t place = TENREALS_CALLER_PLACE();
  TrapEvent event{TrapEvent::Type::kFault};
  event.fault.code = platform::kStatusForeignException;
  event.fault.position = place;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const RaisedFailure& raised) {
      event = TrapEvent{TrapEvent::Type::kFailure, raised};
    } catch (const std::bad_alloc&) {
      event = TrapEvent{TrapEvent::Type::kRuntimeError};
      event.kind = 1;
      event.place = place;
    } catch (...) {
    }
  }
  RunTrap(event);
}

void OnProcessorFault(const platform::FaultRecord& fault) {
  DeliverPlatformFault(fault);
}

void InstallTrap() {
  g_previous_terminate = std::set_terminate(OnTerminate);
  platform::CurrentPlatform().SetFaultSink(OnProcessorFault);
  g_trap_installed = true;
}

void RemoveTrap() {
  if (!g_trap_installed) return;
  platform::CurrentPlatform().SetFaultSink(nullptr);
  std::set_terminate(g_previous_terminate);
  g_trap_installed = false;
}

// Runs the shut-down steps of the started entries in reverse order. Every step runs; the first
// failure among them is raised afterwards.
void RunShutdownSteps() {
  bool failed = false;
  RaisedFailure first{nullptr, 0};
  while (StartedCount > 0 && g_module_table != nullptr) {
    --StartedCount;
    const ModuleEntry& entry = g_module_table->entries[StartedCount];
    if (entry.shutdown == nullptr) continue;
    try {
      entry.shutdown();
    } catch (const RaisedFailure& raised) {
      if (!failed) first = raised;
      failed = true;
    }
  }
  if (failed) throw first;
}

// Closes standard output at shut-down. `place` becomes the position just after this call, where
// a failed write-out is reported.
TENREALS_PLACE_FUNCTION bool CloseOutputAtShutdown(std::uintptr_t& place) {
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

void SetFailureHooks(const FailureHooks& hooks) {
  FailureHookSlots = hooks;
}
void ClearFailureHooks() {
  FailureHookSlots = FailureHooks{};
}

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

void ProgramStartup(const ModuleTable& table) {
  g_module_table = &table;
  g_own_module_known = platform::CurrentPlatform().QueryOwnModule(g_own_module);
  g_own_module_recorded = true;
  InstallTrap();
  for (int i = 0; i < table.count; ++i) {
    ++StartedCount;
    if (table.entries[i].startup == nullptr) continue;
    try {
      table.entries[i].startup();
    } catch (const RaisedFailure&) {
      RunShutdownSteps();
      throw;
    }
  }
}

bool ProgramOwnModule(platform::ModuleInfo& module) {
  if (!g_own_module_recorded) return platform::CurrentPlatform().QueryOwnModule(module);
  if (g_own_module_known) module = g_own_module;
  return g_own_module_known;
}

void ForgetProgramModuleForTesting() {
  g_own_module = platform::ModuleInfo{};
  g_own_module_recorded = false;
  g_own_module_known = false;
}

void ProgramShutdown() {
  if (RuntimeErrorPlace != 0) {
    ShowPlainErrorReport();
    RuntimeErrorPlace = 0;
  }
  RunShutdownSteps();
  ReleaseMessageSource();
  RemoveTrap();
  platform::CurrentPlatform().ExitProcess(ExitStatus);
  std::abort();  // no platform returns from ExitProcess
}

void ExitWithStatus(std::int32_t status) {
  ExitStatus = status;
  ProgramShutdown();
}

std::int32_t RuntimeErrorNumber(std::uint8_t kind) {
  kind &= 0x7F;
  if (kind == 0) return PendingIoError & 0xFF;
  if (kind <= 24) return kKindNumbers[kind];
  return kind;
}

std::uint8_t FaultKind(std::uint32_t fault_code) {
  for (const FaultKindRow& row : kFaultKinds) {
    if (row.code == fault_code) return row.kind;
  }
  return kKindExternalException;
}

std::int32_t FaultErrorNumber(std::uint32_t fault_code) {
  // A fault with a kind of its own has that kind's number; any other has 255.
  const std::uint8_t kind = FaultKind(fault_code);
  return kind == kKindExternalException ? 255 : kKindNumbers[kind];
}

void RaiseRuntimeError(std::uint8_t kind, std::uintptr_t place) {
  kind &= 0x7F;
  if (FailureHookSlots.kind_to_failure != nullptr) {
    if (TObject* failure = FailureHookSlots.kind_to_failure(kind)) {
      throw RaisedFailure{failure, place};
    }
  }
  EndWithPlainReport(RuntimeErrorNumber(kind), place);
}

void HandleTrappedFailure(RaisedFailure raised) {
  RunTrap(TrapEvent{TrapEvent::Type::kFailure, raised});
}

void DeliverPlatformFault(const platform::FaultRecord& fault) {
  TrapEvent event{TrapEvent::Type::kFault};
  event.fault = fault;
  RunTrap(event);
}

std::uint32_t PlaceOffset(std::uintptr_t place) {
  if (place == 0) return 0;
  platform::ModuleInfo module;
  const bool held = platform::CurrentPlatform().QueryModule(place, module);
  return PlaceOffsetIn(place, held ? &module : nullptr);
}

std::uint32_t PlaceOffsetIn(std::uintptr_t place, const platform::ModuleInfo* holder) {
  if (place == 0) return 0;
  return static_cast<std::uint32_t>(holder != nullptr ? place - holder->base : place);
}

void ShowPlainErrorReport() {
  // "Runtime error NNN at PPPPPPPP": the number right-aligned in three columns.
  char text[30] = {'R', 'u', 'n', 't', 'i', 'm', 'e', ' ', 'e', 'r', 'r', 'o', 'r', ' ', ' ',
                   ' ', ' ', ' ', 'a', 't', ' ', '0', '0', '0', '0', '0', '0', '0', '0', '\0'};
  const auto number = static_cast<std::uint32_t>(ExitStatus) & 0xFF;
  const std::uint32_t digits = DecimalDigitCount(number);
  WriteDecimalField(text + 17 - digits, number, digits);
  WriteHex(text + 21, PlaceOffset(RuntimeErrorPlace), 8);
  platform::Platform& system = platform::CurrentPlatform();
  if (!ConsoleProgram) {
    system.ShowMessageBox(text, "Error", platform::kMessageBoxOk);
    return;
  }
  FlushStreamQuietly(ConsoleOutput);
  const platform::Handle output = system.GetStdHandle(platform::kStdOutputId);
  platform::WriteAll(system, output, text, sizeof text - 1);
  platform::WriteAll(system, output, "\r\n", 2);
}

}  // namespace tenreals
