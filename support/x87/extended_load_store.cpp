// The software extended real: exact loads of integers, doubles and floats, and the store as a
// double.
#include "support/x87/extended.h"
#include "support/x87/extended_internal.h"
#include "support/x87/wide_integer.h"

namespace tenreals {

using namespace extended_internal;

namespace {

// Loads a binary interchange value (double or float) as the x87 loads it.
Extended LoadInterchange(std::uint64_t bits, int fraction_bits, int exponent_bits, FloatEnv& env) {
  // No mask is needed: a float's 32 bits arrive zero-extended, so nothing stands above the sign
  // bit.
  const bool sign = (bits >> (fraction_bits + exponent_bits)) != 0;
  const int max_field = (1 << exponent_bits) - 1;
  // 1023 for a double (2047 >> 1), 127 for a float (255 >> 1).
  const int bias = max_field >> 1;
  const int field = static_cast<int>((bits >> fraction_bits) & static_cast<unsigned>(max_field));
  const std::uint64_t fraction = bits & ((1ULL << fraction_bits) - 1);
  // Places the fraction's top bit at bit 62, just below the explicit integer bit; 11 for a double,
  // 40 for a float.
  const int shift = 63 - fraction_bits;
  if (field == max_field) {
    if (fraction == 0) return SignedInfinity(sign);
    const Extended nan =
        MakeExtended(sign, kExtendedExponentMask, kExtendedIntegerBit | fraction << shift);
    // Tested before Quiet sets the bit, after which the two sorts of NaN look the same.
    if ((nan.significand & kQuietBit) == 0) Raise(env, kFloatInvalid);
    return Quiet(nan);
  }
  if (field == 0) {
    if (fraction == 0) return SignedZero(sign);
    Raise(env, kFloatDenormal);
    // fraction * 2^(1 - bias - fraction_bits): a normal extended value.
    const Extended magnitude = ExtendedFromUnsigned(fraction);
    // The smallest double denormal has fraction 1: 16383 + 1 - 1023 - 52 = 15309, which is
    // 2^-1074. The field stays well above zero, so the result is a normal encoding.
    return MakeExtended(
        sign, static_cast<std::uint16_t>(BiasedExponent(magnitude) + 1 - bias - fraction_bits),
        magnitude.significand);
  }
  return MakeExtended(sign, static_cast<std::uint16_t>(field - bias + kExtendedExponentBias),
                      kExtendedIntegerBit | fraction << shift);
}

}  // namespace

Extended ExtendedFromInt(std::int32_t value) {
  const bool negative = value < 0;
  // Negated as an unsigned 64-bit value, so that the most negative input gives 2^31 without signed
  // overflow.
  const Extended magnitude = ExtendedFromUnsigned(
      negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
               : static_cast<std::uint64_t>(value));
  return negative ? Negate(magnitude) : magnitude;
}

Extended ExtendedFromDouble(double value, FloatEnv& env) {
  return LoadInterchange(std::bit_cast<std::uint64_t>(value), 52, 11, env);
}

Extended ExtendedFromFloat(float value, FloatEnv& env) {
  return LoadInterchange(std::bit_cast<std::uint32_t>(value), 23, 8, env);
}

double ExtendedToDouble(Extended value, FloatEnv& env) {
  const Operand x = Decode(value);
  const std::uint64_t sign_bit = x.sign ? 1ULL << 63 : 0;
  switch (x.kind) {
    case Kind::kUnsupported:
      Raise(env, kFloatInvalid);
      return std::bit_cast<double>(kDoubleDefaultNaN);
    case Kind::kSignalingNaN:
    case Kind::kQuietNaN: {
      if (x.kind == Kind::kSignalingNaN) Raise(env, kFloatInvalid);
      // Keeps the upper payload bits and drops the low 11 without raising precision. Setting bit
      // 51 below makes the NaN quiet and also keeps the fraction from being zero, which would
      // encode an infinity.
      const std::uint64_t fraction = (value.significand >> 11) & ((1ULL << 52) - 1);
      return std::bit_cast<double>(sign_bit | 0x7FF0000000000000ULL | fraction | (1ULL << 51));
    }
    case Kind::kInfinity:
      return std::bit_cast<double>(sign_bit | 0x7FF0000000000000ULL);
    case Kind::kZero:
      return std::bit_cast<double>(sign_bit);
    case Kind::kFinite:
      break;
  }
  // A store does not report a denormal source.
  const Packed p = RoundAndPack(x.sign, WideExponent(x), WideSignificand(x), kDoubleFormat, env);
  // The shift brings the integer bit to bit 52 and the mask removes it, since a double leaves it
  // implicit. 1.0 has field 1023 and only the integer bit, giving 0x3FF0000000000000; an overflow
  // to infinity likewise ends with a zero fraction.
  const std::uint64_t fraction = (p.significand >> 11) & ((1ULL << 52) - 1);
  return std::bit_cast<double>(sign_bit | static_cast<std::uint64_t>(p.field) << 52 | fraction);
}

}  // namespace tenreals
