#include "support/x87/unit_arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <ostream>
#include <random>

#include "support/platform/platform.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "tests/testlib/default_float_unit.h"

namespace tenreals {
namespace {

// What a run of arithmetic on the unit leaves: the value's bits, the unit's flags, and the fault
// delivered (its code, and the flags the unit held when it arrived), if any.
struct Outcome {
  std::uint64_t bits = 0;
  std::uint16_t status = 0;
  bool trapped = false;
  std::uint32_t code = 0;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << std::hex << "{bits " << o.bits << ", status " << o.status << ", trapped "
             << o.trapped << ", code " << o.code << "}";
}

struct Delivered {
  std::uint32_t code;
};

class UnitArithmeticTest : public testing::DefaultFloatUnitTest {
 protected:
  void SetUp() override {
    DefaultFloatUnitTest::SetUp();
    SetFloatTrapSink([](const platform::FaultRecord& fault) { throw Delivered{fault.code}; });
  }
  void TearDown() override {
    SetFloatTrapSink(nullptr);
    DefaultFloatUnitTest::TearDown();
  }

  // Runs `arithmetic` on a unit with `control` and `status`.
  static Outcome Run(std::uint16_t control, std::uint16_t status,
                     const std::function<std::uint64_t()>& arithmetic) {
    FloatUnit() = FloatEnv{control, status};
    Outcome outcome;
    try {
      outcome.bits = arithmetic();
    } catch (const Delivered& delivered) {
      outcome.trapped = true;
      outcome.code = delivered.code;
    }
    outcome.status = FloatUnit().status;
    return outcome;
  }
};

const double kMax = std::numeric_limits<double>::max();
const double kInfinity = std::numeric_limits<double>::infinity();
const double kDenormal = std::numeric_limits<double>::denorm_min();
const double kSignalingNaN = std::bit_cast<double>(0x7FF0000000000001ULL);
// On 32-bit x86 the compiler moves doubles through the x87's registers here and there (a double
// is returned in one), which quiets a signaling NaN before the operations see it, wherever it
// happens to move one: the cases with one are left out there.
#if defined(__i386__) || defined(_M_IX86)
constexpr bool kCopiesKeepSignalingNaNs = false;
#else
constexpr bool kCopiesKeepSignalingNaNs = true;
#endif
const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// The programs' control word, and others that unmask or mask conditions, round another way or
// keep fewer bits.
constexpr std::uint16_t kControlWords[] = {
    kDefaultFloatControlWord,
    0x1330,  // denormal operands trap
    0x1312,  // inexact results trap
    0x1300,  // underflow, denormals and inexact results trap too
    0x133F,  // nothing traps
    0x1B32,  // rounding up
    0x1232,  // 53-bit significand
};

// The signaling NaN above, or that NaN quieted by a copy.
bool IsSignalingNaN(double value) {
  return (std::bit_cast<std::uint64_t>(value) | 1ULL << 51) == 0x7FF8000000000001ULL;
}

struct Operands {
  double a;
  double b;
};
// Each pair in either order, so that which operand is loaded first shows where a trap arrives
// (a signaling NaN raises invalid operation when loaded, a denormal the denormal operand).
const Operands kOperands[] = {
    {1.5, 0.25},
    {0.1, 0.2},
    {kMax, kMax},
    {kMax, -kMax},
    {-kMax, -kMax},
    {kInfinity, 1.0},
    {kInfinity, -kInfinity},
    {kDenormal, 1.0},
    {kDenormal, kDenormal},
    {kSignalingNaN, kDenormal},
    {kQuietNaN, 2.0},
    {0.0, -0.0},
    {-0.0, -0.0},
    {1e-310, -3e-310},
    {0x1p-1022, 0x1p-1074},
    {1.0, 0x1p-60},
};

// The sum and the mean as the dialogues write them, against the same operations spelled out as
// checked operations one after the other: the same value, flags and trap, from every state of
// the unit.
TEST_F(UnitArithmeticTest, StatementsGiveWhatTheCheckedOperationsGiveInTurn) {
  constexpr float kTwo = 2.0f;
  for (const std::uint16_t control : kControlWords) {
    for (const std::uint16_t status : {std::uint16_t{0}, kFloatPrecision}) {
      for (const Operands forward : kOperands) {
        if (!kCopiesKeepSignalingNaNs && (IsSignalingNaN(forward.a) || IsSignalingNaN(forward.b))) {
          continue;
        }
        for (const Operands o : {forward, Operands{forward.b, forward.a}}) {
          const auto trace = ::testing::Message()
                             << std::hex << "control " << control << ", status " << status
                             << ", operands " << std::bit_cast<std::uint64_t>(o.a) << " "
                             << std::bit_cast<std::uint64_t>(o.b);
          SCOPED_TRACE(trace);
          const Outcome sum = Run(control, status, [&] {
            return std::bit_cast<std::uint64_t>(
                fpu::StoreDouble(fpu::LoadDouble(o.a) + fpu::LoadDouble(o.b)));
          });
          const Outcome sum_in_turn = Run(control, status, [&] {
            const Extended a = FpuLoadDouble(o.a);
            const Extended b = FpuLoadDouble(o.b);
            return std::bit_cast<std::uint64_t>(FpuStoreDouble(FpuAdd(a, b)));
          });
          EXPECT_EQ(sum, sum_in_turn);

          const Outcome mean = Run(control, status, [&] {
            return std::bit_cast<std::uint64_t>(fpu::StoreDouble(
                (fpu::LoadDouble(o.a) + fpu::LoadDouble(o.b)) / fpu::LoadFloat(kTwo)));
          });
          const Outcome mean_in_turn = Run(control, status, [&] {
            const Extended a = FpuLoadDouble(o.a);
            const Extended b = FpuLoadDouble(o.b);
            const Extended added = FpuAdd(a, b);
            return std::bit_cast<std::uint64_t>(
                FpuStoreDouble(FpuDivide(added, FpuLoadFloat(kTwo))));
          });
          EXPECT_EQ(mean, mean_in_turn);

          Extended value;
          Extended value_in_turn;
          const Outcome loaded = Run(control, status, [&] {
            value = fpu::Evaluate(fpu::LoadDouble(o.a));
            return value.significand;
          });
          const Outcome loaded_in_turn = Run(control, status, [&] {
            value_in_turn = FpuLoadDouble(o.a);
            return value_in_turn.significand;
          });
          EXPECT_EQ(value.sign_exponent, value_in_turn.sign_exponent);
          EXPECT_EQ(loaded, loaded_in_turn);
        }
      }
    }
  }
}

// The sum and the mean on many pairs of normal doubles, the ones the direct way takes: of one
// sign and of two, every distance between the exponents from 0 to 70 places, significands whose
// bits make the sum carry or cancel, fall on exactly half a step of either rounding or just
// beside it, and sums at the top and the bottom of the double range.
TEST_F(UnitArithmeticTest, SumsOfNormalDoublesGiveWhatTheCheckedOperationsGive) {
  constexpr float kTwo = 2.0f;
  std::mt19937_64 random(20261226);
  const std::uint64_t kFractions[] = {
      0, (1ULL << 52) - 1, 1, 1ULL << 51, 0x400, 0x3FF, 0x7FF, 0xC00, (1ULL << 52) - 0x400};
  int compared = 0;
  int inexact = 0;
  for (int shift = 0; shift <= 70; ++shift) {
    for (int trial = 0; trial < 80; ++trial) {
      const std::uint64_t fraction_a =
          trial < 9 ? kFractions[trial] : random() & ((1ULL << 52) - 1);
      const std::uint64_t fraction_b =
          trial < 18 ? kFractions[(trial * 5 + shift) % 9] : random() & ((1ULL << 52) - 1);
      // Mostly in the middle of the range, some at its top and some near its bottom.
      const std::uint64_t exponent_a = trial % 7 == 0    ? 2046 - (trial % 3)
                                       : trial % 11 == 0 ? 72 + trial % 5
                                                         : 1023 + trial % 40;
      const std::uint64_t exponent_b = exponent_a - static_cast<std::uint64_t>(shift);
      const std::uint64_t sign_a = trial % 2 == 0 ? 0 : 1ULL << 63;
      const std::uint64_t sign_b = trial % 4 < 2 ? sign_a : sign_a ^ 1ULL << 63;
      const double a = std::bit_cast<double>(sign_a | exponent_a << 52 | fraction_a);
      const double b = std::bit_cast<double>(sign_b | exponent_b << 52 | fraction_b);
      for (const std::uint16_t control : kControlWords) {
        for (const Operands o : {Operands{a, b}, Operands{b, a}}) {
          SCOPED_TRACE(::testing::Message() << std::hex << "control " << control << ", operands "
                                            << std::bit_cast<std::uint64_t>(o.a) << " "
                                            << std::bit_cast<std::uint64_t>(o.b));
          const Outcome sum = Run(control, 0, [&] {
            return std::bit_cast<std::uint64_t>(
                fpu::StoreDouble(fpu::LoadDouble(o.a) + fpu::LoadDouble(o.b)));
          });
          const Outcome sum_in_turn = Run(control, 0, [&] {
            const Extended x = FpuLoadDouble(o.a);
            const Extended y = FpuLoadDouble(o.b);
            return std::bit_cast<std::uint64_t>(FpuStoreDouble(FpuAdd(x, y)));
          });
          ASSERT_EQ(sum, sum_in_turn);
          const Outcome mean = Run(control, 0, [&] {
            return std::bit_cast<std::uint64_t>(fpu::StoreDouble(
                (fpu::LoadDouble(o.a) + fpu::LoadDouble(o.b)) / fpu::LoadFloat(kTwo)));
          });
          const Outcome mean_in_turn = Run(control, 0, [&] {
            const Extended x = FpuLoadDouble(o.a);
            const Extended y = FpuLoadDouble(o.b);
            return std::bit_cast<std::uint64_t>(
                FpuStoreDouble(FpuDivide(FpuAdd(x, y), FpuLoadFloat(kTwo))));
          });
          ASSERT_EQ(mean, mean_in_turn);
          ++compared;
          inexact += (sum.status & kFloatPrecision) != 0;
        }
      }
    }
  }
  EXPECT_EQ(compared, 71 * 80 * 7 * 2);
  // Most sums lose bits; those of equal exponents with few bits set do not.
  EXPECT_GT(inexact, compared / 2);
  EXPECT_LT(inexact, compared);
}

// Worked cases of where the conditions arrive.
TEST_F(UnitArithmeticTest, ATrapArrivesAtTheOperationThatRaisesIt) {
  const auto sum = [](double a, double b) {
    return [=] {
      return std::bit_cast<std::uint64_t>(
          fpu::StoreDouble(fpu::LoadDouble(a) + fpu::LoadDouble(b)));
    };
  };
  // Two largest doubles: the sum is an extended value, and only its store overflows.
  EXPECT_EQ(Run(kDefaultFloatControlWord, 0, sum(kMax, kMax)),
            (Outcome{0, kFloatOverflow | kFloatPrecision, true, platform::kStatusFloatOverflow}));
  // +Inf with -Inf is invalid at the addition; nothing is stored.
  EXPECT_EQ(Run(kDefaultFloatControlWord, 0, sum(kInfinity, -kInfinity)),
            (Outcome{0, kFloatInvalid, true, platform::kStatusFloatInvalidOperation}));
  // The left operand is loaded first: its invalid operation arrives before the right one's
  // denormal is loaded.
  if (kCopiesKeepSignalingNaNs) {
    EXPECT_EQ(Run(0x1330, 0, sum(kSignalingNaN, kDenormal)),
              (Outcome{0, kFloatInvalid, true, platform::kStatusFloatInvalidOperation}));
    EXPECT_EQ(Run(0x1330, 0, sum(kDenormal, kSignalingNaN)),
              (Outcome{0, kFloatDenormal, true, platform::kStatusFloatDenormalOperand}));
  } else {
    std::cout << "note: doubles move through the x87's registers here, which quiets a signaling "
                 "NaN, so the order of the loads is not shown by one\n";
  }
  // Masked conditions only raise their flags, which stay with the unit.
  EXPECT_EQ(
      Run(kDefaultFloatControlWord, 0, sum(0.1, 0.2)),
      (Outcome{std::bit_cast<std::uint64_t>(0.30000000000000004), kFloatPrecision, false, 0}));
  EXPECT_EQ(Run(kDefaultFloatControlWord, kFloatUnderflow, sum(1.5, 0.25)),
            (Outcome{std::bit_cast<std::uint64_t>(1.75), kFloatUnderflow, false, 0}));
}

}  // namespace
}  // namespace tenreals
