// The x87 oracle for the software extended type, and the operand generators that feed it.
//
// A case names an operation, a control word and its operands. `RunX87` runs it on the processor's
// x87 unit with every exception masked; `RunSoftware` runs it on the software type with the same
// control word; `CheckCase` compares the two bit for bit, flags included, and, for a control word
// that leaves conditions unmasked, also compares which condition would trap.
//
// The x87 exists only on x86 processors, 32-bit and 64-bit (with GCC or Clang); elsewhere
// `X87Available` is false and the oracle runs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/x87/extended.h"

namespace tenreals::oracle {

enum class Operation : std::uint8_t {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRoundToInteger,
  kCompare,
  kAbs,
  kNegate,
  kFromInt,
  kLoadDouble,
  kLoadFloat,
  kStoreDouble,
};
inline constexpr int kOperationCount = 12;
const char* OperationName(Operation operation);

struct Case {
  Operation operation = Operation::kAdd;
  std::uint16_t control = kDefaultFloatControlWord;
  Extended a;
  Extended b;
  // The loaded operand of kFromInt (low 32 bits), kLoadDouble (64 bits) and kLoadFloat (low 32).
  std::uint64_t bits = 0;
};

struct Outcome {
  Extended value;                        // the extended result
  std::uint64_t bits = 0;                // kStoreDouble: the double's bits
  Ordering ordering = Ordering::kEqual;  // kCompare
  std::uint16_t flags = 0;               // exception flags raised (status bits 0-5)
};

// True where the x87 oracle can run (32-bit and 64-bit x86).
bool X87Available();

// The case on the x87 with every exception masked (the control word's masks are ignored).
Outcome RunX87(const Case& c);
// The flags that the x87 raises under the case's own control word, unmasked conditions included.
// The status word is read without waiting, so nothing traps; no result is kept.
std::uint16_t RunX87Trapping(const Case& c);
// The case on the software type, under the case's own control word.
Outcome RunSoftware(const Case& c);

// Compares x87 and software on a case: the masked outcome bit for bit (value, flags, ordering),
// with the control word's masks all set; and, when the control word leaves conditions unmasked,
// the condition that would trap. On a mismatch writes a description into `message` and returns
// false.
bool CheckCase(const Case& c, char* message, std::size_t size);

// Writes a readable form of a case into `text`.
void DescribeCase(const Case& c, char* text, std::size_t size);

// --- operand generators ---

// A source of random bits: the bytes given (a fuzzer's input) first, then a generator seeded
// from them.
class Entropy {
 public:
  explicit Entropy(std::uint64_t seed) : state_(seed) {}
  Entropy(const std::uint8_t* data, std::size_t size);
  std::uint64_t Next();
  // A number in [0, n), n > 0.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  bool Chance(unsigned one_in) { return Below(one_in) == 0; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t state_;
};

// An extended operand of any encoding: random bit patterns, exponents at the edges of the range
// (denormal, smallest normal, near one, largest finite), significands with long runs of ones and
// zeros, infinities, NaNs and the unsupported encodings.
Extended GenerateExtended(Entropy& e);
// A significand with its integer bit set and an interesting body.
std::uint64_t GenerateSignificand(Entropy& e);
// A case for the operation: operands chosen to reach the hard paths of that operation (ties,
// cancellation, results at the underflow and overflow edges, the double range edges).
Case GenerateCase(Operation operation, std::uint16_t control, Entropy& e);

// Control words the differential runs use: the programs' own first, then every precision and
// rounding direction with all conditions masked, then ones that leave underflow or precision
// unmasked.
inline constexpr std::uint16_t kTestControlWords[] = {
    kDefaultFloatControlWord,  // 64 bits, nearest, invalid/zero-divide/overflow unmasked
    0x137F,                    // 64 bits, nearest, all masked
    0x177F,
    0x1B7F,
    0x1F7F,  // 64 bits, down / up / toward zero
    0x127F,
    0x167F,
    0x1A7F,
    0x1E7F,  // 53 bits, each direction
    0x107F,
    0x147F,
    0x187F,
    0x1C7F,  // 24 bits, each direction
    0x117F,
    0x1D7F,  // the reserved precision field
    0x136F,  // underflow unmasked
    0x135F,  // precision unmasked
    0x1370,  // invalid, denormal, zero-divide and overflow unmasked
    0x1340,  // everything unmasked
    0x1B6F,  // up, underflow unmasked
    0x126F,  // 53 bits, underflow unmasked
};
inline constexpr int kTestControlWordCount =
    static_cast<int>(sizeof(kTestControlWords) / sizeof(kTestControlWords[0]));

// A case decoded from a fuzzer's input: the first bytes pick the operation, the control word
// and whether the operands are raw bytes or generated; the rest feeds the operands.
Case CaseFromBytes(const std::uint8_t* data, std::size_t size);

}  // namespace tenreals::oracle
