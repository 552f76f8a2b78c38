// The floating-point mask override and the failures it decides: with every exception masked
// nothing traps (infinities and NaNs are printed), with none masked even an inexact conversion
// ends the run, and unmasked underflow or denormal operands end it with EUnderflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/failures/failures.h"
#include "support/messages/message_source.h"
#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"
#include "support/text/real_text.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/run_ending.h"

namespace tenreals {
namespace {

using testing::FakeModule;
using testing::RunFrame;
using testing::ScopedFakePlatform;

// Reads one number as the dialogues do (stored as a double) and writes it in a 5-column field.
void ReadStoreAndWrite() {
  const double value = FpuStoreDouble(ReadReal(ConsoleInput));
  DiscardLine(ConsoleInput);
  CheckIo();
  PutReal(ConsoleOutput, FpuLoadDouble(value), 5, 2);
  PutLineEnd(ConsoleOutput);
  CheckIo();
}

// Reads two numbers and writes their sum.
void ReadTwoAndWriteTheSum() {
  double values[2];
  for (double& value : values) {
    value = FpuStoreDouble(ReadReal(ConsoleInput));
    DiscardLine(ConsoleInput);
    CheckIo();
  }
  PutReal(ConsoleOutput, FpuAdd(FpuLoadDouble(values[0]), FpuLoadDouble(values[1])), 5, 2);
  PutLineEnd(ConsoleOutput);
  CheckIo();
}

// Stores 2^-1060, an exact product that is tiny as a double.
void StoreATinyProduct() {
  const double value =
      FpuStoreDouble(FpuMultiply(FpuLoadDouble(0x1p-1000), FpuLoadDouble(0x1p-60)));
  PutReal(ConsoleOutput, FpuLoadDouble(value), 5, 2);
}

// Loads a denormal double as an operand.
void LoadADenormal() {
  volatile double denormal = 0x1p-1070;
  PutReal(ConsoleOutput, FpuAdd(FpuLoadDouble(denormal), FpuLoadDouble(1.0)), 5, 2);
}

struct MaskCase {
  const char* name;
  std::optional<std::uint8_t> mask;  // the override's first byte; none: no override
  std::string input;
  void (*body)();
  int status;
  std::string output;      // standard output, exactly
  const char* class_name;  // the failure reported, or nullptr for none
  const char* message;     // its message, without the end mark
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.name;
}

class MaskOverrideTest : public ::testing::TestWithParam<MaskCase> {
 protected:
  void SetUp() override {
    StartMessageSourceOver();
    fake->modules = {FakeModule{0x400000, 0x100000, "/opt/bin/prog"}};
  }
  void TearDown() override { StartMessageSourceOver(); }

  ScopedFakePlatform fake;
};

TEST_P(MaskOverrideTest, DecidesWhichConditionsEndTheRun) {
  const MaskCase& c = GetParam();
  if (c.mask) {
    // A machine that passes the keyboard test and holds the override.
    fake->keyboard_type = 7;
    fake->keyboard_subtype = 13 << 8;
    fake->mask_key_present = true;
    fake->mask_value = std::vector<std::uint8_t>{*c.mask, 0, 0, 0};
  }
  fake->input.reads = {testing::ReadStep{c.input}};
  const int status = RunFrame(StandardModuleTable(), c.body);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(fake->output.Written(), c.output);
  if (c.class_name == nullptr) {
    EXPECT_TRUE(fake->error.writes.empty()) << fake->error.Written();
    return;
  }
  ASSERT_EQ(fake->error.writes.size(), 2u) << fake->error.Written();
  EXPECT_EQ(fake->error.writes[1], "\r\n");
  EXPECT_TRUE(testing::MatchesExpectedText(
      testing::FailureReport("prog", {0, c.class_name, c.message}), fake->error.Written()))
      << fake->error.Written();
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskOverrideTest,
    ::testing::Values(
        // The control word at load: overflow and invalid operations trap.
        MaskCase{"overflow_traps_at_load", std::nullopt, "1e400\n", ReadStoreAndWrite, 1, "",
                 "EOverflow", "Floating point overflow"},
        MaskCase{"invalid_traps_at_load", std::nullopt, "1e5120\n-1e5120\n", ReadTwoAndWriteTheSum,
                 1, "", "EInvalidOp", "Invalid floating point operation"},
        MaskCase{"underflow_quiet_at_load", std::nullopt, "1e-400\n", ReadStoreAndWrite, 0,
                 " 0.00\r\n", nullptr, nullptr},
        // 63 masks everything.
        MaskCase{"all_masked_overflow_is_infinity", 63, "1e400\n", ReadStoreAndWrite, 0,
                 " +Inf\r\n", nullptr, nullptr},
        MaskCase{"all_masked_invalid_is_nan", 63, "1e5120\n-1e5120\n", ReadTwoAndWriteTheSum, 0,
                 "  Nan\r\n", nullptr, nullptr},
        // 0 masks nothing: an inexact conversion is sent to the invalid-operation failure.
        MaskCase{"none_masked_inexact_reading", 0, "0.1\n", ReadStoreAndWrite, 1, "", "EInvalidOp",
                 "Invalid floating point operation"},
        MaskCase{"none_masked_tiny_result", 0, "", StoreATinyProduct, 1, "", "EUnderflow",
                 "Floating point underflow"},
        // Only inexact results masked: a reading that underflows as a double.
        MaskCase{"underflow_unmasked_reading", 0x20, "1e-320\n", ReadStoreAndWrite, 1, "",
                 "EUnderflow", "Floating point underflow"},
        // Only denormal operands unmasked.
        MaskCase{"denormal_operand_unmasked", 0x3D, "", LoadADenormal, 1, "", "EUnderflow",
                 "Floating point underflow"}),
    [](const ::testing::TestParamInfo<MaskCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace tenreals
