// A test fixture whose tests start and end on the programs' control word with every flag clear,
// whatever a test leaves behind.
#pragma once

#include <gtest/gtest.h>

#include "support/x87/float_unit.h"

namespace tenreals::testing {

class DefaultFloatUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

 private:
  static void Reset() {
    FloatControlWord = kDefaultFloatControlWord;
    ResetFloatUnit();
  }
};

}  // namespace tenreals::testing
