// The fast products, quotients and digit steps of normal numbers against the operations they
// stand for: where a fast form takes a case, the bits and the flags are the operation's; where
// the result lies near either end of the range, it leaves the case to the operation.
#include "support/x87/normal_arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>

#include "support/x87/extended.h"
#include "support/x87/float_unit.h"
#include "support/x87/wide_integer.h"
#include "tests/oracle/extended_oracle.h"

namespace tenreals {
namespace {

constexpr std::uint16_t kNearest64 = kDefaultFloatControlWord;

// A normal operand with an interesting significand and an exponent anywhere in the range, now
// and then at its ends.
Extended NormalOperand(oracle::Entropy& random) {
  const std::uint64_t significand = oracle::GenerateSignificand(random);
  std::uint16_t biased;
  switch (random.Below(4)) {
    case 0:
      biased = static_cast<std::uint16_t>(1 + random.Below(40));
      break;
    case 1:
      biased = static_cast<std::uint16_t>(kExtendedExponentMask - 1 - random.Below(40));
      break;
    default:
      biased = static_cast<std::uint16_t>(kExtendedExponentBias - 200 + random.Below(400));
      break;
  }
  return MakeExtended(random.Chance(2), biased, significand);
}

TEST(NormalArithmeticTest, ProductsAndQuotientsGiveTheOperationsBitsAndFlags) {
  oracle::Entropy random(0x243F6A8885A308D3ULL);
  int taken = 0;
  int left = 0;
  for (int round = 0; round < 300000; ++round) {
    const Extended a = NormalOperand(random);
    const Extended b = NormalOperand(random);
    const std::uint16_t flags = random.Chance(2) ? kFloatPrecision : 0;
    for (int operation = 0; operation < 3; ++operation) {
      FloatEnv fast{kNearest64, flags};
      FloatEnv general{kNearest64, flags};
      Extended result;
      bool took;
      Extended expected;
      if (operation == 0) {
        took = MultiplyNormal(a, b, result, fast);
        expected = Multiply(a, b, general);
      } else if (operation == 1) {
        took = DivideNormal(a, b, result, fast);
        expected = Divide(a, b, general);
      } else {
        took = DivideNormalByReciprocal(a, b, DivisorReciprocal(b.significand), result, fast);
        expected = Divide(a, b, general);
      }
      if (!took) {
        // Declined with nothing changed: the result lies near an end of the range.
        ASSERT_EQ(fast.status, flags);
        ++left;
        continue;
      }
      ++taken;
      ASSERT_EQ(result, expected) << "operation " << operation << " round " << round;
      ASSERT_EQ(fast.status, general.status) << "operation " << operation << " round " << round;
    }
  }
  EXPECT_GT(taken, 500000);
  EXPECT_GT(left, 10000);
}

// The same on the x87 itself, over the differential's operands for products and quotients.
TEST(NormalArithmeticTest, ProductsAndQuotientsMatchTheX87) {
  if (!oracle::X87Available()) GTEST_SKIP() << "the x87 oracle is not available on this processor";
  oracle::Entropy random(0x082EFA98EC4E6C89ULL);
  long taken = 0;
  long mismatches = 0;
  for (long i = 0; i < 400000; ++i) {
    const bool quotient = (i & 1) != 0;
    const oracle::Case c = oracle::GenerateCase(
        quotient ? oracle::Operation::kDivide : oracle::Operation::kMultiply, kNearest64, random);
    const oracle::Outcome hard = oracle::RunX87(c);
    for (int form = 0; form < (quotient ? 2 : 1); ++form) {
      FloatEnv env{kNearest64, 0};
      Extended result;
      const bool took =
          !quotient ? MultiplyNormal(c.a, c.b, result, env)
          : form == 0
              ? DivideNormal(c.a, c.b, result, env)
              : IsNormal(c.b) && DivideNormalByReciprocal(
                                     c.a, c.b, DivisorReciprocal(c.b.significand), result, env);
      if (!took) continue;
      ++taken;
      if (result != hard.value || env.status != hard.flags) {
        if (++mismatches <= 10) {
          char text[400];
          oracle::DescribeCase(c, text, sizeof text);
          ADD_FAILURE() << "form " << form << ": " << text;
        }
      }
    }
  }
  std::printf("fast products and quotients against the x87: %ld cases taken, %ld mismatches\n",
              taken, mismatches);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(taken, 100000);
}

// The quotient by a wide reciprocal against the division: random significands, and those where
// the product cannot decide, which it must decline (the exact quotients, a = b, a divisor that is
// a power of two) or may decline (within a hair of half a unit or of an exact quotient); where it
// takes a case, the bits and the flag are the division's.
TEST(NormalArithmeticTest, TheQuotientByAWideReciprocalIsTheDivisionWhereItDecides) {
  oracle::Entropy random(0x452821E638D01377ULL);
  constexpr std::int32_t kBias = kExtendedExponentBias;
  long taken = 0;
  long declined_near = 0;
  // Whether the quotient took the case, and then that it is the division's.
  auto check = [&](std::uint64_t a, std::uint64_t b, const char* kind) {
    const std::int32_t a_exponent = static_cast<std::int32_t>(random.Below(200)) - 100;
    const std::int32_t b_exponent = static_cast<std::int32_t>(random.Below(200)) - 100;
    Rounded64 quotient{};
    const bool took = QuotientByWideReciprocal(
        a, a_exponent, b_exponent, b == 1ULL << 63 ? WideInteger{} : WideReciprocal(b), quotient);
    if (!took) return false;
    FloatEnv env{kNearest64, 0};
    const Extended expected =
        Divide(MakeExtended(false, static_cast<std::uint16_t>(kBias + a_exponent), a),
               MakeExtended(false, static_cast<std::uint16_t>(kBias + b_exponent), b), env);
    EXPECT_EQ(MakeExtended(false, static_cast<std::uint16_t>(kBias + quotient.exponent),
                           quotient.significand),
              expected)
        << kind << std::hex << " a " << a << " b " << b;
    EXPECT_TRUE(quotient.inexact && (env.status & kFloatPrecision) != 0)
        << kind << std::hex << " a " << a << " b " << b;
    ++taken;
    return true;
  };
  auto significand = [&] { return oracle::GenerateSignificand(random) | 1ULL << 63; };
  for (int round = 0; round < 300000; ++round) {
    const std::uint64_t a = significand();
    const std::uint64_t b = significand();
    check(a, b, "random");
    EXPECT_FALSE(check(b, b, "a = b"));
    EXPECT_FALSE(check(a, 1ULL << 63, "a power of two"));
    // q * b and (q + 1/2) * b over 2^64, the quotient's 64 bits q (or q and a half) with one more
    // place when a is below b; a off by one either way.
    const std::uint64_t q = significand();
    const WideInteger product = MultiplyWords(q, b);
    for (const WideInteger point : {product, product + WideFromWord(b >> 1)}) {
      for (const std::uint64_t off : {~0ULL, 0ULL, 1ULL}) {
        const std::uint64_t near = point.high + off;
        if (near >> 63 == 0) continue;
        if (!check(near, b, "near a unit or half of one")) ++declined_near;
      }
    }
  }
  // The exact quotients of the divisions the scaling takes: k * 5^m over 10^m, whose
  // significand is that of 5^m (up to 10^27, where the powers are exact).
  std::uint64_t five = 1;
  for (int m = 1; m <= 27; ++m) {
    five *= 5;
    const std::uint64_t power = five << std::countl_zero(five);
    for (std::uint64_t k = 1; k < 2000 && k <= ~0ULL / five; ++k) {
      const std::uint64_t whole = k * five;
      EXPECT_FALSE(check(whole << std::countl_zero(whole), power, "exact"))
          << "k " << k << " m " << m;
    }
  }
  std::printf("quotients by a wide reciprocal: %ld taken, %ld near cases declined\n", taken,
              declined_near);
  EXPECT_GT(taken, 1000000);
  EXPECT_GT(declined_near, 10000);
}

TEST(NormalArithmeticTest, OperandsThatAreNotNormalAreLeftToTheOperation) {
  const Extended one = ExtendedFromUnsigned(1);
  const Extended others[] = {kExtendedPositiveZero, kExtendedPositiveInfinity,
                             MakeExtended(false, 0, 1),  // a denormal
                             MakeExtended(false, kExtendedExponentMask, 0xC000000000000000ULL)};
  for (const Extended& other : others) {
    FloatEnv env{kNearest64, 0};
    Extended result;
    EXPECT_FALSE(MultiplyNormal(one, other, result, env));
    EXPECT_FALSE(MultiplyNormal(other, one, result, env));
    EXPECT_FALSE(DivideNormal(other, one, result, env));
    EXPECT_FALSE(DivideNormal(one, other, result, env));
    EXPECT_FALSE(
        DivideNormalByReciprocal(other, one, DivisorReciprocal(one.significand), result, env));
    EXPECT_EQ(env.status, 0);
  }
}

TEST(NormalArithmeticTest, EachDigitStepIsTheProductWithTenAndTheSumRounded) {
  oracle::Entropy random(0x13198A2E03707344ULL);
  int inexact = 0;
  for (int round = 0; round < 20000; ++round) {
    // An exact start of up to 19 digits, then up to 60 more.
    std::uint64_t whole = 1 + random.Below(9);
    for (unsigned i = random.Below(19); i > 0; --i) whole = whole * 10 + random.Below(10);
    WideDigits wide(whole);
    FloatEnv env{kNearest64, 0};
    Extended steps = ExtendedFromUnsigned(whole);
    for (unsigned i = 1 + random.Below(60); i > 0 && !wide.Large(); --i) {
      const unsigned digit = random.Chance(3) ? 0 : static_cast<unsigned>(random.Below(10));
      wide.TakeDigit(digit);
      steps = Add(Multiply(steps, ExtendedFromUnsigned(10), env), ExtendedFromUnsigned(digit), env);
      ASSERT_EQ(wide.Value(), steps) << "round " << round;
      ASSERT_EQ(wide.Inexact(), (env.status & kFloatPrecision) != 0) << "round " << round;
    }
    inexact += wide.Inexact() ? 1 : 0;
  }
  EXPECT_GT(inexact, 1000);
}

TEST(NormalArithmeticTest, TheStepsPastTheDigitsAreTheProductsWithTenRounded) {
  // From any 64-bit start: around where the product with 10 takes a 68th bit (from
  // 0xCCCCCCCCCCCCCCCD on), at all ones (which rounds up to the next power of two), and the
  // generator's patterns; a digit other than 0 past them only makes the value inexact.
  const std::uint64_t starts[] = {
      0x8000000000000000ULL, 0x8000000000000003ULL, 0xCCCCCCCCCCCCCCCBULL, 0xCCCCCCCCCCCCCCCCULL,
      0xCCCCCCCCCCCCCCCDULL, 0xCCCCCCCCCCCCCCCEULL, 0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL};
  oracle::Entropy random(0x082EFA98EC4E6C89ULL);
  for (int round = 0; round < 20000; ++round) {
    const std::uint64_t start =
        round < 8 ? starts[round] : oracle::GenerateSignificand(random) | 1ULL << 63;
    const std::uint32_t count = 1 + static_cast<std::uint32_t>(random.Below(40));
    const bool nonzero = random.Chance(2);
    WideDigits wide(start);
    wide.TakeDigitsPast(count, nonzero);
    FloatEnv env{kNearest64, 0};
    Extended steps = ExtendedFromUnsigned(start);
    for (std::uint32_t i = 0; i < count; ++i)
      steps = Multiply(steps, ExtendedFromUnsigned(10), env);
    ASSERT_EQ(wide.Value(), steps) << "round " << round;
    ASSERT_EQ(wide.Inexact(), nonzero || (env.status & kFloatPrecision) != 0) << "round " << round;
  }
}

TEST(NormalArithmeticTest, TheNearestIntegerOfAProductIsTheRoundingToAnInteger) {
  oracle::Entropy random(0xA4093822299F31D0ULL);
  constexpr Extended kTenPower17 = ExtendedFromUnsigned(100000000000000000ULL);
  for (int round = 0; round < 200000; ++round) {
    // x below 16, as the digit strings take it, down to tiny values now and then.
    const auto exponent =
        static_cast<std::int32_t>(random.Chance(8) ? -70 + random.Below(70) : random.Below(4));
    const Extended x =
        MakeExtended(false, static_cast<std::uint16_t>(kExtendedExponentBias + exponent),
                     oracle::GenerateSignificand(random));
    const Rounded64 product =
        RoundProduct(x.significand, kTenPower17.significand, exponent - 63 - 7);
    bool inexact = false;
    const std::uint64_t integer = NearestInteger(product, inexact);
    FloatEnv env{kNearest64, 0};
    const Extended expected = RoundToInteger(Multiply(x, kTenPower17, env), env);
    ASSERT_EQ(ExtendedFromUnsigned(integer), expected) << "round " << round;
    ASSERT_EQ(inexact, (env.status & kFloatPrecision) != 0) << "round " << round;
  }
}

}  // namespace
}  // namespace tenreals
