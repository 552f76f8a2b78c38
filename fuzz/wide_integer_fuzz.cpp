// The 128-bit integers of the extended real against the compiler's 128-bit type, on operands the
// fuzzer chooses: the portable operations and the ones the build chose, every operation on every
// input. The input is read as 64-bit words: two 128-bit operands, a divisor and a shift count;
// missing bytes are zeros. Any difference aborts with the operands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/oracle/wide_variants.h"

namespace tenreals::wide_variants {
namespace {

#if defined(__SIZEOF_INT128__)

struct Operands {
  WideInteger a;
  WideInteger b;
  std::uint64_t divisor;
  int count;
};

[[noreturn]] void Mismatch(const char* what, const char* variant, const Operands& o) {
  std::fprintf(stderr,
               "wide integer mismatch: %s (%s) a %016llX:%016llX b %016llX:%016llX divisor "
               "%016llX count %d\n",
               what, variant, static_cast<unsigned long long>(o.a.high),
               static_cast<unsigned long long>(o.a.low), static_cast<unsigned long long>(o.b.high),
               static_cast<unsigned long long>(o.b.low), static_cast<unsigned long long>(o.divisor),
               o.count);
  std::abort();
}

// One set of operations against the reference.
template <class Ops>
void Check(const char* variant, const Operands& o) {
  auto expect = [&](bool same, const char* what) {
    if (!same) Mismatch(what, variant, o);
  };
  const Reference ra = ToReference(o.a);
  const Reference rb = ToReference(o.b);
  const int count = o.count;
  expect(ToReference(Ops::Add(o.a, o.b)) == ra + rb, "add");
  expect(ToReference(Ops::Subtract(o.a, o.b)) == ra - rb, "subtract");
  expect((o.a < o.b) == (ra < rb), "order");
  expect(ToReference(Ops::MultiplyWords(o.a.low, o.b.low)) == Reference{o.a.low} * o.b.low,
         "multiply");
  expect(ToReference(Ops::ShiftLeft(o.a, count)) == (count >= 128 ? 0 : ra << count), "shift left");
  expect(ToReference(Ops::ShiftRight(o.a, count)) == (count >= 128 ? 0 : ra >> count),
         "shift right");
  expect(ToReference(Ops::ShiftRightSticky(o.a, count)) == ShiftRightStickyReference(ra, count),
         "sticky shift");
  expect(Ops::BitLength(o.a) == BitLengthReference(ra), "bit length");
  if (o.divisor != 0) {
    // The upper half of the dividend below the divisor, so that the quotient fits in 64 bits.
    const WideInteger n{o.b.high % o.divisor, o.b.low};
    const Reference rn = ToReference(n);
    std::uint64_t remainder = 0;
    const std::uint64_t q = Ops::DivideWords(n, o.divisor, remainder);
    expect(q == static_cast<std::uint64_t>(rn / o.divisor), "quotient");
    expect(remainder == static_cast<std::uint64_t>(rn % o.divisor), "remainder");
  }
}

#endif

}  // namespace
}  // namespace tenreals::wide_variants

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(__SIZEOF_INT128__)
  using namespace tenreals::wide_variants;
  std::uint64_t words[6] = {0, 0, 0, 0, 0, 0};
  std::memcpy(words, data, size < sizeof words ? size : sizeof words);
  const Operands o{
      {words[0], words[1]}, {words[2], words[3]}, words[4], static_cast<int>(words[5] % 160)};
  Check<Portable>("portable", o);
  Check<Chosen>(tenreals::kWideArithmetic, o);
#else
  (void)data;
  (void)size;
#endif
  return 0;
}
