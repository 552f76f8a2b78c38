// The software extended type against the x87: every operation over generated operands, under the
// programs' control word and under every other precision, rounding direction and mask set the
// oracle checks. TENREALS_DIFFERENTIAL_PAIRS sets the number of cases per operation and control
// word family (default 10^6) for a longer run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/x87/wide_integer.h"
#include "tests/oracle/extended_oracle.h"

namespace tenreals::oracle {
namespace {

long CasesPerOperation() {
  const char* text = std::getenv("TENREALS_DIFFERENTIAL_PAIRS");
  if (text != nullptr) {
    const long n = std::strtol(text, nullptr, 10);
    if (n > 0) return n;
  }
  return 1000000;
}

class ExtendedDifferential : public ::testing::TestWithParam<Operation> {};

// Runs `count` cases of the operation; `product_only` keeps to the programs' control word,
// otherwise every other control word takes its turn.
void RunCases(Operation op, long count, bool product_only, std::uint64_t seed) {
  Entropy entropy(seed);
  long mismatches = 0;
  char message[400];
  for (long i = 0; i < count; ++i) {
    const std::uint16_t control = product_only
                                      ? kDefaultFloatControlWord
                                      : kTestControlWords[1 + i % (kTestControlWordCount - 1)];
    const Case c = GenerateCase(op, control, entropy);
    if (!CheckCase(c, message, sizeof message)) {
      if (++mismatches <= 10) ADD_FAILURE() << message;
    }
  }
  std::printf("%-16s %s: %ld cases, %ld mismatches (%s wide arithmetic)\n", OperationName(op),
              product_only ? "programs' control word" : "other control words", count, mismatches,
              kWideArithmetic);
  EXPECT_EQ(mismatches, 0);
}

TEST_P(ExtendedDifferential, MatchesX87UnderTheProgramsControlWord) {
  if (!X87Available()) GTEST_SKIP() << "the x87 oracle is not available on this processor";
  RunCases(GetParam(), CasesPerOperation(), true, 0x1332 + static_cast<std::uint64_t>(GetParam()));
}

TEST_P(ExtendedDifferential, MatchesX87UnderOtherControlWords) {
  if (!X87Available()) GTEST_SKIP() << "the x87 oracle is not available on this processor";
  RunCases(GetParam(), CasesPerOperation(), false, 0x7777 + static_cast<std::uint64_t>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ExtendedDifferential,
                         ::testing::Values(Operation::kAdd, Operation::kSubtract,
                                           Operation::kMultiply, Operation::kDivide,
                                           Operation::kRoundToInteger, Operation::kCompare,
                                           Operation::kAbs, Operation::kNegate, Operation::kFromInt,
                                           Operation::kLoadDouble, Operation::kLoadFloat,
                                           Operation::kStoreDouble),
                         [](const ::testing::TestParamInfo<Operation>& param_info) {
                           std::string name;
                           for (const char* p = OperationName(param_info.param); *p != 0; ++p) {
                             if (*p != '-') name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace tenreals::oracle
