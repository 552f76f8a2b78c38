/*
 * Runs the same extended-precision operation on the processor's x87 unit and on the software
 * implementation, and reports where the two disagree. A Case carries the operation, control word
 * and operands; RunX87 and RunSoftware each turn it into an Outcome, and CheckCase compares the
 * outcomes, first with every exception masked and then, if the control word unmasks some, by the
 * fault that would be raised. The rest produces cases: Entropy turns input bytes into numbers, and
 * GenerateCase and CaseFromBytes shape them into operands near rounding, overflow, underflow and
 * special-encoding edges. Without x87 assembly the hardware side gives empty outcomes, so callers
 * have to ask X87Available before they compare.
 */
#include "tests/oracle/extended_oracle.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tenreals::oracle {

namespace {

// The x87 is part of every x86 processor, 32-bit and 64-bit; the sequences below are GCC and Clang
// assembly.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TENREALS_HAVE_X87 1
constexpr bool kHaveX87 = true;
#else
constexpr bool kHaveX87 = false;
#endif

// Indexed by the numeric value of Operation, so the order here has to follow the enumeration; a
// new operation needs its name at the same position.
constexpr const char* kOperationNames[kOperationCount] = {
    "add", "subtract", "multiply",   "divide",      "round-to-integer", "compare",
    "abs", "negate",   "from-int32", "load-double", "load-float",       "store-double",
};

#if defined(TENREALS_HAVE_X87)

// The 10 bytes of an extended value as the x87 stores them.
struct alignas(16) Tbyte {
  // The field order is the memory layout that fldt and fstpt use: eight bytes of significand, then
  // two of sign and exponent. The alignment pads the struct to 16 bytes, and the instructions
  // leave the last six alone.
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

Tbyte ToTbyte(Extended x) {
  return Tbyte{x.significand, x.sign_exponent};
}
Extended FromTbyte(const Tbyte& t) {
  return Extended{t.significand, t.sign_exponent};
}

// An unordered compare sets all three condition bits, so C2 has to be tested before C3 and C0. For
// example 0x4500 is unordered, 0x4000 equal, 0x0100 less and 0 greater; less means a < b because a
// is in st(0).
Ordering OrderingFromStatus(std::uint16_t status) {
  const bool c0 = (status & 0x0100) != 0;
  const bool c2 = (status & 0x0400) != 0;
  const bool c3 = (status & 0x4000) != 0;
  if (c2) return Ordering::kUnordered;
  if (c3) return Ordering::kEqual;
  return c0 ? Ordering::kLess : Ordering::kGreater;
}

// Each sequence begins and ends with fninit, which discards the whole register stack, so the
// compiler must not keep a value in any of the eight registers across it.
#define TENREALS_X87_CLOBBERS \
  "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory"

// Runs one operation. With `keep_result` false the result is not stored (a store waits for
// pending exceptions and would trap) and only the status word is read, without waiting.
Outcome X87(const Case& c, std::uint16_t control, bool keep_result) {
  Outcome out;
  const Tbyte a = ToTbyte(c.a);
  const Tbyte b = ToTbyte(c.b);
  // Stays zero when nothing is stored into it, so a compare, a store-double or a run without a
  // kept result reports a defined value.
  Tbyte r{0, 0};
  std::uint16_t status = 0;
  const std::uint16_t cw = control;
  // The low half of the bits serves two loads: fildl reads it as a signed integer and flds as the
  // pattern of a float.
  const auto i32 = static_cast<std::uint32_t>(c.bits);
  const std::uint64_t d64 = c.bits;
  std::uint64_t stored = 0;

// The sequences: a fresh unit, the control word, the operands, the operation, then the result
// (when kept) and the status word.
#define TENREALS_X87_BINARY(insn)                                           \
  if (keep_result) {                                                        \
    asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[a]\n\tfldt %[b]\n\t" insn \
                 "\n\tfstpt %[r]\n\tfnstsw %[sw]\n\tfninit"                 \
                 : [r] "=m"(r), [sw] "=m"(status)                           \
                 : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)                     \
                 : TENREALS_X87_CLOBBERS);                                  \
  } else {                                                                  \
    asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[a]\n\tfldt %[b]\n\t" insn \
                 "\n\tfnstsw %[sw]\n\tfninit"                               \
                 : [sw] "=m"(status)                                        \
                 : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)                     \
                 : TENREALS_X87_CLOBBERS);                                  \
  }
#define TENREALS_X87_UNARY(load, insn, operand)                                                 \
  if (keep_result) {                                                                            \
    asm volatile("fninit\n\tfldcw %[cw]\n\t" load " %[x]\n\t" insn                              \
                 "\n\tfstpt %[r]\n\tfnstsw %[sw]\n\tfninit"                                     \
                 : [r] "=m"(r), [sw] "=m"(status)                                               \
                 : [x] "m"(operand), [cw] "m"(cw)                                               \
                 : TENREALS_X87_CLOBBERS);                                                      \
  } else {                                                                                      \
    asm volatile("fninit\n\tfldcw %[cw]\n\t" load " %[x]\n\t" insn "\n\tfnstsw %[sw]\n\tfninit" \
                 : [sw] "=m"(status)                                                            \
                 : [x] "m"(operand), [cw] "m"(cw)                                               \
                 : TENREALS_X87_CLOBBERS);                                                      \
  }

  switch (c.operation) {
    case Operation::kAdd:
      TENREALS_X87_BINARY("faddp")
      break;
    case Operation::kSubtract:
      // AT&T "fsubrp" is st(1) = st(1) - st(0): a - b.
      TENREALS_X87_BINARY("fsubrp")
      break;
    case Operation::kMultiply:
      TENREALS_X87_BINARY("fmulp")
      break;
    case Operation::kDivide:
      // AT&T "fdivrp" is st(1) = st(1) / st(0): a / b.
      TENREALS_X87_BINARY("fdivrp")
      break;
    case Operation::kRoundToInteger:
      TENREALS_X87_UNARY("fldt", "frndint", a)
      break;
    case Operation::kAbs:
      TENREALS_X87_UNARY("fldt", "fabs", a)
      break;
    case Operation::kNegate:
      TENREALS_X87_UNARY("fldt", "fchs", a)
      break;
    // The load is the whole operation here, hence the empty instruction: the conversion takes
    // place in fildl, and likewise in fldl and flds below.
    case Operation::kFromInt:
      TENREALS_X87_UNARY("fildl", "", i32)
      break;
    case Operation::kLoadDouble:
      TENREALS_X87_UNARY("fldl", "", d64)
      break;
    case Operation::kLoadFloat:
      TENREALS_X87_UNARY("flds", "", i32)
      break;
    case Operation::kCompare:
      // st(0) = a, st(1) = b; fcompp compares st(0) with st(1).
      asm volatile(
          "fninit\n\tfldcw %[cw]\n\tfldt %[b]\n\tfldt %[a]\n\tfcompp\n\t"
          "fnstsw %[sw]\n\tfninit"
          : [sw] "=m"(status)
          : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)
          : TENREALS_X87_CLOBBERS);
      out.ordering = OrderingFromStatus(status);
      break;
    case Operation::kStoreDouble:
      // The store is the operation itself: it writes nothing when its condition traps.
      asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[a]\n\tfstpl %[d]\n\tfnstsw %[sw]\n\tfninit"
                   : [d] "=m"(stored), [sw] "=m"(status)
                   : [a] "m"(a), [cw] "m"(cw)
                   : TENREALS_X87_CLOBBERS);
      out.bits = stored;
      break;
  }
#undef TENREALS_X87_BINARY
#undef TENREALS_X87_UNARY
  out.value = FromTbyte(r);
  // The status word also holds the condition codes, the stack top and the error summary bit; only
  // the exception flags can be compared with the software's status.
  out.flags = status & kFloatAllExceptions;
  return out;
}

#else

// Gives the functions below something to call where there is no x87 assembly. The empty outcome is
// no result to compare with.
Outcome X87(const Case&, std::uint16_t, bool) {
  return Outcome{};
}

#endif

// Operations whose result is an extended value.
bool HasExtendedResult(Operation op) {
  return op != Operation::kCompare && op != Operation::kStoreDouble;
}

const char* OrderingName(Ordering o) {
  switch (o) {
    case Ordering::kLess:
      return "less";
    case Ordering::kEqual:
      return "equal";
    case Ordering::kGreater:
      return "greater";
    case Ordering::kUnordered:
      return "unordered";
  }
  return "?";
}

// Prints only the field that the operation fills, next to the flags, in hexadecimal so that
// encodings differing in one bit can be told apart.
void DescribeOutcome(Operation op, const Outcome& o, char* text, std::size_t size) {
  if (op == Operation::kCompare) {
    std::snprintf(text, size, "%s flags %02X", OrderingName(o.ordering), o.flags);
  } else if (op == Operation::kStoreDouble) {
    std::snprintf(text, size, "%016" PRIX64 " flags %02X", o.bits, o.flags);
  } else {
    std::snprintf(text, size, "%04X:%016" PRIX64 " flags %02X", o.value.sign_exponent,
                  o.value.significand, o.flags);
  }
}

// The state is advanced through the reference before it is mixed, so successive calls give
// successive values, and the same starting state repeats the same sequence.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

const char* OperationName(Operation operation) {
  return kOperationNames[static_cast<int>(operation)];
}

bool X87Available() {
  return kHaveX87;
}

// Masking all exceptions is what allows the result to be stored: the unit then delivers its
// default response, such as infinity for a division by zero, and the waiting store does not trap.
Outcome RunX87(const Case& c) {
  return X87(c, static_cast<std::uint16_t>(c.control | kFloatAllExceptions), true);
}

// Uses the case's own control word, so an exception may be left pending. The flags are all that is
// returned, since no result is fetched in this mode.
std::uint16_t RunX87Trapping(const Case& c) {
  return X87(c, c.control, false).flags;
}

// The environment starts with an empty status on every call, as fninit does for the hardware, so
// the flags belong to this one operation.
Outcome RunSoftware(const Case& c) {
  Outcome out;
  FloatEnv env{c.control, 0};
  switch (c.operation) {
    case Operation::kAdd:
      out.value = Add(c.a, c.b, env);
      break;
    case Operation::kSubtract:
      out.value = Subtract(c.a, c.b, env);
      break;
    case Operation::kMultiply:
      out.value = Multiply(c.a, c.b, env);
      break;
    case Operation::kDivide:
      out.value = Divide(c.a, c.b, env);
      break;
    case Operation::kRoundToInteger:
      out.value = RoundToInteger(c.a, env);
      break;
    case Operation::kCompare:
      out.ordering = Compare(c.a, c.b, env);
      break;
    // Abs and negate only touch the sign bit and a 32-bit integer always fits a 64-bit
    // significand, so these three operations take no environment and leave the flags zero.
    case Operation::kAbs:
      out.value = Abs(c.a);
      break;
    case Operation::kNegate:
      out.value = Negate(c.a);
      break;
    case Operation::kFromInt:
      out.value = ExtendedFromInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.bits)));
      break;
    case Operation::kLoadDouble:
      // A load can set flags too: on the x87 a denormal double or a signalling NaN does so while
      // being converted, which is why the environment is passed along.
      out.value = ExtendedFromDouble(std::bit_cast<double>(c.bits), env);
      break;
    case Operation::kLoadFloat:
      out.value = ExtendedFromFloat(std::bit_cast<float>(static_cast<std::uint32_t>(c.bits)), env);
      break;
    case Operation::kStoreDouble:
      out.bits = std::bit_cast<std::uint64_t>(ExtendedToDouble(c.a, env));
      break;
  }
  out.flags = env.status;
  return out;
}

void DescribeCase(const Case& c, char* text, std::size_t size) {
  std::snprintf(text, size,
                "%s control %04X a %04X:%016" PRIX64 " b %04X:%016" PRIX64 " bits %016" PRIX64,
                OperationName(c.operation), c.control, c.a.sign_exponent, c.a.significand,
                c.b.sign_exponent, c.b.significand, c.bits);
}

// Returns true when both sides agree. The message is written only on a mismatch, so the caller
// must not read it after true.
bool CheckCase(const Case& c, char* message, std::size_t size) {
  Case masked = c;
  // The first comparison needs results from both sides, so it runs with everything masked whatever
  // the case asks for; a mismatch is therefore described with the masked control word.
  masked.control = static_cast<std::uint16_t>(c.control | kFloatAllExceptions);
  const Outcome hard = RunX87(masked);
  const Outcome soft = RunSoftware(masked);
  bool same = hard.flags == soft.flags;
  if (HasExtendedResult(c.operation)) same = same && hard.value == soft.value;
  if (c.operation == Operation::kStoreDouble) same = same && hard.bits == soft.bits;
  if (c.operation == Operation::kCompare) same = same && hard.ordering == soft.ordering;
  char description[160];
  if (!same) {
    char h[64];
    char s[64];
    DescribeCase(masked, description, sizeof description);
    DescribeOutcome(c.operation, hard, h, sizeof h);
    DescribeOutcome(c.operation, soft, s, sizeof s);
    std::snprintf(message, size, "%s: x87 %s, software %s", description, h, s);
    return false;
  }
  // A set bit in the control word masks its exception, so the complement gives those that may
  // trap. With low bits 0x3B only 0x04, division by zero, remains.
  const auto unmasked = static_cast<std::uint16_t>(~c.control & kFloatAllExceptions);
  // A fully masked control word cannot trap, and its results have just been compared.
  if (unmasked == 0) return true;
  const std::uint16_t hard_flags = RunX87Trapping(c);
  const std::uint16_t soft_flags = RunSoftware(c).flags;
  // Only the unmasked flags enter the fault code, so a difference in a masked flag does not fail
  // the trapping comparison. The message still shows the complete flags of both sides.
  const std::uint32_t hard_fault = FloatFaultCode(hard_flags & unmasked);
  const std::uint32_t soft_fault = FloatFaultCode(soft_flags & unmasked);
  if (hard_fault != soft_fault) {
    DescribeCase(c, description, sizeof description);
    std::snprintf(message, size, "%s: x87 traps %08X (flags %02X), software %08X (flags %02X)",
                  description, hard_fault, hard_flags, soft_fault, soft_flags);
    return false;
  }
  return true;
}

// --- generators ---

Entropy::Entropy(const std::uint8_t* data, std::size_t size)
    : data_(data), size_(size), state_(0x5EED) {
  // Folds every input byte into the state, so the numbers drawn after the bytes run out still
  // depend on the input, and the same input always reproduces the same case.
  for (std::size_t i = 0; i < size; ++i) state_ = state_ * 131 + data[i];
}

// Takes up to eight bytes from the front of the input per call, then falls back on the generator.
// A short tail is zero-extended: three bytes 01 02 03 give 0x030201 on a little-endian machine.
// The data is not copied, so it has to outlive this object.
std::uint64_t Entropy::Next() {
  if (size_ > 0) {
    std::uint64_t value = 0;
    const std::size_t n = size_ < 8 ? size_ : 8;
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }
  return SplitMix(state_);
}

// Every branch returns a value with the integer bit, bit 63, set. Callers that want a denormal
// shift the result right themselves.
std::uint64_t GenerateSignificand(Entropy& e) {
  const std::uint64_t top = 1ULL << 63;
  switch (e.Below(10)) {
    case 0:
      return top;  // a power of two
    case 1:
      return ~0ULL;  // all ones
    case 2: {
      // A run of ones from the top, then zeros, maybe a last one bit.
      const int ones = static_cast<int>(e.Below(64)) + 1;
      // A shift by 64 is undefined, so the full run is handled apart. Three ones give
      // 0xE000000000000000.
      std::uint64_t s = ones == 64 ? ~0ULL : ~(~0ULL >> ones);
      if (e.Chance(2)) s |= 1ULL << e.Below(64);
      return s | top;
    }
    case 3: {
      // The integer bit, a run of zeros, then ones to the end.
      const int zeros = static_cast<int>(e.Below(63));
      // The shift stays between 1 and 63: no zeros gives all ones, and 62 zeros leave just the top
      // bit and bit 0.
      return top | (~0ULL >> (zeros + 1));
    }
    case 4: {
      // One of the rounding edges of 64, 53 and 24 bits: the bits below it at exactly half,
      // just under or just over.
      static constexpr int kDropped[] = {1, 11, 40, 12, 41};
      // Rounding a 64-bit significand to 53 bits drops 11 bits, and to 24 bits drops 40; 12 and 41
      // put the edge one bit higher.
      const int drop = kDropped[e.Below(5)];
      std::uint64_t s = (e.Next() | top) & (~0ULL << drop);
      // With 11 bits dropped, half is 0x400, and the three choices set the low bits to 0x400,
      // 0x3FF or 0x401.
      const std::uint64_t half = 1ULL << (drop - 1);
      switch (e.Below(3)) {
        case 0:
          s |= half;
          break;
        case 1:
          s |= half - 1;
          break;
        default:
          // With a single dropped bit there is nothing between half and the next value, and adding
          // one would set a kept bit instead, so half stays as it is.
          s |= half + (drop > 1 ? 1 : 0);
          break;
      }
      return s | top;
    }
    case 5:
      // Few significant bits.
      return top | (e.Next() >> (e.Below(64))) << (e.Below(8));
    default:
      return e.Next() | top;
  }
}

namespace {

// Gives fields for finite values only: the all-ones field of infinities and NaNs is left to
// GenerateSpecial and to raw bits.
std::uint16_t GenerateExponent(Entropy& e) {
  switch (e.Below(9)) {
    case 0:
      return static_cast<std::uint16_t>(e.Below(72));  // denormal (0) and just above
    case 1:
      return static_cast<std::uint16_t>(kExtendedExponentMask - 1 - e.Below(72));  // near max
    case 2:
      return static_cast<std::uint16_t>(kExtendedExponentBias - 70 + e.Below(141));  // near 1
    case 3:
      return 0;
    case 4:
      return 1;
    case 5:
      return kExtendedExponentMask - 1;
    case 6:
      // Near the edges of the double range.
      return static_cast<std::uint16_t>(kExtendedExponentBias + (e.Chance(2) ? 1023 : -1022 - 53) -
                                        70 + e.Below(141));
    default:
      return static_cast<std::uint16_t>(e.Below(kExtendedExponentMask));
  }
}

// A special encoding: infinity, NaN, unsupported forms.
Extended GenerateSpecial(Entropy& e) {
  const bool sign = e.Chance(2);
  switch (e.Below(7)) {
    case 0:
      return MakeExtended(sign, kExtendedExponentMask, 1ULL << 63);  // infinity
    case 1:
      // Bits 63 and 62 are both set, which makes this a quiet NaN whatever the payload.
      return MakeExtended(sign, kExtendedExponentMask, 0xC000000000000000ULL | (e.Next() >> 2));
    case 2:
      // Bit 62 stays clear to keep the NaN signalling, and the final one bit keeps the fraction
      // from being zero, which would encode infinity.
      return MakeExtended(sign, kExtendedExponentMask,
                          (1ULL << 63) | ((e.Next() >> 2) | 1));  // signalling
    case 3:
      return MakeExtended(sign, kExtendedExponentMask, e.Next() >> 1);  // pseudo-NaN / -infinity
    case 4:
      // Unnormal: exponent non-zero, integer bit clear.
      return MakeExtended(sign, static_cast<std::uint16_t>(1 + e.Below(kExtendedExponentMask - 1)),
                          e.Next() >> (1 + e.Below(63)));
    case 5:
      return MakeExtended(sign, 0, (1ULL << 63) | e.Next());  // pseudo-denormal
    default:
      return MakeExtended(sign, 0, 0);
  }
}

// Brings any exponent into the finite range. Field 0 with significand 2^63 becomes 2^62 in a
// denormal, the same value, since denormals share the scale of field 1. A non-zero value shifted
// by 64 or more becomes the smallest denormal and not zero, and one too large becomes the largest
// finite number and not infinity.
Extended Finite(bool sign, int exponent_field, std::uint64_t significand) {
  if (exponent_field <= 0) {
    // Denormal: shift the significand down to the smallest exponent.
    const int shift = 1 - exponent_field;
    return MakeExtended(sign, 0, shift >= 64 ? (significand != 0 ? 1 : 0) : significand >> shift);
  }
  if (exponent_field >= kExtendedExponentMask)
    return MakeExtended(sign, kExtendedExponentMask - 1, ~0ULL);
  return MakeExtended(sign, static_cast<std::uint16_t>(exponent_field), significand);
}

// An int, so that callers can subtract below zero and let Finite make a denormal of it.
int Field(Extended x) {
  return BiasedExponent(x);
}

// Favours the ends of the exponent field: 0 for zero and denormals, 2047 for infinity and NaN, and
// the three fields next to each.
std::uint64_t GenerateDoubleBits(Entropy& e) {
  const std::uint64_t sign = e.Chance(2) ? 1ULL << 63 : 0;
  std::uint64_t field;
  switch (e.Below(6)) {
    case 0:
      field = 0;
      break;
    case 1:
      field = 2047;
      break;
    case 2:
      field = 1 + e.Below(3);
      break;
    case 3:
      field = 2046 - e.Below(3);
      break;
    default:
      field = e.Below(2048);
      break;
  }
  std::uint64_t fraction = e.Next() & ((1ULL << 52) - 1);
  // Shifting the fraction down leaves leading zeros, which gives small denormals and values just
  // above a power of two.
  if (e.Chance(4)) fraction >>= e.Below(52);
  return sign | field << 52 | fraction;
}

std::uint32_t GenerateFloatBits(Entropy& e) {
  const std::uint32_t sign = e.Chance(2) ? 1U << 31 : 0;
  std::uint32_t field;
  switch (e.Below(5)) {
    case 0:
      field = 0;
      break;
    case 1:
      field = 255;
      break;
    case 2:
      field = 1;
      break;
    default:
      field = static_cast<std::uint32_t>(e.Below(256));
      break;
  }
  std::uint32_t fraction = static_cast<std::uint32_t>(e.Next()) & ((1U << 23) - 1);
  if (e.Chance(4)) fraction >>= e.Below(23);
  return sign | field << 23 | fraction;
}

// Operands whose product (or quotient) lands near the result exponent `target` (unbiased).
void NearResultExponent(Case& c, int target, bool quotient, Entropy& e) {
  // Spreads the result exponent up to 70 either side of the target, so results fall on both sides
  // of the edge.
  const int offset = static_cast<int>(e.Below(141)) - 70;
  const int ea = static_cast<int>(e.Below(2 * 16382 + 1)) - 16382;
  // product: ea + eb = target; quotient: ea - eb = target.
  int eb = quotient ? ea - target - offset : target + offset - ea;
  // Clamps b to exponents that can still be represented. For a product aimed at -16382 with ea 100
  // and no offset, eb is -16482 and becomes -16445; the field is then -62, and Finite shifts by 63
  // down to the smallest denormal.
  if (eb > 16383) eb = 16383;
  if (eb < -16445) eb = -16445;
  c.a = Finite(e.Chance(2), ea + kExtendedExponentBias, GenerateSignificand(e));
  c.b = Finite(e.Chance(2), eb + kExtendedExponentBias, GenerateSignificand(e));
}

}  // namespace

Extended GenerateExtended(Entropy& e) {
  switch (e.Below(8)) {
    case 0: {
      // Raw bits.
      const std::uint64_t s = e.Next();
      return Extended{s, static_cast<std::uint16_t>(e.Next())};
    }
    case 1:
      return GenerateSpecial(e);
    default: {
      const bool sign = e.Chance(2);
      const std::uint16_t field = GenerateExponent(e);
      std::uint64_t s = GenerateSignificand(e);
      // The significand has bit 63 set, so a shift of at most 63 never yields zero; a shift of 0
      // leaves a pseudo-denormal.
      if (field == 0) s >>= e.Below(64);  // denormal
      return MakeExtended(sign, field, s);
    }
  }
}

// Both operands are drawn first for every operation, and the switch then replaces or adjusts them
// where uniform choices would seldom reach the interesting edges. Branches that just break keep
// the general operands.
Case GenerateCase(Operation operation, std::uint16_t control, Entropy& e) {
  Case c;
  c.operation = operation;
  c.control = control;
  c.a = GenerateExtended(e);
  c.b = GenerateExtended(e);
  switch (operation) {
    case Operation::kAdd:
    case Operation::kSubtract:
    case Operation::kCompare:
      switch (e.Below(4)) {
        case 0: {
          // Close exponents: cancellation and rounding carries.
          const int fa = Field(c.a);
          // The distance covers 0 to 69, beyond the 64 bits of a significand, so b ranges from
          // cancelling a to being only a sticky remainder. The occasional extra one lets b have
          // the larger exponent.
          const int fb = fa - static_cast<int>(e.Below(70)) + (e.Chance(4) ? 1 : 0);
          c.b = Finite(e.Chance(2), fb, GenerateSignificand(e));
          break;
        }
        case 1: {
          // Nearly equal magnitudes.
          const std::uint64_t delta = e.Next() >> (e.Below(64));
          // The addition wraps modulo 2^64 and the exponent is not adjusted, so b can lose its
          // integer bit and become an unsupported encoding. Flipping the sign or not makes both
          // add and subtract meet cancellation.
          c.b =
              Extended{c.a.significand + (e.Chance(2) ? delta : 0 - delta),
                       static_cast<std::uint16_t>(c.a.sign_exponent ^ (e.Chance(2) ? 0x8000 : 0))};
          break;
        }
        default:
          break;
      }
      break;
    case Operation::kMultiply:
    case Operation::kDivide: {
      const bool quotient = operation == Operation::kDivide;
      switch (e.Below(6)) {
        case 0:
          NearResultExponent(c, -16382, quotient, e);  // underflow edge
          break;
        case 1:
          NearResultExponent(c, 16383, quotient, e);  // overflow edge
          break;
        case 3: {
          // Just below the smallest normal with a significand of long runs of ones: whether the
          // rounding carries up to the normal range decides tininess.
          const int ea = static_cast<int>(e.Below(2 * 16000)) - 16000;
          // One or two below -16382, the exponent of the smallest normal number.
          const int target = -16383 - static_cast<int>(e.Below(2));
          const std::uint64_t ones = ~0ULL << e.Below(4) >> e.Below(3) << e.Below(3);
          // The right shift in the chain can clear bit 63, so the integer bit is put back: shifts
          // of 2, 1 and 0 give 0x7FFFFFFFFFFFFFFE, which becomes 0xFFFFFFFFFFFFFFFE.
          c.a = Finite(e.Chance(2), ea + kExtendedExponentBias, ones | (1ULL << 63));
          const std::uint64_t near_one = (1ULL << 63) | (e.Chance(2) ? e.Below(4) : 0);
          const int eb = quotient ? ea - target : target - ea;
          c.b = Finite(e.Chance(2), eb + kExtendedExponentBias, near_one);
          break;
        }
        case 2: {
          // Short significands whose product needs just one bit more than 64, 53 or 24: ties.
          static constexpr int kBits[] = {33, 27, 13};
          const int bits = kBits[e.Below(3)];
          // x gets exactly the chosen number of bits and y one fewer, both odd, so their product
          // is odd too. With 33 and 32 bits a product of 65 bits ends in a one, exactly halfway
          // between two 64-bit significands.
          const std::uint64_t x = (e.Next() >> (64 - bits)) | 1 | (1ULL << (bits - 1));
          const std::uint64_t y = (e.Next() >> (64 - bits + 1)) | 1 | (1ULL << (bits - 2));
          // The low exponent bit is set to keep the field from being zero, which with the
          // normalized significand would be a pseudo-denormal.
          c.a = MakeExtended(e.Chance(2), static_cast<std::uint16_t>(Field(c.a) | 1),
                             x << std::countl_zero(x));
          c.b = MakeExtended(e.Chance(2), static_cast<std::uint16_t>(kExtendedExponentBias),
                             y << std::countl_zero(y));
          if (quotient) {
            // The product as dividend: an exact quotient, or one that needs rounding in the
            // denormal range.
            c.b = Finite(e.Chance(2), kExtendedExponentBias + 16 - static_cast<int>(e.Below(32)),
                         1ULL << 63);
          }
          break;
        }
        default:
          break;
      }
      break;
    }
    case Operation::kRoundToInteger:
      if (e.Below(3) != 0) {
        // Values from 1/4 up to 2^65: fractions, halves, already integral.
        const int exponent = static_cast<int>(e.Below(68)) - 2;
        c.a =
            MakeExtended(e.Chance(2), static_cast<std::uint16_t>(kExtendedExponentBias + exponent),
                         GenerateSignificand(e));
        if (e.Chance(4) && exponent >= 0 && exponent < 63) {
          // An exact half.
          const int frac_bits = 63 - exponent;
          // Keeps the integer bits and replaces the fraction by its top bit alone. With exponent 1
          // there are 62 fraction bits, so the value becomes 2.5 or 3.5, a tie that the rounding
          // mode has to decide.
          c.a.significand = (c.a.significand & (~0ULL << frac_bits)) | (1ULL << (frac_bits - 1));
        }
      }
      break;
    case Operation::kStoreDouble:
      if (e.Below(3) != 0) {
        // Near the ends of the double range, denormals and ties at bit 11.
        static constexpr int kEdges[] = {1023, -1022, -1074, -1060, 0};
        // Moves up to four either way from the largest and smallest normal exponents, the smallest
        // denormal, a point among the denormals, and 1.
        const int exponent = kEdges[e.Below(5)] + static_cast<int>(e.Below(9)) - 4;
        c.a =
            MakeExtended(e.Chance(2), static_cast<std::uint16_t>(kExtendedExponentBias + exponent),
                         GenerateSignificand(e));
      }
      break;
    case Operation::kFromInt:
      // The two extremes of a 32-bit integer come up on purpose; otherwise the random shift varies
      // the magnitude. Only the low 32 bits are used by the conversion.
      c.bits = e.Chance(4) ? (e.Chance(2) ? 0x80000000U : 0x7FFFFFFFU) : e.Next() >> (e.Below(64));
      break;
    case Operation::kLoadDouble:
      c.bits = GenerateDoubleBits(e);
      break;
    case Operation::kLoadFloat:
      c.bits = GenerateFloatBits(e);
      break;
    case Operation::kAbs:
    case Operation::kNegate:
      break;
  }
  return c;
}

// Maps any byte string to a case, so arbitrary input is acceptable. The first three bytes pick the
// operation, the control word and the style of operands; missing ones count as zero, and the
// remainder feeds Entropy. The remainders by the counts keep both selections within range.
Case CaseFromBytes(const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[3] = {0, 0, 0};
  const std::size_t n = size < 3 ? size : 3;
  std::memcpy(head, data, n);
  Entropy e(data + n, size - n);
  const auto operation = static_cast<Operation>(head[0] % kOperationCount);
  const std::uint16_t control = kTestControlWords[head[1] % kTestControlWordCount];
  // An odd third byte asks for shaped operands; an even one uses the following bytes directly as
  // the fields, so any encoding can be reached.
  if ((head[2] & 1) != 0) return GenerateCase(operation, control, e);
  // Raw operands.
  Case c;
  c.operation = operation;
  c.control = control;
  c.a.significand = e.Next();
  c.a.sign_exponent = static_cast<std::uint16_t>(e.Next());
  c.b.significand = e.Next();
  c.b.sign_exponent = static_cast<std::uint16_t>(e.Next());
  c.bits = e.Next();
  return c;
}

}  // namespace tenreals::oracle
