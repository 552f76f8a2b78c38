// The utilities module through the scripted platform: the failure for every kind and every
// platform fault, the I/O messages, the report's bytes on standard error and its corner cases.
#include "support/failures/failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/dialogue/dialogue_frame.h"
#include "support/failures/failure_tables.h"
#include "support/messages/message_source.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/plain_report.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/run_ending.h"

namespace tenreals {
namespace {

using testing::FakeModule;
using testing::RunFrame;
using testing::ScopedFakePlatform;

// The program's own module as the fake reports it, and a place inside it.
constexpr std::uintptr_t kProgramBase = 0x400000;
// The report shows a place relative to the start of its module: 0x401234 - 0x400000 = 0x1234,
// padded to the eight digits of kPlaceOffset. Change the base, the place and the text together.
constexpr std::uintptr_t kPlace = 0x401234;
constexpr const char* kPlaceOffset = "00001234";
// A library high in the address space and a position inside it, beyond 32 bits where addresses
// are 64 bits wide.
#if UINTPTR_MAX > 0xFFFFFFFFU
constexpr std::uintptr_t kLibraryBase = 0x7F1234500000;
// The place lies 0x67890 past the library's base, so a report names it by the offset 00067890,
// while an access violation message shows the absolute address. The 32-bit values below keep the
// same distance, which lets one test expect the same offset on both widths.
constexpr std::uintptr_t kLibraryPosition = 0x7F1234567890;
constexpr const char* kLibraryPositionText = "00007F1234567890";
#else
constexpr std::uintptr_t kLibraryBase = 0x77500000;
constexpr std::uintptr_t kLibraryPosition = 0x77567890;
constexpr const char* kLibraryPositionText = "77567890";
#endif

// The report bytes of the first write, for a failure in the program module at kPlace.
std::string ReportAt(const std::string& class_name, const std::string& message_and_mark,
                     const char* offset = kPlaceOffset, const char* module = "prog") {
  // The mark comes in with the message because the report adds it conditionally: a caller must
  // pass "Out of memory." for a message without a full stop, but just "" for an empty one. The CR
  // LF that follows the report is a separate write and is not part of this text.
  return "Exception " + class_name + " in module " + module + " at " + offset + ".\r\n" +
         message_and_mark + "\r\n";
}

// Two styles of test share this fixture. Some use Run, which starts and stops the standard modules
// around a body; others call UtilitiesStartup themselves, then make or format failures directly
// and rely on TearDown for the shut-down.
class FailuresTest : public ::testing::Test {
 protected:
  // The message source is process-wide, so it is started over before each test; otherwise texts
  // chosen for one test's platform could still be in use in the next.
  void SetUp() override {
    StartMessageSourceOver();
    ConsoleProgram = true;  // as both programs set it
    // A module covers its base plus its size, here 0x400000 up to but not including 0x500000. That
    // puts kPlace inside the program, and low places such as 0x2000 or 0x7000 outside both
    // modules.
    fake->modules = {FakeModule{kProgramBase, 0x100000, "/opt/bin/prog"},
                     FakeModule{kLibraryBase, 0x200000, "/usr/lib/x86_64-linux-gnu/libc.so.6"}};
  }
  // The shut-down covers tests that called UtilitiesStartup on their own. It also runs after tests
  // where Run has shut the module down already, or where it was not started, so UtilitiesShutdown
  // has to tolerate being called again.
  void TearDown() override {
    UtilitiesShutdown();
    StartMessageSourceOver();
  }

  // Runs a body in the standard frame and returns its exit status.
  int Run(const std::function<void()>& body) { return RunFrame(StandardModuleTable(), body); }

  // The writes to standard error must be exactly the report and then CR LF.
  void ExpectReport(const std::string& report) {
    // This has to be a fatal check: the lines below index the two writes, and with fewer of them
    // they would read outside the vector.
    ASSERT_EQ(fake->error.writes.size(), 2u) << fake->error.Written();
    EXPECT_EQ(fake->error.writes[0], report);
    EXPECT_EQ(fake->error.writes[1], "\r\n");
  }

  // The same for a failure whose place is not known in advance (a place in the test itself).
  void ExpectReportAnyPlace(const std::string& class_name, const std::string& message) {
    // The place passed to FailureReport below is 0, which is not the offset expected in the
    // output; the comparison goes through MatchesExpectedText instead of an exact match.
    ASSERT_EQ(fake->error.writes.size(), 2u) << fake->error.Written();
    EXPECT_EQ(fake->error.writes[1], "\r\n");
    EXPECT_TRUE(testing::MatchesExpectedText(
        testing::FailureReport("prog", {0, class_name, message}), fake->error.Written()))
        << fake->error.Written();
  }

  // As a member, the fake platform exists before SetUp and is destroyed after TearDown, so
  // start-up, the test body and the final shut-down all run against it.
  ScopedFakePlatform fake;
};

// --- start-up and shut-down ---

TEST_F(FailuresTest, StartupFillsTheHooksAndMakesTheReadyMadeFailuresShutdownUndoesIt) {
  UtilitiesStartup();
  EXPECT_EQ(FailureHookSlots.kind_to_failure, &MakeRuntimeFailure);
  EXPECT_EQ(FailureHookSlots.fault_to_failure, &MakeFaultFailure);
  EXPECT_EQ(FailureHookSlots.uncaught_failure, &HandleUncaughtFailure);
  // These are fatal checks because the next lines call Message through both pointers.
  ASSERT_NE(ReadyOutOfMemory(), nullptr);
  ASSERT_NE(ReadyInvalidPointer(), nullptr);
  EXPECT_EQ(ReadyOutOfMemory()->Message(), "Out of memory");
  EXPECT_EQ(ReadyInvalidPointer()->Message(), "Invalid pointer operation");
  EXPECT_FALSE(CurrentLocaleFacts().double_byte);

  UtilitiesShutdown();
  EXPECT_EQ(FailureHookSlots.kind_to_failure, nullptr);
  EXPECT_EQ(FailureHookSlots.fault_to_failure, nullptr);
  EXPECT_EQ(FailureHookSlots.uncaught_failure, nullptr);
  EXPECT_EQ(ReadyOutOfMemory(), nullptr);
  EXPECT_EQ(ReadyInvalidPointer(), nullptr);
}

// The order matters because the utilities fill the failure hooks: their entry sits after the core
// and before the program module, so the hooks are in place by the time the body runs.
TEST_F(FailuresTest, TheStandardTableRunsTheUtilitiesBetweenCoreAndProgramModule) {
  const ModuleTable& table = StandardModuleTable();
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.entries[0].startup, &CoreStartup);
  EXPECT_EQ(table.entries[1].startup, &UtilitiesStartup);
  EXPECT_EQ(table.entries[1].shutdown, &UtilitiesShutdown);
  EXPECT_EQ(table.entries[2].shutdown, &ProgramModuleShutdown);

  // The hooks have to be sampled inside the body. Once Run returns, the shut-downs have emptied
  // them again, which the check after it confirms.
  bool hooks_filled_in_body = false;
  EXPECT_EQ(Run([&] { hooks_filled_in_body = FailureHookSlots.uncaught_failure != nullptr; }), 0);
  EXPECT_TRUE(hooks_filled_in_body);
  EXPECT_EQ(FailureHookSlots.uncaught_failure, nullptr);
  EXPECT_TRUE(fake->error.writes.empty());
}

TEST_F(FailuresTest, TheReadyMadeFailuresAreReturnedAgainAndNotReleasedByHandling) {
  UtilitiesStartup();
  // The baseline is taken after start-up, so the ready-made failures cannot disturb the comparison
  // whether or not they are counted. An unchanged count at the end shows that asking for them
  // takes no new arena slot.
  const std::size_t live = LiveFailureCount();
  TObject* first = MakeRuntimeFailure(kKindOutOfMemory);
  EXPECT_EQ(first, ReadyOutOfMemory());
  EXPECT_EQ(MakeRuntimeFailure(kKindOutOfMemory), first);
  EXPECT_EQ(MakeRuntimeFailure(kKindInvalidPointer), ReadyInvalidPointer());
  EXPECT_EQ(LiveFailureCount(), live);

  // The fake platform's exit throws FakeExit instead of ending the process, which lets the test go
  // on and look at the failure after it was handled.
  try {
    HandleUncaughtFailure(first, kPlace);
  } catch (const testing::FakeExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  ExpectReport(ReportAt("EOutOfMemory", "Out of memory."));
  // An ordinary failure is released by the handler. This one must survive with its message intact,
  // because the module hands out the same object again the next time memory runs out.
  ASSERT_EQ(ReadyOutOfMemory(), first);
  EXPECT_EQ(ReadyOutOfMemory()->Message(), "Out of memory");
}

TEST_F(FailuresTest, OutsideTheModulesLifetimeKindsOneAndTwoGetThePlainReport) {
  // Before start-up and after shut-down no ready-made failure exists: the hook gives none, and
  // the frame ends with the plain report of the kind's number.
  EXPECT_EQ(MakeRuntimeFailure(kKindOutOfMemory), nullptr);
  EXPECT_EQ(MakeRuntimeFailure(kKindInvalidPointer), nullptr);
  // A cut-down table: the core, then an entry that installs the kind hook without calling
  // UtilitiesStartup. MakeRuntimeFailure is therefore reachable but has no ready-made object to
  // return for kinds 1 and 2.
  const ModuleEntry entries[] = {
      {CoreStartup, CoreShutdown},
      {[] {
         SetFailureHooks({MakeRuntimeFailure, nullptr, nullptr});
       },
       ClearFailureHooks},
  };
  struct Case {
    std::uint8_t kind;
    // The number serves twice: it is the exit status of the run and the figure printed in the
    // plain report, 203 for kind 1 and 204 for kind 2.
    int number;
    const char* report;
  };
  for (const Case c : {Case{kKindOutOfMemory, 203, "Runtime error 203 at 00001234\r\n"},
                       Case{kKindInvalidPointer, 204, "Runtime error 204 at 00001234\r\n"}}) {
    // A fresh handle for each round; without it the second round would also see the first round's
    // report and the exact comparison would fail.
    fake->output = testing::FakeHandle{};
    EXPECT_EQ(RunFrame(ModuleTable{entries, 2}, [&] { RaiseRuntimeError(c.kind, kPlace); }),
              c.number);
    EXPECT_EQ(fake->output.Written(), c.report);
    EXPECT_TRUE(fake->error.writes.empty());
  }
}

// Kind 8 is used because its failure is made anew for each request, unlike kinds 1 and 2. The slot
// must be given back even though the handler does not return: it leaves through the exit, which
// the fake turns into an exception.
TEST_F(FailuresTest, HandlingAFailureFreesItsArenaSlot) {
  UtilitiesStartup();
  const std::size_t live = LiveFailureCount();
  TObject* failure = MakeRuntimeFailure(8);
  EXPECT_EQ(LiveFailureCount(), live + 1);
  EXPECT_THROW(HandleUncaughtFailure(failure, kPlace), testing::FakeExit);
  EXPECT_EQ(LiveFailureCount(), live);
}

// --- the kinds table, through the kind-to-failure hook and the trap ---

struct KindCase {
  std::uint8_t kind;
  const char* class_name;
  const char* message;
};

// The kind is converted to int because a std::uint8_t is streamed as a character, which would make
// a failing case's label unreadable.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << "kind " << int{c.kind};
}

// FailuresTest is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class KindTableTest : public FailuresTest, public ::testing::WithParamInterface<KindCase> {};

// This goes the whole way from a raised kind through the hooks to the bytes on standard error.
// Status 1 tells it apart from the plain report, where the status is the error number, such as 205
// for kind 8.
TEST_P(KindTableTest, RaisingTheKindReportsItsClassAndMessage) {
  const KindCase& c = GetParam();
  EXPECT_EQ(Run([&] { RaiseRuntimeError(c.kind, kPlace); }), 1);
  ExpectReport(ReportAt(c.class_name, std::string(c.message) + "."));
  EXPECT_TRUE(fake->output.writes.empty());
}

// Rows 1 to 24 cover the table. Kind 0 is missing here because its message depends on the pending
// I/O code; it is tested with the I/O table, and the kinds above 24 have their own test.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTableTest,
    ::testing::Values(
        KindCase{1, "EOutOfMemory", "Out of memory"},
        KindCase{2, "EInvalidPointer", "Invalid pointer operation"},
        KindCase{3, "EDivByZero", "Division by zero"},
        KindCase{4, "ERangeError", "Range check error"},
        KindCase{5, "EIntOverflow", "Integer overflow"},
        KindCase{6, "EInvalidOp", "Invalid floating point operation"},
        KindCase{7, "EZeroDivide", "Floating point division by zero"},
        KindCase{8, "EOverflow", "Floating point overflow"},
        KindCase{9, "EUnderflow", "Floating point underflow"},
        KindCase{10, "EInvalidCast", "Invalid class typecast"},
        KindCase{11, "EAccessViolation", "Access violation"},
        KindCase{12, "EPrivilege", "Privileged instruction"},
        KindCase{13, "EControlC", "Control-C hit"},
        KindCase{14, "EStackOverflow", "Stack overflow"},
        KindCase{15, "EVariantError", "Invalid variant type conversion"},
        KindCase{16, "EVariantError", "Invalid variant operation"},
        KindCase{17, "EVariantError", "Variant method calls not supported"},
        KindCase{18, "EVariantError", "Error creating variant or safe array"},
        KindCase{19, "EVariantError", "Invalid argument"},
        KindCase{20, "EVariantError", "Variant or safe array index out of bounds"},
        KindCase{21, "EAssertionFailed", "Assertion failed"},
        // The placeholder stays in when the failure comes from a kind, not from a fault.
        KindCase{22, "EExternalException", "External exception %x"},
        KindCase{23, "EIntfCastError", "Interface not supported"},
        KindCase{24, "ESafecallException", "Exception in safecall method"},
        // Only the low 7 bits of a kind count: 136 is kind 8.
        KindCase{136, "EOverflow", "Floating point overflow"}));

TEST_F(FailuresTest, AFailureMadeFromAKindKeepsNoFaultRecord) {
  UtilitiesStartup();
  // The cast also checks the class: the failure for kind 8 is one of those that can carry a fault
  // record. Made from a kind there is no fault to keep, so readers must ask HasFaultRecord before
  // using FaultRecord.
  auto* failure = dynamic_cast<EExternal*>(MakeRuntimeFailure(8));
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->HasFaultRecord());
  // The failure was not passed to the handler, so the test still owns it and must release it;
  // otherwise its arena slot would stay taken.
  ReleaseFailure(failure);
}

// --- the I/O table ---

struct IoCase {
  std::int32_t code;
  const char* message;
};

void PrintTo(const IoCase& c, std::ostream* os) {
  *os << "code " << c.code;
}

class IoTableTest : public FailuresTest, public ::testing::WithParamInterface<IoCase> {};

// The code moves from the global into the failure: PendingIoError is back at 0 as soon as the
// failure exists, and from then on ErrorCode is where the number can be read.
TEST_P(IoTableTest, MakeIoFailureTakesAndClearsThePendingCode) {
  const IoCase& c = GetParam();
  UtilitiesStartup();
  PendingIoError = c.code;
  TObject* failure = MakeIoFailure();
  EXPECT_EQ(PendingIoError, 0);
  auto* io = dynamic_cast<EInOutError*>(failure);
  ASSERT_NE(io, nullptr);
  EXPECT_STREQ(io->ClassName(), "EInOutError");
  EXPECT_EQ(io->Message(), c.message);
  EXPECT_EQ(io->ErrorCode(), c.code);
  ReleaseFailure(failure);
}

TEST_P(IoTableTest, KindZeroReportsTheIoMessage) {
  const IoCase& c = GetParam();
  EXPECT_EQ(Run([&] {
              // The kind carries no code of its own, so the pending code has to be set inside the
              // body, right before raising, for MakeRuntimeFailure to pick it up.
              PendingIoError = c.code;
              RaiseRuntimeError(kKindIoError, kPlace);
            }),
            1);
  ExpectReport(ReportAt("EInOutError", std::string(c.message) + "."));
}

// Codes without a text of their own get "I/O error" and the signed decimal number. INT32_MIN is
// among them because it has no positive counterpart in 32 bits: a conversion that simply negates
// the value first would overflow.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoTableTest,
    ::testing::Values(IoCase{2, "File not found"}, IoCase{3, "Invalid filename"},
                      IoCase{4, "Too many open files"}, IoCase{5, "File access denied"},
                      IoCase{100, "Read beyond end of file"}, IoCase{101, "Disk full"},
                      IoCase{106, "Invalid numeric input"}, IoCase{104, "I/O error 104"},
                      IoCase{105, "I/O error 105"}, IoCase{112, "I/O error 112"},
                      IoCase{232, "I/O error 232"}, IoCase{1, "I/O error 1"},
                      IoCase{-1, "I/O error -1"}, IoCase{-106, "I/O error -106"},
                      IoCase{INT32_MIN, "I/O error -2147483648"},
                      IoCase{INT32_MAX, "I/O error 2147483647"}));

// 24 is the last kind in the table and 127 the largest value that seven bits can hold, so 25, 99
// and 127 sample the range above the table. Kind 0 is the regular I/O kind and must give the same
// result.
TEST_F(FailuresTest, KindsAboveTheTableBecomeIoFailures) {
  UtilitiesStartup();
  for (const std::uint8_t kind :
       {std::uint8_t{0}, std::uint8_t{25}, std::uint8_t{99}, std::uint8_t{127}}) {
    // The code is set again in each round because making the failure clears it; from the second
    // round on the message would otherwise no longer be that of code 5.
    PendingIoError = 5;
    TObject* failure = MakeRuntimeFailure(kind);
    EXPECT_STREQ(failure->ClassName(), "EInOutError") << int{kind};
    EXPECT_EQ(dynamic_cast<Exception*>(failure)->Message(), "File access denied") << int{kind};
    EXPECT_EQ(PendingIoError, 0);
    ReleaseFailure(failure);
  }
}

// --- platform faults ---

TEST_F(FailuresTest, MapSystemFaultGivesTheKindOfEveryCode) {
  // Several codes share a kind: three lead to 6 and two to 9. The last five pairs have no kind of
  // their own and fall to 22, including the extremes 0 and 0xFFFFFFFF, so the mapping gives a
  // usable kind for unknown codes too.
  const std::pair<std::uint32_t, int> cases[] = {
      {0xC0000094, 3},  {0xC000008C, 4},  {0xC0000095, 5},  {0xC000008F, 6},  {0xC0000090, 6},
      {0xC0000092, 6},  {0xC000008E, 7},  {0xC0000091, 8},  {0xC0000093, 9},  {0xC000008D, 9},
      {0xC0000005, 11}, {0xC0000096, 12}, {0xC000013A, 13}, {0xC00000FD, 14}, {0xC000001D, 22},
      {0xE0000001, 22}, {0, 22},          {0xFFFFFFFF, 22}, {0x80000003, 22},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(MapSystemFault(code), kind) << std::hex << code;
}

struct FaultCase {
  std::uint32_t code;
  const char* class_name;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << std::hex << c.code;
}

class FaultMapTest : public FailuresTest, public ::testing::WithParamInterface<FaultCase> {};

// The fault is delivered as the platform would deliver it, so this covers the sink set at
// start-up, the fault hook and the uncaught-failure report in one pass.
TEST_P(FaultMapTest, AFaultEndsWithTheReportForItsClassAndMessage) {
  const FaultCase& c = GetParam();
  platform::FaultRecord fault;
  fault.code = c.code;
  fault.position = kPlace;
  EXPECT_EQ(Run([&] { DeliverPlatformFault(fault); }), 1);
  ExpectReport(ReportAt(c.class_name, std::string(c.message) + "."));
}

TEST_P(FaultMapTest, TheFailureKeepsTheFaultRecord) {
  const FaultCase& c = GetParam();
  UtilitiesStartup();
  platform::FaultRecord fault;
  fault.code = c.code;
  fault.position = kPlace;
  fault.parameter_count = 1;
  // 77 is an arbitrary marker. Finding it in the failure afterwards shows that the parameters were
  // kept along with the code and the position.
  fault.parameters[0] = 77;
  TObject* failure = MakeFaultFailure(fault);
  auto* external = dynamic_cast<EExternal*>(failure);
  ASSERT_NE(external, nullptr);
  ASSERT_TRUE(external->HasFaultRecord());
  EXPECT_EQ(external->FaultRecord().code, c.code);
  EXPECT_EQ(external->FaultRecord().position, kPlace);
  EXPECT_EQ(external->FaultRecord().parameters[0], 77u);
  ReleaseFailure(failure);
}

// Access violations are left out because their message depends on position and address; they have
// their own cases below. For a code with no specific class the placeholder is filled with the code
// in upper-case hexadecimal without leading zeros, so 0x00000001 reads "External exception 1".
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMapTest,
    ::testing::Values(FaultCase{0xC0000094, "EDivByZero", "Division by zero"},
                      FaultCase{0xC000008C, "ERangeError", "Range check error"},
                      FaultCase{0xC0000095, "EIntOverflow", "Integer overflow"},
                      FaultCase{0xC000008F, "EInvalidOp", "Invalid floating point operation"},
                      FaultCase{0xC0000090, "EInvalidOp", "Invalid floating point operation"},
                      FaultCase{0xC0000092, "EInvalidOp", "Invalid floating point operation"},
                      FaultCase{0xC000008E, "EZeroDivide", "Floating point division by zero"},
                      FaultCase{0xC0000091, "EOverflow", "Floating point overflow"},
                      FaultCase{0xC0000093, "EUnderflow", "Floating point underflow"},
                      FaultCase{0xC000008D, "EUnderflow", "Floating point underflow"},
                      FaultCase{0xC0000096, "EPrivilege", "Privileged instruction"},
                      FaultCase{0xC000013A, "EControlC", "Control-C hit"},
                      FaultCase{0xC00000FD, "EStackOverflow", "Stack overflow"},
                      FaultCase{0xC000001D, "EExternalException", "External exception C000001D"},
                      FaultCase{0xE0000001, "EExternalException", "External exception E0000001"},
                      FaultCase{0x80000003, "EExternalException", "External exception 80000003"},
                      FaultCase{0x00000001, "EExternalException", "External exception 1"}));

// --- access violations ---

struct AccessCase {
  const char* name;
  // The place of the faulting instruction. It decides whether the message has an "in module" part,
  // and it is shown as an absolute address, not as an offset.
  std::uintptr_t position;
  // Becomes the first fault parameter: 0 is reported as a read and a non-zero value as a write.
  std::uintptr_t write;
  // Becomes the second fault parameter, the address that was accessed. It is formatted
  // independently of the position, so one of them can be wide while the other keeps eight digits.
  std::uintptr_t address;
  const char* message;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << c.name;
}

class AccessViolationTest : public FailuresTest,
                            public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessViolationTest, TheMessageNamesPositionModuleAccessAndAddress) {
  const AccessCase& c = GetParam();
  // Start-up is called directly because the failure is made without Run; TearDown does the
  // matching shut-down.
  UtilitiesStartup();
  platform::FaultRecord fault;
  fault.code = platform::kStatusAccessViolation;
  fault.position = c.position;
  fault.parameter_count = 2;
  fault.parameters[0] = c.write;
  fault.parameters[1] = c.address;
  TObject* failure = MakeFaultFailure(fault);
  EXPECT_STREQ(failure->ClassName(), "EAccessViolation");
  EXPECT_EQ(dynamic_cast<Exception*>(failure)->Message(), c.message);
  ReleaseFailure(failure);
}

// Addresses are padded to eight digits, and to sixteen once they need more than eight: 0x10 gives
// 00000010, 0x100000000 gives 0000000100000000. A position outside the modules, such as 0x7000,
// drops the "in module" part and goes straight on to the full stop.
const AccessCase kAccessCases[] = {
    AccessCase{"read_in_module", 0x401A2B, 0, 0,
               "Access violation at address 00401A2B in module 'prog'. Read of address 00000000"},
    AccessCase{"write_in_module", 0x401A2B, 1, 0x10,
               "Access violation at address 00401A2B in module 'prog'. Write of address 00000010"},
    AccessCase{"any_non_zero_parameter_is_a_write", 0x401A2B, 2, 0x10,
               "Access violation at address 00401A2B in module 'prog'. Write of address 00000010"},
    AccessCase{"read_outside_modules", 0x7000, 0, 0xDEADBEEF,
               "Access violation at address 00007000. Read of address DEADBEEF"},
    AccessCase{"write_outside_modules", 0x7000, 1, 8,
               "Access violation at address 00007000. Write of address 00000008"},
#if UINTPTR_MAX > 0xFFFFFFFFU
    // On a 64-bit system a value beyond eight digits is shown in full, not cut.
    AccessCase{"wide_position_in_library", 0x7F1234567890, 0, 0xFFFF800000000000,
               "Access violation at address 00007F1234567890 in module 'libc.so.6'. Read of "
               "address FFFF800000000000"},
    AccessCase{"wide_address_outside_modules", 0x1000, 1, 0x100000000,
               "Access violation at address 00001000. Write of address 0000000100000000"},
#else
    // On a 32-bit system every value has eight digits.
    AccessCase{"position_in_library", 0x77567890, 0, 0xFFFF8000,
               "Access violation at address 77567890 in module 'libc.so.6'. Read of address "
               "FFFF8000"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Messages, AccessViolationTest, ::testing::ValuesIn(kAccessCases),
                         [](const ::testing::TestParamInfo<AccessCase>& param_info) {
                           // Google Test builds the test's name from this string, so case names
                           // must be unique and keep to letters, digits and underscores.
                           return std::string(param_info.param.name);
                         });

TEST_F(FailuresTest, AnAccessViolationReportShowsAModuleRelativeOffsetOfEightDigits) {
  platform::FaultRecord fault;
  fault.code = platform::kStatusAccessViolation;
  fault.position = kLibraryPosition;
  fault.parameter_count = 2;
  // Parameter 0 is left at its initial value, which the expected text "Read of address" relies on.
  fault.parameters[1] = 0x18;
  EXPECT_EQ(Run([&] { DeliverPlatformFault(fault); }), 1);
  // One report shows the same position in two forms: the first line has the offset from the
  // library's base, 00067890, and the message has the full address.
  ExpectReport(ReportAt("EAccessViolation",
                        std::string("Access violation at address ") + kLibraryPositionText +
                            " in module 'libc.so.6'. Read of address 00000018.",
                        "00067890", "libc.so.6"));
}

// --- the report text ---

TEST_F(FailuresTest, TheEndMarkIsAddedOnlyToAMessageNotEndingInAFullStop) {
  UtilitiesStartup();
  struct Case {
    const char* message;
    const char* second_line;
  };
  // The mark depends on the last character alone: a stop inside the text does not prevent it, and
  // two stops at the end stay two. An empty message has no last character and gets no mark either.
  const Case cases[] = {
      {"Invalid numeric input", "Invalid numeric input."},
      {"Already ends.", "Already ends."},
      {"Two..", "Two.."},
      {".", "."},
      {"Dot inside. not at end", "Dot inside. not at end."},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The failure is a plain local object here, outside the arena, so there is nothing to release.
    const Exception failure(c.message);
    char buffer[kFailureReportSize];
    const std::size_t length = FormatFailureReport(&failure, kPlace, buffer);
    EXPECT_EQ(std::string(buffer, length), ReportAt("Exception", c.second_line)) << c.message;
    // The returned length leaves out the terminating zero, so buffer[length] must still be a valid
    // position holding it.
    EXPECT_EQ(buffer[length], '\0');
  }
}

TEST_F(FailuresTest, AnObjectThatIsNoExceptionHasNeitherMessageNorEndMark) {
  // The class name is available from the base class, so the first line is complete; without a
  // message the second line has nothing but its CR LF.
  const TObject object;
  char buffer[kFailureReportSize];
  const std::size_t length = FormatFailureReport(&object, kPlace, buffer);
  EXPECT_EQ(std::string(buffer, length), ReportAt("TObject", ""));
}

TEST_F(FailuresTest, AnEmptyMessageEndsTheReportWithThreeLineEnds) {
  UtilitiesStartup();
  TObject* failure = NewFailure<EInOutError>("", 0);
  EXPECT_THROW(HandleUncaughtFailure(failure, kPlace), testing::FakeExit);
  // The first CR LF ends the line with the place and the second ends the empty message line. The
  // separate write that follows each report adds the third.
  ExpectReport("Exception EInOutError in module prog at 00001234.\r\n\r\n");
}

TEST_F(FailuresTest, APlaceOutsideEveryModuleNamesTheProgramAndItsLow32Bits) {
  const Exception failure("m");
  struct Case {
    std::uintptr_t place;
    const char* offset;
  };
  // No module base is subtracted here. The offset field holds eight digits, so 0x123456789ABC
  // keeps its low half and prints as 56789ABC, while 0x2000 is just padded.
  const Case cases[] = {
    {0, "00000000"},
    {0x2000, "00002000"},
#if UINTPTR_MAX > 0xFFFFFFFFU
    {0x123456789ABC, "56789ABC"},
#else
    {0xFFFFFFFF, "FFFFFFFF"},
#endif
  };
  for (const Case& c : cases) {
    char buffer[kFailureReportSize];
    const std::size_t length = FormatFailureReport(&failure, c.place, buffer);
    EXPECT_EQ(std::string(buffer, length), ReportAt("Exception", "m.", c.offset)) << c.place;
  }
}

TEST_F(FailuresTest, AReportLongerThan1023CharactersIsCutAndStillFollowedByCrLf) {
  UtilitiesStartup();
  // The first line already takes 50 characters, so the full report is 50 + 1023 + 1 + 2 = 1076
  // characters long.
  const std::string long_message(1023, 'z');
  TObject* failure = NewFailure<EInvalidOp>(long_message);
  EXPECT_THROW(HandleUncaughtFailure(failure, kPlace), testing::FakeExit);
  const std::string full = ReportAt("EInvalidOp", long_message + ".");
  ASSERT_GT(full.size(), 1023u);
  // The cut leaves room for 1023 - 50 = 973 of the message's characters; the mark and the report's
  // own last CR LF are lost. The line still ends properly because the closing CR LF is a separate
  // write.
  ExpectReport(full.substr(0, 1023));
}

TEST_F(FailuresTest, AModuleWithoutAPathFallsBackToTheProgramsOwnName) {
  fake->modules = {FakeModule{kProgramBase, 0x100000, "/opt/bin/prog"},
                   FakeModule{0x900000, 0x1000, ""}};
  const Exception failure("m");
  char buffer[kFailureReportSize];
  const std::size_t length = FormatFailureReport(&failure, 0x900010, buffer);
  // The name is the program's; the offset is still from the start of the module that holds it.
  EXPECT_EQ(std::string(buffer, length), ReportAt("Exception", "m.", "00000010"));
}

TEST_F(FailuresTest, ARunAsksForTheProgramsModuleOnlyAtStartUp) {
  // The message source and the report for a place outside every module take the module that
  // start-up recorded; the report asks for its place's module once.
  EXPECT_EQ(Run([] { RaiseRuntimeError(8, 0x2000); }), 1);
  ExpectReport(ReportAt("EOverflow", "Floating point overflow.", "00002000"));
  // The two kinds of query are counted apart: the program's own module is asked for without an
  // address, the module of the failing place by address. A second own-module query would mean that
  // the recorded answer was not used.
  EXPECT_EQ(fake->CallsOf("QueryOwnModule").size(), 1u);
  EXPECT_EQ(fake->CallsOf("QueryModule").size(), 1u);
}

TEST(ModuleName, IsThePartAfterTheLastSeparator) {
  // Default facts describe a single-byte locale, in which each separator byte counts as a
  // separator.
  const LocaleFacts single_byte;
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/opt/bin/kelvarn", "kelvarn"},
      {"kelvarn", "kelvarn"},
      {"/kelvarn", "kelvarn"},
      {"/opt/bin/", ""},
      {"", ""},
      {"./a.b/c.d", "c.d"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleNameOf(c.path, single_byte), c.name) << c.path;
  // A backslash separates on Windows and is an ordinary file-name character elsewhere.
  const bool backslash_separates = platform::IsPathSeparator('\\');
  // The expectation is chosen at run time through IsPathSeparator, so the same test holds on both
  // kinds of platform.
  EXPECT_EQ(ModuleNameOf("C:\\Program Files\\kelvarn.exe", single_byte),
            backslash_separates ? "kelvarn.exe" : "C:\\Program Files\\kelvarn.exe");
  EXPECT_EQ(ModuleNameOf("/opt/odd\\name", single_byte),
            backslash_separates ? "name" : "odd\\name");

  const std::string long_name(300, 'n');
  // A name is cut at 260 characters: of the 300 given here the first 260 remain.
  EXPECT_EQ(ModuleNameOf(long_name, single_byte).size(), 260u);
}

TEST(ModuleName, ASeparatorByteInsideADoubleByteCharacterDoesNotCount) {
  LocaleFacts double_byte;
  double_byte.double_byte = true;
  // The count is of ranges, not of array entries: two ranges take four entries, each as a first
  // and a last lead byte. 0x83 and 0x90 fall in the first range, 0xE5 in the second and 0xA0 in
  // neither.
  double_byte.range_count = 2;
  double_byte.lead_byte_ranges[0] = 0x81;
  double_byte.lead_byte_ranges[1] = 0x9F;
  double_byte.lead_byte_ranges[2] = 0xE0;
  double_byte.lead_byte_ranges[3] = 0xFC;
  // The second byte of the character must be one that the platform takes for a separator, or the
  // test would pass without the double-byte rule being applied.
  const char separator = platform::IsPathSeparator('\\') ? '\\' : '/';
  const std::string dir = std::string("dir") + separator;
  // "\x83" + separator is one character; the name starts after the real separator only.
  const std::string path = dir + "ab\x83" + separator + "cd";
  // The scan has to go forward from the start: 0x83 takes the byte after it as its second half, so
  // the last real separator is the one after "dir". With single-byte facts the same path is cut at
  // the later one and gives "cd".
  EXPECT_EQ(ModuleNameOf(path, double_byte), "ab\x83" + std::string(1, separator) + "cd");
  EXPECT_EQ(ModuleNameOf(path, LocaleFacts{}), "cd");
  // A lead byte of the other range, and a lead byte at the very end.
  EXPECT_EQ(ModuleNameOf(dir + "\xE5" + separator + "x", double_byte),
            "\xE5" + std::string(1, separator) + "x");
  // The lead byte at the end has no second byte. It must be kept as part of the name, and the scan
  // must not step past the end of the path looking for one.
  EXPECT_EQ(ModuleNameOf(dir + "x\x90", double_byte), "x\x90");
  // Bytes outside the ranges are single characters.
  EXPECT_EQ(ModuleNameOf(dir + "\xA0" + separator + "y", double_byte), "y");
}

// --- showing the report ---

// The report is converted to the OEM code page after the write-out of standard output, and the
// double-byte facts read at start-up decide where the module name starts.
TEST_F(FailuresTest, TheReportIsConvertedToOemAndCutWithTheLocaleFactsOfStartUp) {
  fake->modules = {FakeModule{kProgramBase, 0x100000, "/opt/bin/\x83/prog\xE9"}};
  // The facts are set before Run because start-up reads and keeps them; the report later uses the
  // kept copy.
  fake->locale_facts.double_byte = true;
  fake->locale_facts.range_count = 1;
  fake->locale_facts.lead_byte_ranges[0] = 0x81;
  fake->locale_facts.lead_byte_ranges[1] = 0x9F;
  // One byte is mapped, so 0xE9 in the module name arrives as 0x82 while 0x83, which has no
  // mapping, passes through unchanged.
  fake->oem_bytes = {{'\xE9', '\x82'}};
  EXPECT_EQ(Run([] {
              PendingIoError = kIoErrorInvalidNumber;
              RaiseRuntimeError(kKindIoError, kPlace);
            }),
            1);
  // "\x83/" is one double-byte character, so the name starts after "bin/".
  ExpectReport(ReportAt("EInOutError", "Invalid numeric input.", kPlaceOffset, "\x83/prog\x82"));
  const auto& calls = fake->calls;
  const auto facts = std::find(calls.begin(), calls.end(), "GetLocaleFacts");
  const auto convert = std::find(calls.begin(), calls.end(), "ConvertToOem");
  ASSERT_NE(facts, calls.end());
  ASSERT_NE(convert, calls.end());
  EXPECT_LT(facts, convert);
  // A distance of 2 means that exactly one other call lies between the conversion and the write.
  // If standard output were written out after the conversion, more calls would stand between them
  // or a different write would be found first.
  EXPECT_EQ(std::find(convert, calls.end(), "WriteFile") - convert, 2)
      << "converted before the write";
}

// A program that is not a console program shows both reports in message boxes and writes nothing.
TEST_F(FailuresTest, WithoutAConsoleTheReportsGoToMessageBoxes) {
  UtilitiesStartup();
  // SetUp marks the process as a console program, so the switch has to come after it. Both report
  // functions look at this flag when they choose where to show their text.
  ConsoleProgram = false;
  PutText(ConsoleOutput, "held");
  PendingIoError = kIoErrorInvalidNumber;
  TObject* failure = MakeRuntimeFailure(kKindIoError);
  ShowFailureReport(failure, kPlace);
  ReleaseFailure(failure);
  // The plain report takes no arguments: it reads the number from ExitStatus and the place from
  // RuntimeErrorPlace, so both must be set first.
  ExitStatus = 207;
  RuntimeErrorPlace = kPlace;
  ShowPlainErrorReport();
  ASSERT_EQ(fake->message_boxes.size(), 2u);
  // The box text is the same as the console report, its line ends included. The plain report in
  // the second box has no line end.
  EXPECT_EQ(fake->message_boxes[0].text, ReportAt("EInOutError", "Invalid numeric input."));
  EXPECT_EQ(fake->message_boxes[0].title, "Application Error");
  EXPECT_EQ(fake->message_boxes[0].style,
            platform::kMessageBoxIconError | platform::kMessageBoxTaskModal);
  EXPECT_EQ(fake->message_boxes[1].text, "Runtime error 207 at 00001234");
  EXPECT_EQ(fake->message_boxes[1].title, "Error");
  EXPECT_EQ(fake->message_boxes[1].style, platform::kMessageBoxOk);
  // The text "held" is still in the stream's buffer: showing message boxes does not write standard
  // output out.
  EXPECT_TRUE(fake->output.writes.empty());
  EXPECT_TRUE(fake->error.writes.empty());
}

TEST_F(FailuresTest, WhatStandardOutputHoldsGoesOutBeforeTheReport) {
  EXPECT_EQ(Run([] {
              PutText(ConsoleOutput, "vvedite 10 elementov massiva");
              PutLineEnd(ConsoleOutput);
              CheckIo();
              PendingIoError = kIoErrorInvalidNumber;
              RaiseRuntimeError(kKindIoError, kPlace);
            }),
            1);
  // The text and its line end arrive in a single write although they were put separately, because
  // the stream collected them first.
  EXPECT_EQ(fake->output.writes, (std::vector<std::string>{"vvedite 10 elementov massiva\r\n"}));
  ExpectReport(ReportAt("EInOutError", "Invalid numeric input."));
}

TEST_F(FailuresTest, AFailedWriteWithCodeFiveReadsFileAccessDenied) {
  fake->output.file_type = platform::kFileTypeChar;
  fake->output.write_errors = {platform::kErrorAccessDenied};
  EXPECT_EQ(Run([] {
              PutText(ConsoleOutput, "x");
              PutLineEnd(ConsoleOutput);
              CheckIo();
            }),
            1);
  // The failure comes from an I/O check inside the body rather than from kPlace, so its offset
  // depends on how the test was built and cannot be written down here.
  ExpectReportAnyPlace("EInOutError", "File access denied");
}

TEST_F(FailuresTest, AnOutputStreamThatCannotOpenGivesIoError105) {
  fake->output.valid = false;
  EXPECT_EQ(Run([] {
              PutText(ConsoleOutput, "x");
              PutLineEnd(ConsoleOutput);
              CheckIo();
            }),
            1);
  // The stream cannot be opened without a valid handle, which gives code 105. That code has no
  // text of its own, so the general message with the number is expected.
  ExpectReportAnyPlace("EInOutError", "I/O error 105");
}

TEST_F(FailuresTest, AFlushThatFailsDuringTheReportEndsWithTheSecondFailuresReportOnly) {
  // The error is met when the handler writes out the held text, before it shows the report for
  // kind 8. The failed write raises an I/O failure of its own, and that one is reported with code
  // 232.
  fake->output.write_errors = {platform::kErrorNoData};
  EXPECT_EQ(Run([] {
              PutText(ConsoleOutput, "held in the buffer");
              PutLineEnd(ConsoleOutput);
              CheckIo();
              RaiseRuntimeError(8, kPlace);
            }),
            1);
  EXPECT_TRUE(fake->output.writes.empty());
  // The helper demands exactly two writes, so it also proves that no part of the first failure's
  // overflow report reached standard error.
  ExpectReportAnyPlace("EInOutError", "I/O error 232");
  EXPECT_EQ(PendingIoError, 0);
}

TEST_F(FailuresTest, StandardErrorThatFailsShowsNothingAndStillEndsWithStatusOne) {
  struct Case {
    bool valid;
    std::uint32_t every_write_error;
  };
  // The two rounds fail at different steps: first there is no usable handle at all, then the
  // handle is good but each write to it fails. Neither may raise a further failure or change the
  // exit status.
  for (const Case c : {Case{false, 0}, Case{true, platform::kErrorInvalidHandle}}) {
    fake->error = testing::FakeHandle{};
    fake->error.valid = c.valid;
    fake->error.every_write_error = c.every_write_error;
    EXPECT_EQ(Run([] { RaiseRuntimeError(6, kPlace); }), 1);
    EXPECT_TRUE(fake->error.writes.empty());
    // The report must not be diverted to standard output when standard error fails.
    EXPECT_TRUE(fake->output.writes.empty());
  }
}

TEST_F(FailuresTest, TheReportReachesStandardErrorWholeThroughShortWrites) {
  fake->error.short_write = 7;
  EXPECT_EQ(Run([] { RaiseRuntimeError(3, kPlace); }), 1);
  // With seven bytes taken at a time the report arrives in many pieces, so the joined text is
  // compared here instead of the usual two writes.
  EXPECT_EQ(fake->error.Written(), ReportAt("EDivByZero", "Division by zero.") + "\r\n");
}

TEST_F(FailuresTest, AStandardOutputNeverOpenedIsLeftAlone) {
  EXPECT_EQ(Run([] { RaiseRuntimeError(3, kPlace); }), 1);
  // On Windows -11 is the standard output handle's number. A request for it would mean that the
  // report opened a stream the program had not used.
  for (const std::string& call : fake->calls) EXPECT_NE(call, "GetStdHandle -11");
  ExpectReport(ReportAt("EDivByZero", "Division by zero."));
}

// The first run starts and stops the full table; the second uses its first entry alone, the core,
// so nothing fills the hooks again. Kind 8 then ends with its plain number 205.
TEST_F(FailuresTest, AfterShutdownAFailureGetsThePlainReport) {
  EXPECT_EQ(Run([] {}), 0);
  // The utilities module has shut down: the hooks are empty again.
  EXPECT_EQ(
      RunFrame(ModuleTable{StandardModuleTable().entries, 1}, [] { RaiseRuntimeError(8, kPlace); }),
      205);
  EXPECT_TRUE(fake->error.writes.empty());
  // The plain report goes to standard output, unlike the failure report, and its line end is a
  // write of its own.
  EXPECT_EQ(fake->output.writes,
            (std::vector<std::string>{"Runtime error 205 at 00001234", "\r\n"}));
}

// --- texts from a satellite message file ---

TEST_F(FailuresTest, TextsFromAMessageFileAreFilledSafely) {
  fake->environment["LANG"] = "de_DE.UTF-8";
  // A format whose directives do not match the report's arguments: more of them than there are
  // arguments, unknown ones, and a number where a text is expected. Nothing is over-read.
  const std::string file =
      "65511=%s|%s|%p|%s|%s|%s|%n|%d\\r\\n\n"
      "65534=Gleitkommauberlauf\n"
      "65521=E/A-Fehler %d %s %p\n";
  // The file is supplied under both language suffixes, so the test does not depend on which of the
  // two is tried first.
  for (const char* name : {"/opt/bin/prog.DEU", "/opt/bin/prog.DE"}) fake->files[name] = file;
  EXPECT_EQ(Run([] { RaiseRuntimeError(8, kPlace); }), 1);
  // The report has five arguments: class, module, offset, message and mark. They fill the first
  // five directives in order; the sixth %s finds none left and stays as written, as do %n and %d.
  ExpectReport("EOverflow|prog|00001234|Gleitkommauberlauf|.|%s|%n|%d\r\n");

  fake->error = testing::FakeHandle{};
  // The next run has to choose its message source afresh instead of going on from the state the
  // first run left behind.
  StartMessageSourceOver();
  EXPECT_EQ(Run([] {
              PendingIoError = -3;
              RaiseRuntimeError(kKindIoError, kPlace);
            }),
            1);
  // Two rounds of formatting are visible here. In the message, %d takes -3 while %s and %p have no
  // argument and stay. The finished message is then inserted as plain text, so the directives left
  // in it are not expanded by the report's format.
  ExpectReport("EInOutError|prog|00001234|E/A-Fehler -3 %s %p|.|%s|%n|%d\r\n");
}

// The tests start the process over in one call: every layer's state, the failure arena and the
// fetched table texts among them, is as at load afterwards.
TEST(ProcessStateTest, OneResetStartsEveryLayerOver) {
  // The test has no fixture, so no TearDown tidies up after it: ResetProcessState alone has to
  // undo what is dirtied below.
  ScopedFakePlatform fake;
  fake->modules = {FakeModule{0x400000, 0x100000, "/usr/bin/prog"}};
  ProgramStartup(StandardModuleTable());  // the utilities fetch their texts and fill the hooks
  PutResultLine(LineText("kept: "), LineField(1.5));  // the field made is kept for the pass
  // The cache slot is looked up by the bit pattern of the double, not by its numeric value, so the
  // lookup must use the same 1.5 that was written.
  const MadeField& kept =
      ProcessDialogue.made_fields[MadeFieldSlot(std::bit_cast<std::uint64_t>(1.5))];
  ASSERT_EQ(std::string_view(kept.text, kept.length), " 1.50");
  // The failure is deliberately not released, so that the reset has an occupied arena slot to
  // clear.
  NewFailure<Exception>("left behind");
  FloatControlWord = 0x1300;
  PendingIoError = 5;
  ConsoleProgram = true;
  ExitStatus = 3;
  PutText(ConsoleOutput, "held");
  // These two checks make sure that there is something to reset; without them the checks for
  // emptiness after the reset could pass without proving anything. The count of 1 also shows that
  // the ready-made failures are not counted as live.
  ASSERT_FALSE(failure_tables::KindRowText(0).empty());
  ASSERT_EQ(LiveFailureCount(), 1u);

  ResetProcessState();

  EXPECT_EQ(LiveFailureCount(), 0u);
  EXPECT_TRUE(failure_tables::KindRowText(0).empty());
  EXPECT_TRUE(failure_tables::IoRowText(0).empty());
  EXPECT_EQ(ReadyOutOfMemory(), nullptr);
  EXPECT_EQ(FailureHookSlots.kind_to_failure, nullptr);
  EXPECT_EQ(EndOfRunSlot, nullptr);
  EXPECT_EQ(ProcessFloatUnit.trap_sink, nullptr);
  EXPECT_EQ(fake->fault_sink, nullptr);
  EXPECT_EQ(FloatControlWord, kDefaultFloatControlWord);
  EXPECT_EQ(FloatUnit().control, kDefaultFloatControlWord);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(ConsoleOutput.mode, StreamMode::kClosed);
  // The text "held" was put in the buffer and not written, so the position must go back to 0 as
  // well; otherwise the next user of the stream would send out old characters.
  EXPECT_EQ(ConsoleOutput.position, 0u);
  EXPECT_FALSE(ConsoleProgram);
  EXPECT_EQ(ExitStatus, 0);
  EXPECT_EQ(StartedCount, 0);
  EXPECT_EQ(ProcessFrame.module_table, nullptr);
  EXPECT_EQ(ProcessMessageSource.kind, MessageSourceKind::kNotChosen);
  for (const MadeField& made : ProcessDialogue.made_fields) EXPECT_EQ(made.length, 0u);
  // Nothing is recorded: the own module is asked of the platform again.
  fake->modules = {FakeModule{0x500000, 0x100000, "/opt/bin/other"}};
  platform::ModuleInfo own;
  // The module list was replaced after the reset, so the new path can only come from a fresh
  // query; a record that outlived the reset would still give /usr/bin/prog.
  ASSERT_TRUE(ProgramOwnModule(own));
  EXPECT_STREQ(own.path, "/opt/bin/other");
}

}  // namespace
}  // namespace tenreals
