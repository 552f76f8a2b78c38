#include "support/startup/program_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/failures/failure_classes.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/plain_report.h"
#include "support/x87/float_unit.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

using testing::FakeModule;
using testing::RunFrame;
using testing::ScopedFakePlatform;

constexpr ModuleEntry kCoreOnly[] = {{CoreStartup, CoreShutdown}, {nullptr, ProgramModuleShutdown}};
constexpr ModuleTable kCoreOnlyTable{kCoreOnly, 2};

// A module that the fake reports for every code position, so places become offsets from 0.
void CoverAllCode(testing::FakePlatform& fake) {
  fake.modules = {FakeModule{0, UINTPTR_MAX, "/opt/bin/prog"}};
}

const std::regex kPlainReport(R"(Runtime error ([ 0-9]{3}) at [0-9A-F]{8}\r\n)");

TEST(ProgramFrameTest, ANormalEndWritesOutWhatStandardOutputHoldsAndExitsZero) {
  ScopedFakePlatform fake;
  const int status = RunFrame(kCoreOnlyTable, [] {
    PutText(ConsoleOutput, "held");
    PutLineEnd(ConsoleOutput);
    CheckIo();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake->output.writes, (std::vector<std::string>{"held\r\n"}));
}

TEST(ProgramFrameTest, APendingIoErrorGivesThePlainReportAfterTheHeldText) {
  ScopedFakePlatform fake;
  CoverAllCode(*fake);
  const int status = RunFrame(kCoreOnlyTable, [] {
    PutText(ConsoleOutput, "vvedite 10 elementov massiva");
    PutLineEnd(ConsoleOutput);
    PendingIoError = kIoErrorInvalidNumber;
    CheckIo();
    ADD_FAILURE() << "CheckIo returned";
  });
  EXPECT_EQ(status, 106);
  ASSERT_EQ(fake->output.writes.size(), 3u);
  EXPECT_EQ(fake->output.writes[0], "vvedite 10 elementov massiva\r\n");
  EXPECT_TRUE(std::regex_match(fake->output.writes[1] + fake->output.writes[2], kPlainReport))
      << fake->output.writes[1];
  EXPECT_EQ(fake->output.writes[1].substr(0, 17), "Runtime error 106");
  EXPECT_EQ(fake->output.writes[2], "\r\n");
}

// The place a pending error's report names: that of the check which met it. The checks of one
// function, one after the other, each have a place of their own.
TEST(ProgramFrameTest, EachCheckOfAFunctionReportsAPlaceOfItsOwn) {
  const auto report_of_check = [](int failing_check) {
    ScopedFakePlatform fake;
    CoverAllCode(*fake);
    RunFrame(kCoreOnlyTable, [failing_check] {
      const auto fail_at = [failing_check](int check) {
        if (check == failing_check) PendingIoError = kIoErrorInvalidNumber;
      };
      fail_at(0);
      CheckIo();
      fail_at(1);
      CheckIo();
      fail_at(2);
      CheckIo();
      fail_at(3);
      CheckIo();
      ADD_FAILURE() << "CheckIo returned";
    });
    EXPECT_EQ(fake->output.writes.size(), 2u);
    return fake->output.writes.empty() ? std::string() : fake->output.writes[0];
  };
  std::vector<std::string> reports;
  for (int check = 0; check < 4; ++check) {
    reports.push_back(report_of_check(check));
    EXPECT_TRUE(std::regex_match(reports.back() + "\r\n", kPlainReport)) << reports.back();
    EXPECT_EQ(reports.back().substr(0, 17), "Runtime error 106");
    for (int earlier = 0; earlier < check; ++earlier) {
      EXPECT_NE(reports[static_cast<std::size_t>(earlier)], reports.back());
    }
  }
}

TEST(ProgramFrameTest, ThePlainReportIgnoresAFailedWriteOutOfTheHeldText) {
  ScopedFakePlatform fake;
  fake->output.write_errors = {platform::kErrorDiskFull};
  const int status = RunFrame(kCoreOnlyTable, [] {
    PutText(ConsoleOutput, "lost");
    PendingIoError = 2;
    CheckIo();
  });
  EXPECT_EQ(status, 2);
  EXPECT_EQ(PendingIoError, 2);  // the failed write-out left no code of its own
  ASSERT_EQ(fake->output.writes.size(), 2u);
  EXPECT_EQ(fake->output.writes[0].substr(0, 17), "Runtime error   2");
}

// A normal end whose final write-out of standard output fails ends as a plain run-time error
// with the write's code: the report is tried on standard output, the status is its number.
TEST(ProgramFrameTest, AFailedFinalWriteOutEndsAsAPlainRunTimeErrorWithItsCode) {
  struct Case {
    std::uint32_t code;
    int status;  // and the number the report shows
  };
  const Case cases[] = {
      {platform::kErrorDiskFull, 112},
      {platform::kErrorNoData, 232},
      {platform::kErrorFileTooLarge, 223},
      {platform::kErrorAccessDenied, 5},
      {platform::kErrorGenFailure, 31},
      {0x1E7, 0xE7},  // only the low 8 bits count
      {0x100, 255},
      {0x4500, 255},  // low 8 bits 0 must not read success
  };
  for (const Case c : cases) {
    ScopedFakePlatform fake;
    CoverAllCode(*fake);
    fake->output.write_errors = {c.code};
    const int status = RunFrame(kCoreOnlyTable, [] {
      PutText(ConsoleOutput, "Exit?(y/n)");
      PutLineEnd(ConsoleOutput);
      CheckIo();
    });
    EXPECT_EQ(status, c.status) << c.code;
    ASSERT_EQ(fake->output.writes.size(), 2u) << c.code;
    const std::string report = fake->output.writes[0] + fake->output.writes[1];
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, kPlainReport)) << report;
    EXPECT_EQ(std::stoi(match[1].str()), c.status) << report;
  }
}

TEST(ProgramFrameTest, AFailedFinalWriteOutKeepsTheStatusOfARunThatAlreadyFailed) {
  ScopedFakePlatform fake;
  fake->output.write_errors = {platform::kErrorDiskFull};
  const int status = RunFrame(kCoreOnlyTable, [] {
    PutText(ConsoleOutput, "held");
    ExitWithStatus(3);
  });
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(fake->output.writes.empty());
}

TEST(ProgramFrameTest, ThePlainReportIsWrittenWholeAfterShortWrites) {
  ScopedFakePlatform fake;
  CoverAllCode(*fake);
  fake->output.short_write = 4;
  const int status = RunFrame(kCoreOnlyTable, [] {
    PendingIoError = 2;
    CheckIo();
  });
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(std::regex_match(fake->output.Written(), kPlainReport)) << fake->output.Written();
}

// The number of every kind while the hooks are empty.
TEST(ProgramFrameTest, EachKindEndsWithItsRunTimeErrorNumber) {
  const std::vector<std::pair<int, int>> cases = {
      {1, 203},  {2, 204},  {3, 200},   {4, 201},       {5, 215},  {6, 207},  {7, 200},  {8, 205},
      {9, 206},  {10, 219}, {11, 216},  {12, 218},      {13, 217}, {14, 202}, {15, 220}, {16, 221},
      {17, 222}, {18, 223}, {19, 224},  {20, 225},      {21, 227}, {22, 0},   {23, 228}, {24, 229},
      {25, 25},  {99, 99},  {127, 127}, {128 + 8, 205},  // only the low 7 bits of a kind count
  };
  for (const auto& [kind, number] : cases) {
    ScopedFakePlatform fake;
    const int status = RunFrame(kCoreOnlyTable, [kind = kind] {
      RaiseRuntimeError(static_cast<std::uint8_t>(kind), 0x1234);
    });
    EXPECT_EQ(status, number) << "kind " << kind;
    ASSERT_EQ(fake->output.writes.size(), 2u) << "kind " << kind;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %3d at 00001234", number);
    EXPECT_EQ(fake->output.writes[0], expected);
  }
}

TEST(ProgramFrameTest, KindZeroTakesTheLowEightBitsOfThePendingCode) {
  ScopedFakePlatform fake;
  const int status = RunFrame(kCoreOnlyTable, [] {
    PendingIoError = 0x1FF;
    CheckIo();
  });
  EXPECT_EQ(status, 0xFF);
}

TEST(ProgramFrameTest, EveryPlatformFaultWithTheHooksEmptyEndsWithItsNumber) {
  const std::vector<std::pair<std::uint32_t, int>> cases = {
      {platform::kStatusIntegerDivideByZero, 200},   {platform::kStatusArrayBoundsExceeded, 201},
      {platform::kStatusIntegerOverflow, 215},       {platform::kStatusFloatInexactResult, 207},
      {platform::kStatusFloatInvalidOperation, 207}, {platform::kStatusFloatStackCheck, 207},
      {platform::kStatusFloatDivideByZero, 200},     {platform::kStatusFloatOverflow, 205},
      {platform::kStatusFloatUnderflow, 206},        {platform::kStatusFloatDenormalOperand, 206},
      {platform::kStatusAccessViolation, 216},       {platform::kStatusPrivilegedInstruction, 218},
      {platform::kStatusControlCExit, 217},          {platform::kStatusStackOverflow, 202},
      {platform::kStatusIllegalInstruction, 255},    {0x12345678u, 255},
  };
  for (const auto& [code, number] : cases) {
    ScopedFakePlatform fake;
    const int status = RunFrame(kCoreOnlyTable, [code = code] {
      platform::FaultRecord fault;
      fault.code = code;
      fault.position = 0x4321;
      DeliverPlatformFault(fault);
    });
    EXPECT_EQ(status, number) << std::hex << code;
    ASSERT_FALSE(fake->output.writes.empty());
    EXPECT_TRUE(std::regex_match(fake->output.writes[0] + "\r\n", kPlainReport));
  }
}

// Each exception flag that the control word leaves unmasked arrives as its platform fault.
TEST(ProgramFrameTest, UnmaskedFloatConditionsAreDeliveredAsTheirFaults) {
  struct Case {
    std::uint16_t flags;
    std::uint16_t control;
    int number;
  };
  const Case cases[] = {
      {kFloatOverflow, kDefaultFloatControlWord, 205},
      {kFloatOverflow | kFloatPrecision, kDefaultFloatControlWord, 205},
      {kFloatInvalid, kDefaultFloatControlWord, 207},
      {kFloatZeroDivide, kDefaultFloatControlWord, 200},
      {kFloatUnderflow | kFloatPrecision, 0x1300, 206},
      {kFloatDenormal, 0x1300, 206},
      {kFloatPrecision, 0x1300, 207},
      // Invalid ranks above every other condition.
      {kFloatInvalid | kFloatOverflow | kFloatPrecision, 0x1300, 207},
      // Masked conditions never trap.
      {kFloatUnderflow | kFloatPrecision | kFloatDenormal, kDefaultFloatControlWord, 0},
      {kFloatAllExceptions, 0x133F, 0},
  };
  for (const Case& c : cases) {
    ScopedFakePlatform fake;
    const int status = RunFrame(kCoreOnlyTable, [&c] {
      FloatUnit().control = c.control;
      FloatUnit().status = c.flags;
      CheckFloatTraps(0x777);
    });
    EXPECT_EQ(status, c.number) << std::hex << c.flags << " " << c.control;
  }
}

TEST(ProgramFrameTest, TheTrapResetsTheFloatUnitBeforeItReports) {
  ScopedFakePlatform fake;
  std::uint16_t status_seen = 0xFFFF;
  static std::uint16_t* seen;
  seen = &status_seen;
  const ModuleEntry entries[] = {
      {CoreStartup, CoreShutdown},
      {[] {
         SetFailureHooks({nullptr,
                          [](const platform::FaultRecord&) -> TObject* {
                            *seen = FloatUnit().status;
                            return nullptr;
                          },
                          nullptr});
       },
       ClearFailureHooks},
  };
  const int status = RunFrame(ModuleTable{entries, 2}, [] {
    FloatUnit().status = kFloatOverflow | kFloatPrecision;
    CheckFloatTraps(0x99);
  });
  EXPECT_EQ(status, 205);
  EXPECT_EQ(status_seen, 0);
}

// The mask override is read only behind the keyboard test, and changes only the six masks.
TEST(ProgramFrameTest, MaskOverrideCases) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::int32_t subtype;
    bool key;
    std::optional<std::vector<std::uint8_t>> value;
    bool read;
    std::uint16_t word;
  };
  using Bytes = std::vector<std::uint8_t>;
  const Case cases[] = {
      {"no Japanese keyboard", 4, 0x0D00, true, Bytes{0x3F}, false, 0x1332},
      {"type 7, other subtype", 7, 0x0500, true, Bytes{0x3F}, false, 0x1332},
      {"type 7, subtype in the low byte", 7, 0x000D, true, Bytes{0x3F}, false, 0x1332},
      {"63 masks everything", 7, 0x0D00, true, Bytes{0x3F, 0, 0, 0}, true, 0x133F},
      {"subtype 4 too", 7, 0x0400, true, Bytes{0x3F}, true, 0x133F},
      {"0 unmasks everything", 7, 0x0D00, true, Bytes{0, 0, 0, 0}, true, 0x1300},
      {"only the low six bits", 7, 0x0D00, true, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, true, 0x133F},
      {"key missing", 7, 0x0D00, false, Bytes{0}, true, 0x1332},
      {"value missing", 7, 0x0D00, true, std::nullopt, true, 0x1332},
      {"value longer than 4 bytes", 7, 0x0D00, true, Bytes{0, 0, 0, 0, 0}, true, 0x1332},
  };
  for (const Case& c : cases) {
    ScopedFakePlatform fake;
    fake->keyboard_type = c.type;
    fake->keyboard_subtype = c.subtype;
    fake->mask_key_present = c.key;
    fake->mask_value = c.value;
    std::uint16_t loaded = 0;
    RunFrame(kCoreOnlyTable, [&loaded] { loaded = FloatUnit().control; });
    EXPECT_EQ(fake->mask_override_reads > 0, c.read) << c.name;
    EXPECT_EQ(FloatControlWord, c.word) << c.name;
    EXPECT_EQ(loaded, c.word) << c.name;
  }
}

// Start-up and shut-down order, and a failing step.
std::vector<std::string> g_steps;

// The failure the steps raise: an object of the failure class tree, whose identity the trap must
// hand on unchanged.
Exception g_step_failure{"a step failed"};

TObject* StepFailure() {
  return &g_step_failure;
}

void RaiseFromStep(const char* name) {
  g_steps.push_back(name);
  throw RaisedFailure{StepFailure(), 0x55};
}

TEST(ProgramFrameTest, StartupFailureRunsTheStartedShutdownStepsInReverse) {
  ScopedFakePlatform fake;
  g_steps.clear();
  static constexpr ModuleEntry entries[] = {
      {[] { g_steps.push_back("start 1"); }, [] { g_steps.push_back("stop 1"); }},
      {[] { RaiseFromStep("start 2"); }, [] { g_steps.push_back("stop 2"); }},
      {[] { g_steps.push_back("start 3"); }, [] { g_steps.push_back("stop 3"); }},
  };
  const int status = RunFrame(ModuleTable{entries, 3}, [] { g_steps.push_back("body"); });
  // The failure reaches the trap; with no hooks it ends with 217.
  EXPECT_EQ(status, 217);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"start 1", "start 2", "stop 2", "stop 1"}));
  EXPECT_EQ(StartedCount, 0);
}

TEST(ProgramFrameTest, AFailingShutdownStepLetsTheOthersRunThenReachesTheTrap) {
  ScopedFakePlatform fake;
  g_steps.clear();
  static TObject* reported = nullptr;
  static std::uintptr_t reported_place = 0;
  static constexpr ModuleEntry entries[] = {
      {[] { g_steps.push_back("start 1"); }, [] { g_steps.push_back("stop 1"); }},
      {[] {
         SetFailureHooks({nullptr, nullptr, [](TObject* failure, std::uintptr_t place) {
                            reported = failure;
                            reported_place = place;
                            g_steps.push_back("report");
                            ExitWithStatus(1);
                          }});
       },
       [] { RaiseFromStep("stop 2"); }},
      {nullptr, [] { g_steps.push_back("stop 3"); }},
  };
  const int status = RunFrame(ModuleTable{entries, 3}, [] { g_steps.push_back("body"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(g_steps,
            (std::vector<std::string>{"start 1", "body", "stop 3", "stop 2", "stop 1", "report"}));
  EXPECT_EQ(reported, StepFailure());
  EXPECT_EQ(reported_place, 0x55u);
}

TENREALS_PLACE_FUNCTION void CheckAfterError() {
  PendingIoError = 106;
  CheckIo();
}

// Two checks in a row: the first fails unless `second`, the second always.
TENREALS_PLACE_FUNCTION void CheckAtOneOfTwoSites(bool second) {
  PendingIoError = second ? 0 : 106;
  CheckIo();
  PendingIoError = 106;
  CheckIo();
}

TEST(ProgramFrameTest, TheKindHookMakesTheFailureRaisedAtThePlaceAfterTheCheck) {
  ScopedFakePlatform fake;
  static std::uint8_t kind_seen = 0xFF;
  static std::uintptr_t place_seen = 0;
  static constexpr ModuleEntry entries[] = {
      {CoreStartup, CoreShutdown},
      {[] {
         SetFailureHooks({[](std::uint8_t kind) -> TObject* {
                            kind_seen = kind;
                            return StepFailure();
                          },
                          nullptr,
                          [](TObject*, std::uintptr_t place) {
                            place_seen = place;
                            ExitWithStatus(1);
                          }});
       },
       ClearFailureHooks},
  };
  const int status = RunFrame(ModuleTable{entries, 2}, [] { CheckAfterError(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(kind_seen, 0);
  const std::uintptr_t first_place = place_seen;
#if defined(__wasm__)
  // No code position can be taken here: the place is the record of the call site, which lies in
  // the program's data, away from address 0.
  EXPECT_NE(first_place, 0u);
#else
  // The place lies inside the function that made the check, just after the call.
  const auto start = reinterpret_cast<std::uintptr_t>(&CheckAfterError);
  EXPECT_GT(first_place, start);
  EXPECT_LT(first_place, start + 256);
#endif
  // The pending code stays until the failure made from it takes it.
  EXPECT_EQ(PendingIoError, 106);

  // The place names the site: the same check again gives the same place, each other site its
  // own, on every system.
  std::vector<std::uintptr_t> places;
  for (const auto body : {+[] { CheckAfterError(); }, +[] { CheckAtOneOfTwoSites(false); },
                          +[] { CheckAtOneOfTwoSites(true); }}) {
    place_seen = 0;
    EXPECT_EQ(RunFrame(ModuleTable{entries, 2}, body), 1);
    places.push_back(place_seen);
  }
  EXPECT_EQ(places[0], first_place);
  EXPECT_NE(places[1], places[0]);
  EXPECT_NE(places[2], places[0]);
  EXPECT_NE(places[2], places[1]);
  // And so do the eight digits of the report.
  EXPECT_NE(PlaceOffset(places[1]), PlaceOffset(places[2]));
}

TEST(ProgramFrameTest, PlaceOffsetIsRelativeToTheModuleThatHoldsIt) {
  ScopedFakePlatform fake;
  // A library high in the address space, beyond 32 bits where addresses are 64 bits wide, and a
  // place that no module holds: its low 32 bits are its offset.
#if UINTPTR_MAX > 0xFFFFFFFFU
  constexpr std::uintptr_t kLibraryBase = 0x7F0000000000;
  constexpr std::uintptr_t kNowhere = 0x1234ABCDEF01;
#else
  constexpr std::uintptr_t kLibraryBase = 0x77000000;
  constexpr std::uintptr_t kNowhere = 0xABCDEF01;
#endif
  fake->modules = {FakeModule{0x400000, 0x100000, "/bin/kelvarn"},
                   FakeModule{kLibraryBase, 0x200000, "/lib/libc.so.6"}};
  EXPECT_EQ(PlaceOffset(0x412345), 0x12345u);
  EXPECT_EQ(PlaceOffset(kLibraryBase + 0x1234), 0x1234u);
  EXPECT_EQ(PlaceOffset(0), 0u);
  EXPECT_EQ(PlaceOffset(kNowhere), 0xABCDEF01u);
}

TEST(ProgramFrameTest, TheProgramsModuleIsTheOneStartUpRecorded) {
  ScopedFakePlatform fake;
  fake->modules = {FakeModule{0x400000, 0x100000, "/opt/bin/first"}};
  platform::ModuleInfo module;
  // Before any start-up the platform is asked.
  ASSERT_TRUE(ProgramOwnModule(module));
  EXPECT_STREQ(module.path, "/opt/bin/first");
  EXPECT_EQ(module.base, 0x400000u);

  // From start-up on the record answers, whatever the platform would say now.
  std::string seen;
  RunFrame(kCoreOnlyTable, [&] {
    fake->modules = {FakeModule{0x500000, 0x100000, "/opt/bin/second"}};
    platform::ModuleInfo recorded;
    seen = ProgramOwnModule(recorded) ? recorded.path : "none";
  });
  EXPECT_EQ(seen, "/opt/bin/first");

  // A start-up that finds no own module records that too.
  fake->modules.clear();
  RunFrame(kCoreOnlyTable, [&] {
    fake->modules = {FakeModule{0x500000, 0x100000, "/opt/bin/second"}};
    platform::ModuleInfo recorded;
    seen = ProgramOwnModule(recorded) ? recorded.path : "none";
  });
  EXPECT_EQ(seen, "none");
}

TEST(ProgramFrameTest, StartupInstallsTheTrapAndShutdownRemovesIt) {
  ScopedFakePlatform fake;
  bool installed_during_body = false;
  RunFrame(kCoreOnlyTable, [&] { installed_during_body = fake->fault_sink != nullptr; });
  EXPECT_TRUE(installed_during_body);
  EXPECT_EQ(fake->fault_sink, nullptr);
}

TEST(ProgramFrameTest, CoreStartupLeavesTheStreamsClosedAndTakesNoHandle) {
  ScopedFakePlatform fake;
  ConsoleOutput.mode = StreamMode::kOutput;
  CoreStartup();
  EXPECT_EQ(ConsoleInput.mode, StreamMode::kClosed);
  EXPECT_EQ(ConsoleOutput.mode, StreamMode::kClosed);
  EXPECT_EQ(ConsoleError.mode, StreamMode::kClosed);
  // Only the keyboard test asks the platform anything.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"GetKeyboardType 0"}));
  EXPECT_EQ(FloatUnit().control, 0x1332);
}

TEST(ProgramFrameTest, HooksThatKeepRaisingEndWithThePlainReportInsteadOfLooping) {
  ScopedFakePlatform fake;
  static int reports = 0;
  reports = 0;
  static constexpr ModuleEntry entries[] = {
      {CoreStartup, CoreShutdown},
      {[] {
         SetFailureHooks({nullptr, nullptr, [](TObject* failure, std::uintptr_t) {
                            ++reports;
                            throw RaisedFailure{failure, 0x66};  // the report itself fails
                          }});
       },
       ClearFailureHooks},
  };
  const int status = RunFrame(ModuleTable{entries, 2}, [] { throw RaisedFailure{nullptr, 0x65}; });
  EXPECT_EQ(status, 217);
  // The failure raised by the report came back to the trap and went to the hooks again; that the
  // run ended at all shows the trap gave up on them.
  EXPECT_GE(reports, 2);
  ASSERT_FALSE(fake->output.writes.empty());
  EXPECT_EQ(fake->output.writes[0], "Runtime error 217 at 00000066");
}

// The two hook slots that reach upward. Without a frame, the end of a run shows the due plain
// report and ends the process itself; the float unit delivers only to a sink that is installed.
TEST(ProgramFrameTest, WithoutAFrameTheEndOfARunShowsTheDueReportItself) {
  ScopedFakePlatform fake;
  ConsoleProgram = true;
  PutText(ConsoleOutput, "held");
  int status = -1;
  try {
    RaiseRuntimeError(7, 0x1234);  // no hooks: a plain report of 200
  } catch (const testing::FakeExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(fake->output.writes,
            (std::vector<std::string>{"held", "Runtime error 200 at 00001234", "\r\n"}));
  EXPECT_EQ(RuntimeErrorPlace, 0u);
}

TEST(ProgramFrameTest, TheFloatUnitDeliversToTheInstalledSinkOnly) {
  ScopedFakePlatform fake;
  struct Delivered {
    platform::FaultRecord fault;
  };
  FloatUnit().control = 0x1300;
  FloatUnit().status = kFloatOverflow;
  CheckFloatTraps(0x10);  // no sink yet: nothing happens
  SetFloatTrapSink([](const platform::FaultRecord& fault) { throw Delivered{fault}; });
  bool delivered = false;
  try {
    CheckFloatTraps(0x20);
  } catch (const Delivered& d) {
    delivered = true;
    EXPECT_EQ(d.fault.code, platform::kStatusFloatOverflow);
    EXPECT_EQ(d.fault.position, 0x20u);
  }
  EXPECT_TRUE(delivered);
  // The frame's start-up installs the trap as the sink, and its shut-down removes it.
  std::int32_t frame_status = RunFrame(kCoreOnlyTable, [] {
    FloatUnit().control = 0x1300;
    FloatUnit().status = kFloatOverflow;
    CheckFloatTraps(0x30);
  });
  EXPECT_EQ(frame_status, 205);
  EXPECT_EQ(ProcessFloatUnit.trap_sink, nullptr);
}

}  // namespace
}  // namespace tenreals
