// Hand-picked cases of the software extended type, with results worked out by hand: the rounding
// ties, the edges of the ranges, the flags and the special operands. They run on every processor;
// the differential suite compares with the x87 where there is one.
#include "support/x87/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "support/startup/program_frame.h"
#include "tests/testlib/extended_print.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

// Bits 8 and 9 of a control word select the precision, bits 10 and 11 the rounding direction, and
// the low six bits mask one condition each. The words below change one field of this one at a
// time: 0x177F adds 0x0400 for rounding down, 0x127F lowers the precision field from 3 to 2.
constexpr std::uint16_t kMasked = 0x137F;      // 64 bits, nearest, all masked
constexpr std::uint16_t kMaskedDown = 0x177F;  // toward minus infinity
constexpr std::uint16_t kMaskedUp = 0x1B7F;    // toward plus infinity
constexpr std::uint16_t kMaskedZero = 0x1F7F;  // toward zero
constexpr std::uint16_t kMasked53 = 0x127F;    // 53 bits, nearest
constexpr std::uint16_t kMasked24 = 0x107F;    // 24 bits, nearest
// Clears bit 4 of kMasked, the underflow mask, and nothing else. With it clear, an exact tiny
// result is flagged too, which the masked rows do not expect.
constexpr std::uint16_t kUnderflowUnmasked = 0x136F;

// Short names so that a table row can write its expected status as a sum such as O | P. The tests
// compare the whole status, so a flag too many fails a row just as a missing one does.
constexpr std::uint16_t I = kFloatInvalid;
constexpr std::uint16_t D = kFloatDenormal;
constexpr std::uint16_t Z = kFloatZeroDivide;
constexpr std::uint16_t O = kFloatOverflow;
constexpr std::uint16_t U = kFloatUnderflow;
constexpr std::uint16_t P = kFloatPrecision;

// Takes the sign and exponent first, as the value is read, while the aggregate holds the
// significand first. Bit 15 is the sign and the integer bit is explicit, so a normal value is
// significand * 2^(exponent - 16383 - 63): X(0x4000, 0xC000000000000000) is 1.5 * 2^1 = 3.
constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

constexpr Extended kOne = X(0x3FFF, 0x8000000000000000);
constexpr Extended kTwo = X(0x4000, 0x8000000000000000);
constexpr Extended kThree = X(0x4000, 0xC000000000000000);
constexpr Extended kHalf = X(0x3FFE, 0x8000000000000000);
constexpr Extended kZero = X(0x0000, 0);
constexpr Extended kMinusZero = X(0x8000, 0);
constexpr Extended kInf = X(0x7FFF, 0x8000000000000000);
constexpr Extended kMinusInf = X(0xFFFF, 0x8000000000000000);
constexpr Extended kMax = X(0x7FFE, 0xFFFFFFFFFFFFFFFF);
constexpr Extended kMinNormal = X(0x0001, 0x8000000000000000);
// Exponent field 0 has the same scale as field 1, so one unit here is 2^(1 - 16383 - 63) =
// 2^-16445.
constexpr Extended kMinDenormal = X(0x0000, 0x0000000000000001);
// The answer expected for a masked invalid operation without a NaN operand to pass on: sign set,
// quiet bit set, the rest of the fraction zero.
constexpr Extended kDefaultNaN = X(0xFFFF, 0xC000000000000000);
constexpr Extended kQuietNaN = X(0x7FFF, 0xC000000000001234);
// Signalling because bit 62 is clear while the fraction is not zero. Quieting sets that bit and
// keeps the rest, hence the 0xC000000000005678 in the expected results.
constexpr Extended kSignalingNaN = X(0x7FFF, 0x8000000000005678);
// A nonzero exponent with the integer bit clear. The x87 takes no such encoding as a number, so
// arithmetic on it is an invalid operation.
constexpr Extended kUnnormal = X(0x4000, 0x4000000000000000);
constexpr Extended kPseudoInfinity = X(0x7FFF, 0x0000000000000000);
// Exponent field 0 with the integer bit set. It has the value of kMinNormal in another encoding,
// so results come back as kMinNormal, with the denormal flag for having read it.
constexpr Extended kPseudoDenormal = X(0x0000, 0x8000000000000000);

enum class Op { kAdd, kSubtract, kMultiply, kDivide, kRound };

// One operation with its operands, the control word it runs under, and the exact encoding and
// complete set of flags it has to give.
struct ArithmeticCase {
  const char* what;
  Op op;
  std::uint16_t control;
  Extended a;
  // Not read for Op::kRound; those rows put kZero here.
  Extended b;
  Extended expected;
  std::uint16_t flags;
};

// Reduced precision still gives a 64-bit significand, with the low bits zero: 1/3 at 53 bits cuts
// the low 11 bits, 0x2AA, which is under half (0x400), so it stays at ...A800. For a denormal the
// cut stays at the same bit position: 0x00000478210ABDB0 has 21 leading zeros and keeps 32 bits,
// and its low 11 bits, 0x5B0, are above half, so ...B800 goes up to ...C000.
constexpr ArithmeticCase kArithmeticCases[] = {
    // Rounding at 64 bits, to nearest with ties to even.
    {"1 + 2^-64 is a tie, kept even", Op::kAdd, kMasked, kOne, X(0x3FBF, 1ULL << 63), kOne, P},
    {"1 + 3*2^-65 rounds up", Op::kAdd, kMasked, kOne, X(0x3FBF, 0xC000000000000000),
     X(0x3FFF, 0x8000000000000001), P},
    {"odd + half ulp rounds to the even neighbour above", Op::kAdd, kMasked,
     X(0x3FFF, 0x8000000000000001), X(0x3FBF, 1ULL << 63), X(0x3FFF, 0x8000000000000002), P},
    {"all ones + half ulp carries into the exponent", Op::kAdd, kMasked,
     X(0x3FFF, 0xFFFFFFFFFFFFFFFF), X(0x3FBF, 1ULL << 63), kTwo, P},
    {"1/3", Op::kDivide, kMasked, kOne, kThree, X(0x3FFD, 0xAAAAAAAAAAAAAAAB), P},
    {"2/3", Op::kDivide, kMasked, kTwo, kThree, X(0x3FFE, 0xAAAAAAAAAAAAAAAB), P},
    {"1/3 toward zero", Op::kDivide, kMaskedZero, kOne, kThree, X(0x3FFD, 0xAAAAAAAAAAAAAAAA), P},
    {"1/3 at 53 bits", Op::kDivide, kMasked53, kOne, kThree, X(0x3FFD, 0xAAAAAAAAAAAAA800), P},
    {"1/3 at 24 bits", Op::kDivide, kMasked24, kOne, kThree, X(0x3FFD, 0xAAAAAB0000000000), P},
    {"3 * 3 exact", Op::kMultiply, kMasked, kThree, kThree, X(0x4002, 0x9000000000000000), 0},
    {"(2^64-1)^2 rounds up to 2^128 - 2^65", Op::kMultiply, kMasked, X(0x403E, 0xFFFFFFFFFFFFFFFF),
     X(0x403E, 0xFFFFFFFFFFFFFFFF), X(0x407E, 0xFFFFFFFFFFFFFFFE), P},
    {"cancellation is exact", Op::kSubtract, kMasked, X(0x3FFF, 0x8000000000000001), kOne,
     X(0x3FC0, 0x8000000000000000), 0},
    {"1 - 2^-70 rounds back to 1", Op::kSubtract, kMasked, kOne, X(0x3FB9, 1ULL << 63), kOne, P},
    {"1 - 2^-70 toward zero", Op::kSubtract, kMaskedZero, kOne, X(0x3FB9, 1ULL << 63),
     X(0x3FFE, 0xFFFFFFFFFFFFFFFF), P},
    // Zeros and their signs.
    {"+0 + -0 is +0", Op::kAdd, kMasked, kZero, kMinusZero, kZero, 0},
    {"+0 + -0 rounding down is -0", Op::kAdd, kMaskedDown, kZero, kMinusZero, kMinusZero, 0},
    {"-0 + -0 is -0", Op::kAdd, kMasked, kMinusZero, kMinusZero, kMinusZero, 0},
    {"1 - 1 is +0", Op::kSubtract, kMasked, kOne, kOne, kZero, 0},
    {"1 - 1 rounding down is -0", Op::kSubtract, kMaskedDown, kOne, kOne, kMinusZero, 0},
    {"-0 * 3 is -0", Op::kMultiply, kMasked, kMinusZero, kThree, kMinusZero, 0},
    {"0 / -3 is -0", Op::kDivide, kMasked, kZero, Negate(kThree), kMinusZero, 0},
    // Overflow.
    {"max * 2 overflows to infinity", Op::kMultiply, kMasked, kMax, kTwo, kInf, O | P},
    {"max * 2 toward zero stays at max", Op::kMultiply, kMaskedZero, kMax, kTwo, kMax, O | P},
    {"-max * 2 rounding up stays at -max", Op::kMultiply, kMaskedUp, Negate(kMax), kTwo,
     Negate(kMax), O | P},
    {"max * 2 toward zero at 24 bits: the largest 24-bit value", Op::kMultiply, 0x1C7F, kMax, kTwo,
     X(0x7FFE, 0xFFFFFF0000000000), O | P},
    {"max + max overflows", Op::kAdd, kMasked, kMax, kMax, kInf, O | P},
    // Underflow: gradual, flagged when tiny and inexact while masked.
    {"smallest normal / 2 is an exact denormal", Op::kDivide, kMasked, kMinNormal, kTwo,
     X(0x0000, 0x4000000000000000), 0},
    {"smallest normal / 2 with underflow unmasked", Op::kDivide, kUnderflowUnmasked, kMinNormal,
     kTwo, X(0x0000, 0x4000000000000000), U},
    {"smallest denormal / 2 is a tie, rounded to even zero", Op::kDivide, kMasked, kMinDenormal,
     kTwo, kZero, D | U | P},
    {"3 * smallest denormal / 2 rounds to 2 units", Op::kMultiply, kMasked,
     X(0x0000, 0x0000000000000003), kHalf, X(0x0000, 0x0000000000000002), D | U | P},
    {"a denormal sum carrying into the smallest normal", Op::kAdd, kMasked,
     X(0x0000, 0x7FFFFFFFFFFFFFFF), kMinDenormal, kMinNormal, D},
    {"at 53 bits a denormal keeps 53 - (leading zeros) bits", Op::kAdd, kMasked53, kZero,
     X(0x0000, 0x00000478210ABDB0), X(0x0000, 0x00000478210AC000), D | U | P},
    {"the pseudo-denormal is read as the smallest normal", Op::kAdd, kMasked, kPseudoDenormal,
     kZero, kMinNormal, D},
    // Invalid operations and NaNs.
    {"inf - inf", Op::kAdd, kMasked, kInf, kMinusInf, kDefaultNaN, I},
    {"0 * inf", Op::kMultiply, kMasked, kZero, kInf, kDefaultNaN, I},
    {"0 / 0", Op::kDivide, kMasked, kZero, kMinusZero, kDefaultNaN, I},
    {"inf / inf", Op::kDivide, kMasked, kInf, kMinusInf, kDefaultNaN, I},
    {"an unnormal operand", Op::kAdd, kMasked, kUnnormal, kOne, kDefaultNaN, I},
    {"a pseudo-infinity beats a quiet NaN", Op::kMultiply, kMasked, kQuietNaN, kPseudoInfinity,
     kDefaultNaN, I},
    {"a quiet NaN passes through", Op::kAdd, kMasked, kOne, kQuietNaN, kQuietNaN, 0},
    {"a signalling NaN is quieted", Op::kMultiply, kMasked, kSignalingNaN, kOne,
     X(0x7FFF, 0xC000000000005678), I},
    {"a quiet NaN wins over a signalling one", Op::kAdd, kMasked, kSignalingNaN, kQuietNaN,
     kQuietNaN, I},
    {"of two quiet NaNs the larger significand wins", Op::kSubtract, kMasked, kQuietNaN,
     X(0xFFFF, 0xC000000000009999), X(0xFFFF, 0xC000000000009999), 0},
    {"a NaN operand of subtract keeps its sign", Op::kSubtract, kMasked, kOne, kQuietNaN, kQuietNaN,
     0},
    {"a NaN hides a denormal operand", Op::kAdd, kMasked, kQuietNaN, kMinDenormal, kQuietNaN, 0},
    // Division by zero.
    {"1 / 0", Op::kDivide, kMasked, kOne, kZero, kInf, Z},
    {"-1 / +0", Op::kDivide, kMasked, Negate(kOne), kZero, kMinusInf, Z},
    {"denormal / 0 raises only zero-divide", Op::kDivide, kMasked, kMinDenormal, kMinusZero,
     kMinusInf, Z},
    {"inf / 0 is no division by zero", Op::kDivide, kMasked, kInf, kZero, kInf, 0},
    {"0 / denormal", Op::kDivide, kMasked, kZero, kMinDenormal, kZero, D},
    // Rounding to an integer.
    {"2.5 to nearest is 2", Op::kRound, kMasked, X(0x4000, 0xA000000000000000), kZero, kTwo, P},
    {"3.5 to nearest is 4", Op::kRound, kMasked, X(0x4000, 0xE000000000000000), kZero,
     X(0x4001, 0x8000000000000000), P},
    {"-0.5 to nearest is -0", Op::kRound, kMasked, Negate(kHalf), kZero, kMinusZero, P},
    {"0.5 rounding up is 1", Op::kRound, kMaskedUp, kHalf, kZero, kOne, P},
    {"-0.5 rounding down is -1", Op::kRound, kMaskedDown, Negate(kHalf), kZero, Negate(kOne), P},
    {"a denormal rounds to 0", Op::kRound, kMasked, kMinDenormal, kZero, kZero, D | P},
    {"2^62 + 0.5 is a tie at the last bit", Op::kRound, kMasked, X(0x403D, 0x8000000000000001),
     kZero, X(0x403D, 0x8000000000000000), P},
    {"an integer is kept", Op::kRound, kMasked, X(0x403E, 0xFFFFFFFFFFFFFFFF), kZero,
     X(0x403E, 0xFFFFFFFFFFFFFFFF), 0},
    {"the precision control does not apply", Op::kRound, kMasked24, X(0x403E, 0xFFFFFFFFFFFFFFFF),
     kZero, X(0x403E, 0xFFFFFFFFFFFFFFFF), 0},
    {"a signalling NaN", Op::kRound, kMasked, kSignalingNaN, kZero, X(0x7FFF, 0xC000000000005678),
     I},
};

// Runs each row in an environment of its own whose status starts at 0, so the status afterwards is
// exactly what that one operation raised.
TEST(Extended, ArithmeticMatchesHandWorkedResults) {
  for (const ArithmeticCase& c : kArithmeticCases) {
    FloatEnv env{c.control, 0};
    Extended r;
    // Nothing else assigns r, so a new Op needs its own case here before a row can use it.
    switch (c.op) {
      case Op::kAdd:
        r = Add(c.a, c.b, env);
        break;
      case Op::kSubtract:
        r = Subtract(c.a, c.b, env);
        break;
      case Op::kMultiply:
        r = Multiply(c.a, c.b, env);
        break;
      case Op::kDivide:
        r = Divide(c.a, c.b, env);
        break;
      case Op::kRound:
        r = RoundToInteger(c.a, env);
        break;
    }
    // Compares encodings rather than numeric values, so the sign of a zero and the payload of a
    // NaN count as well.
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(env.status, c.flags) << c.what;
  }
}

// Guards the accumulation that lets a caller run several operations and look at the flags once at
// the end.
TEST(Extended, FlagsAreStickyAndOnlyAdded) {
  // Starts with two flags that neither operation below raises, so an operation that cleared or
  // overwrote the status would show. 1 + 1 is exact and must leave it as it is; 1/3 is inexact and
  // may only add P.
  FloatEnv env{kMasked, I | Z};
  EXPECT_EQ(Add(kOne, kOne, env), kTwo);
  EXPECT_EQ(env.status, I | Z);
  Divide(kOne, kThree, env);
  EXPECT_EQ(env.status, I | Z | P);
}

// A store to double: the extended value, the control word, and the bits and flags expected.
struct StoreCase {
  const char* what;
  std::uint16_t control;
  Extended value;
  // Kept as bits because comparing doubles would take -0 for +0 and would never find a NaN equal
  // to itself.
  std::uint64_t expected;
  std::uint16_t flags;
};

// A normal double keeps 53 of the 64 bits, so the low 11 are cut and 0x400 is the tie. Tininess is
// judged after rounding to 53 bits with no limit on the exponent. Just below 2^-1022, a
// significand ending in FC00 is a tie that goes up to 2^-1022 and is not tiny; one ending in FBFF
// goes down to ...F800 and is tiny, although the denormal rounding, one bit shorter, still
// delivers the smallest normal.
constexpr StoreCase kStoreCases[] = {
    {"1", kMasked, kOne, 0x3FF0000000000000, 0},
    {"1 + 2^-53 is a tie, kept even", kMasked, X(0x3FFF, 0x8000000000000400), 0x3FF0000000000000,
     P},
    {"1 + 3*2^-54 rounds up", kMasked, X(0x3FFF, 0x8000000000000600), 0x3FF0000000000001, P},
    {"1 + 3*2^-54 toward zero", kMaskedZero, X(0x3FFF, 0x8000000000000600), 0x3FF0000000000000, P},
    {"-0", kMasked, kMinusZero, 0x8000000000000000, 0},
    {"the largest double", kMasked, X(0x43FE, 0xFFFFFFFFFFFFF800), 0x7FEFFFFFFFFFFFFF, 0},
    {"just below the overflow tie", kMasked, X(0x43FE, 0xFFFFFFFFFFFFFBFF), 0x7FEFFFFFFFFFFFFF, P},
    {"the overflow tie rounds to infinity", kMasked, X(0x43FE, 0xFFFFFFFFFFFFFC00),
     0x7FF0000000000000, O | P},
    {"the overflow tie toward zero rounds to the largest double", kMaskedZero,
     X(0x43FE, 0xFFFFFFFFFFFFFC00), 0x7FEFFFFFFFFFFFFF, P},
    {"2^1024 toward zero overflows to the largest double", kMaskedZero,
     X(0x43FF, 0x8000000000000000), 0x7FEFFFFFFFFFFFFF, O | P},
    {"2^1024 overflows", kMasked, X(0x43FF, 0x8000000000000000), 0x7FF0000000000000, O | P},
    {"2^-1064 is an exact denormal double", kMasked, X(0x3BCD + 10, 0x8000000000000000),
     0x0000000000000400, 0},
    {"2^-1075 is a tie, rounded to even zero", kMasked, X(0x3BCC, 0x8000000000000000), 0, U | P},
    {"3*2^-1075 rounds to 2 units", kMasked, X(0x3BCD, 0xC000000000000000), 2, U | P},
    {"rounds up to the smallest normal, not tiny after rounding", kMasked,
     X(0x3C00, 0xFFFFFFFFFFFFFC00), 0x0010000000000000, P},
    {"rounds up to the smallest normal, tiny after rounding", kMasked,
     X(0x3C00, 0xFFFFFFFFFFFFFBFF), 0x0010000000000000, U | P},
    {"an exact denormal with underflow unmasked", kUnderflowUnmasked, X(0x3BCD, 0x8000000000000000),
     1, U},
    {"an extended denormal is no denormal operand here", kMasked, kMinDenormal, 0, U | P},
    {"infinity", kMasked, kMinusInf, 0xFFF0000000000000, 0},
    {"a quiet NaN keeps its top fraction bits", kMasked, X(0xFFFF, 0xC000000000001800),
     0xFFF8000000000003, 0},
    {"a signalling NaN is quieted", kMasked, X(0x7FFF, 0x8000000000000800), 0x7FF8000000000001, I},
    {"an unsupported value", kMasked, kUnnormal, 0xFFF8000000000000, I},
};

// The precision field plays no part in these rows; the format of the destination sets where the
// value is rounded. Overflow is likewise judged on the rounded result: the tie below 2^1024
// rounded toward zero stays in range and raises only P, while 2^1024 itself raises O as well.
TEST(Extended, StoreAsDoubleRoundsAndFlagsAsTheX87) {
  for (const StoreCase& c : kStoreCases) {
    FloatEnv env{c.control, 0};
    const double d = ExtendedToDouble(c.value, env);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(d), c.expected) << c.what;
    EXPECT_EQ(env.status, c.flags) << c.what;
  }
}

// A load from either narrower format; one table serves both.
struct LoadCase {
  const char* what;
  // The double's bits, or the float's in the low 32 when is_float is set.
  std::uint64_t bits;
  bool is_float;
  Extended expected;
  std::uint16_t flags;
};

// A denormal double or float becomes a normal extended value, since the wider exponent range holds
// it: the smallest double, 2^-1074, gets exponent 16383 - 1074 = 0x3BCD. The denormal flag reports
// the operand, not the result.
constexpr LoadCase kLoadCases[] = {
    {"0.1", 0x3FB999999999999A, false, X(0x3FFB, 0xCCCCCCCCCCCCD000), 0},
    {"-0", 0x8000000000000000, false, kMinusZero, 0},
    {"the smallest denormal double", 1, false, X(0x3BCD, 0x8000000000000000), D},
    {"the largest denormal double", 0x000FFFFFFFFFFFFF, false, X(0x3C00, 0xFFFFFFFFFFFFF000), D},
    {"the largest double", 0x7FEFFFFFFFFFFFFF, false, X(0x43FE, 0xFFFFFFFFFFFFF800), 0},
    {"-infinity", 0xFFF0000000000000, false, kMinusInf, 0},
    {"a signalling NaN is quieted", 0x7FF0000000000001, false, X(0x7FFF, 0xC000000000000800), I},
    {"a quiet NaN", 0xFFF8000000000000, false, kDefaultNaN, 0},
    {"0.1f", 0x3DCCCCCD, true, X(0x3FFB, 0xCCCCCD0000000000), 0},
    {"the smallest denormal float", 1, true, X(0x3F6A, 0x8000000000000000), D},
    {"a signalling float NaN", 0xFF800001, true, X(0xFFFF, 0xC000010000000000), I},
};

// The extended format holds every finite double and float exactly, so no row expects P, and one
// control word is enough because there is nothing to round.
TEST(Extended, LoadsAreExact) {
  for (const LoadCase& c : kLoadCases) {
    FloatEnv env{kMasked, 0};
    // The operand goes in through bit_cast, so that signalling NaNs and denormals are given by
    // their exact bits.
    const Extended r =
        c.is_float
            ? ExtendedFromFloat(std::bit_cast<float>(static_cast<std::uint32_t>(c.bits)), env)
            : ExtendedFromDouble(std::bit_cast<double>(c.bits), env);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(env.status, c.flags) << c.what;
  }
}

// Ties the predicate to the arithmetic: what IsUnsupported reports must be what Add refuses, so
// the two cannot drift apart unnoticed.
TEST(Extended, UnsupportedEncodingsAreTheOnesTheArithmeticRefuses) {
  struct Case {
    Extended x;
    bool unsupported;
  };
  // The supported half has the near misses: the denormals, whose exponent field of 0 allows a
  // clear integer bit, and both kinds of NaN.
  const Case cases[] = {
      {kUnnormal, true},
      {X(0x0001, 0x7FFFFFFFFFFFFFFF), true},  // an unnormal at the smallest exponent
      {kPseudoInfinity, true},
      {X(0xFFFF, 0x4000000000000000), true},  // a pseudo-NaN
      {kZero, false},
      {kMinusZero, false},
      {kMinDenormal, false},
      {kPseudoDenormal, false},
      {kMinNormal, false},
      {kOne, false},
      {kMax, false},
      {kInf, false},
      {kQuietNaN, false},
      {kSignalingNaN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUnsupported(c.x), c.unsupported) << c.x;
    // Against a quiet NaN only an unsupported operand gives the default NaN.
    FloatEnv env{kMasked, 0};
    // kQuietNaN differs from kDefaultNaN in sign and payload, so the two outcomes cannot be
    // confused. Each supported operand, the signalling NaN included, lets kQuietNaN through.
    EXPECT_EQ(Add(c.x, kQuietNaN, env) == kDefaultNaN, c.unsupported) << c.x;
  }
}

// No environment is passed: 32 bits fit in the significand, so there is neither rounding nor a
// flag to report.
TEST(Extended, FromIntIsExact) {
  struct Case {
    std::int32_t value;
    Extended expected;
  };
  // The highest set bit gives the exponent and is shifted up to bit 63: 10 is 1010 in binary, its
  // top bit is bit 3, so the exponent is 0x3FFF + 3 = 0x4002 and the significand
  // 0xA000000000000000. The smallest int is the case whose magnitude, 2^31, does not fit in an
  // int32_t.
  const Case cases[] = {
      {0, kZero},
      {1, kOne},
      {-3, Negate(kThree)},
      {10, X(0x4002, 0xA000000000000000)},
      {2147483647, X(0x401D, 0xFFFFFFFE00000000)},
      {-2147483647 - 1, X(0xC01E, 0x8000000000000000)},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtendedFromInt(c.value), c.expected) << c.value;
}

TEST(Extended, FromUnsignedIsExact) {
  struct Case {
    std::uint64_t value;
    Extended expected;
  };
  // 2^53 + 1 would lose its last bit on a way through double, and the two largest values have bit
  // 63 set, which a conversion through a signed integer would turn negative.
  const Case cases[] = {
      {0, kZero},
      {1, kOne},
      {3, kThree},
      {(1ULL << 53) + 1, X(0x4034, 0x8000000000000400)},
      {1ULL << 63, X(0x403E, 0x8000000000000000)},
      {~0ULL, X(0x403E, 0xFFFFFFFFFFFFFFFF)},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtendedFromUnsigned(c.value), c.expected) << c.value;
  // Holds the conversion to being usable in constant expressions; if it stops being so, this test
  // no longer compiles.
  static_assert(ExtendedFromUnsigned(10) == X(0x4002, 0xA000000000000000));
}

// Ordering goes by value, not by encoding: the two zeros are equal, and so are the pseudo-denormal
// and the smallest normal.
TEST(Extended, CompareFollowsFcom) {
  struct Case {
    Extended a;
    Extended b;
    Ordering expected;
    std::uint16_t flags;
  };
  // A quiet NaN raises invalid here, as FCOM does; the unordered compare FUCOM would stay silent.
  // Denormal operands are flagged even though the comparison itself is exact.
  const Case cases[] = {
      {kOne, kTwo, Ordering::kLess, 0},
      {kTwo, kOne, Ordering::kGreater, 0},
      {kZero, kMinusZero, Ordering::kEqual, 0},
      {Negate(kTwo), Negate(kOne), Ordering::kLess, 0},
      {kMinusInf, Negate(kMax), Ordering::kLess, 0},
      {kInf, kInf, Ordering::kEqual, 0},
      {kMinDenormal, kZero, Ordering::kGreater, D},
      {kPseudoDenormal, kMinNormal, Ordering::kEqual, D},
      {kOne, kQuietNaN, Ordering::kUnordered, I},
      {kUnnormal, kOne, Ordering::kUnordered, I},
  };
  for (const auto& c : cases) {
    FloatEnv env{kMasked, 0};
    EXPECT_EQ(Compare(c.a, c.b, env), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(env.status, c.flags) << c.a << " vs " << c.b;
  }
}

// Both work on the sign bit alone and take no environment. A signalling NaN therefore keeps its
// quiet bit clear, where an arithmetic operation would have quieted it.
TEST(Extended, SignChangesTouchOnlyTheSign) {
  EXPECT_EQ(Abs(Negate(kOne)), kOne);
  EXPECT_EQ(Negate(kZero), kMinusZero);
  EXPECT_EQ(Abs(kDefaultNaN), X(0x7FFF, 0xC000000000000000));
  EXPECT_EQ(Negate(kSignalingNaN), X(0xFFFF, 0x8000000000005678));
}

TEST(Extended, IntegralValueReadsTheInteger) {
  struct Case {
    Extended x;
    std::uint64_t expected;
  };
  // The value is the significand shifted right by 63 less the unbiased exponent. For 12345 the
  // exponent is 0x400C - 0x3FFF = 13, and 0xC0E4000000000000 shifted right by 50 is 0x3039. At
  // exponent 0x403E the shift is 0 and all 64 bits are used, so the result has to be unsigned.
  const Case cases[] = {
      {kZero, 0},
      {kOne, 1},
      {X(0x400C, 0xC0E4000000000000), 12345},
      {X(0x403E, 0x8000000000000001), 0x8000000000000001},
      {X(0x403E, 0xFFFFFFFFFFFFFFFF), 0xFFFFFFFFFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(IntegralValue(c.x), c.expected) << c.x;
}

// The checked operations act on the process's unit. With every condition masked they only leave
// their flags there.
TEST(Extended, CheckedOperationsRaiseOnTheProcessUnit) {
  // The control word belongs to the whole process, so it is put back at the end for the tests that
  // run after this one.
  const std::uint16_t saved = FloatControlWord;
  FloatControlWord = kMasked;
  ResetFloatUnit();
  EXPECT_EQ(FpuDivide(kOne, kThree), X(0x3FFD, 0xAAAAAAAAAAAAAAAB));
  EXPECT_EQ(FloatUnit().status, P);
  EXPECT_EQ(FpuMultiply(kMax, kTwo), kInf);
  EXPECT_EQ(FpuStoreDouble(kOne), 1.0);
  EXPECT_EQ(FpuCompare(kOne, kZero), Ordering::kGreater);
  // The flags have added up since the reset: P from the division, O and P from the overflowing
  // product. The store and the comparison are exact and add none.
  EXPECT_EQ(FloatUnit().status, O | P);
  // The smallest denormal double is the one operand here that adds D. Rounding 0.5 to 0 further
  // down raises P, which is already set.
  EXPECT_EQ(FpuLoadDouble(std::bit_cast<double>(std::uint64_t{1})), X(0x3BCD, 1ULL << 63));
  EXPECT_EQ(FpuAdd(kOne, kOne), kTwo);
  EXPECT_EQ(FpuSubtract(kOne, kOne), kZero);
  EXPECT_EQ(FpuRoundToInteger(kHalf), kZero);
  EXPECT_EQ(FpuLoadFloat(1.0f), kOne);
  EXPECT_EQ(FloatUnit().status, O | P | D);
  FloatControlWord = saved;
  ResetFloatUnit();
}

// An unmasked condition of a checked operation reaches the top-level trap as its platform fault,
// placed just after the call: two call sites give two places, one site always the same.
std::uint32_t g_fault_code = 0;
// Zero means that no fault was recorded.
std::uintptr_t g_fault_place = 0;

// Only copies the record into the globals, where the test reads it after the frame has ended.
TObject* RecordFault(const platform::FaultRecord& fault) {
  g_fault_code = fault.code;
  g_fault_place = fault.position;
  return nullptr;
}

// The second entry sets the hook when the frame starts up and clears it at shutdown, so the
// recording lasts for one frame.
constexpr ModuleEntry kRecordingModules[] = {
    {CoreStartup, CoreShutdown},
    {[] {
       SetFailureHooks({nullptr, RecordFault, nullptr});
     },
     ClearFailureHooks},
};

// The result is kept after the call, so that the call is no tail call (a tail call would leave
// the place of the site's own caller).
volatile std::uint64_t g_kept = 0;
// Must stay out of line: inlined, the division would have a return address in each place it was
// copied to, and the rows sharing this site would not agree on the place.
[[gnu::noinline]] void DivideAtFirstSite(Extended a, Extended b) {
  g_kept = FpuDivide(a, b).significand;
}
// The + 1 keeps this body different from the first. Two identical functions may be folded into
// one, and both sites would then report the same place.
[[gnu::noinline]] void DivideAtSecondSite(Extended a, Extended b) {
  g_kept = FpuDivide(a, b).significand + 1;
}

// Runs each division as the body of a program frame and reads what the hook recorded. The test
// sets no control word itself; the expected codes are those of the frame's, under which
// zero-divide, invalid and overflow trap, while denormal, underflow and inexact do not.
TEST(Extended, CheckedOperationsDeliverUnmaskedConditionsAtTheCaller) {
  struct Case {
    const char* what;
    // The function that holds the division, and so the place the fault is to report.
    void (*site)(Extended, Extended);
    Extended a;
    Extended b;
    std::uint32_t code;  // 0: no fault, the body ends normally
  };
  // The order matters: a row for the second site has to follow a faulting row for the first, or
  // there is no place to compare it with.
  const Case cases[] = {
      {"zero-divide", DivideAtFirstSite, kOne, kZero, platform::kStatusFloatDivideByZero},
      {"invalid", DivideAtFirstSite, kZero, kZero, platform::kStatusFloatInvalidOperation},
      {"overflow", DivideAtFirstSite, kMax, kHalf, platform::kStatusFloatOverflow},
      {"underflow and inexact are masked", DivideAtFirstSite, kMinDenormal, kThree, 0},
      {"zero-divide at the other site", DivideAtSecondSite, kOne, kZero,
       platform::kStatusFloatDivideByZero},
  };
  std::uintptr_t first_place = 0;
  for (const auto& c : cases) {
    testing::ScopedFakePlatform fake;
    // Cleared for each row, since a row without a fault leaves the globals alone and would
    // otherwise show the fault of the row before.
    g_fault_code = 0;
    g_fault_place = 0;
    const auto* current = &c;
    // The count must match the length of kRecordingModules; with 1 the entry that sets the hook
    // would be left out.
    testing::RunFrame(ModuleTable{kRecordingModules, 2},
                      [current] { current->site(current->a, current->b); });
    EXPECT_EQ(g_fault_code, c.code) << c.what;
    // Without a fault there is no place to check.
    if (c.code == 0) continue;
    EXPECT_NE(g_fault_place, 0u) << c.what;
    if (c.site == DivideAtFirstSite) {
      // The first fault fixes the place for this site. The later rows raise other conditions there
      // and must still report the same address, since it depends on the call and not on the kind
      // of fault.
      if (first_place == 0) first_place = g_fault_place;
      EXPECT_EQ(g_fault_place, first_place) << c.what;
    } else {
      EXPECT_NE(g_fault_place, first_place) << c.what;
    }
  }
}

}  // namespace
}  // namespace tenreals
