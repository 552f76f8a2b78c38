// The two sets of 128-bit operations under one interface, for the tests and the fuzz target that
// check them: the portable operations, and the ones the build chose. Where the compiler has a
// 128-bit type, `Reference` is that type, against which both are checked.
#pragma once

#include <cstdint>

#include "support/x87/wide_integer.h"

namespace tenreals::wide_variants {

struct Portable {
  static constexpr const char* kName = "portable";
  static WideInteger Add(WideInteger a, WideInteger b) { return wide_portable::Add(a, b); }
  static WideInteger Subtract(WideInteger a, WideInteger b) {
    return wide_portable::Subtract(a, b);
  }
  static WideInteger ShiftLeft(WideInteger x, int n) { return wide_portable::ShiftLeft(x, n); }
  static WideInteger ShiftRight(WideInteger x, int n) { return wide_portable::ShiftRight(x, n); }
  static WideInteger ShiftRightSticky(WideInteger x, int n) {
    return wide_portable::ShiftRightSticky(x, n);
  }
  static int BitLength(WideInteger x) { return wide_portable::BitLength(x); }
  static WideInteger MultiplyWords(std::uint64_t a, std::uint64_t b) {
    return wide_portable::MultiplyWords(a, b);
  }
  static std::uint64_t DivideWords(WideInteger n, std::uint64_t d, std::uint64_t& r) {
    return wide_portable::DivideWords(n, d, r);
  }
};

struct Chosen {
  static constexpr const char* kName = "chosen";
  static WideInteger Add(WideInteger a, WideInteger b) { return a + b; }
  static WideInteger Subtract(WideInteger a, WideInteger b) { return a - b; }
  static WideInteger ShiftLeft(WideInteger x, int n) { return tenreals::ShiftLeft(x, n); }
  static WideInteger ShiftRight(WideInteger x, int n) { return tenreals::ShiftRight(x, n); }
  static WideInteger ShiftRightSticky(WideInteger x, int n) {
    return tenreals::ShiftRightSticky(x, n);
  }
  static int BitLength(WideInteger x) { return tenreals::BitLength(x); }
  static WideInteger MultiplyWords(std::uint64_t a, std::uint64_t b) {
    return tenreals::MultiplyWords(a, b);
  }
  static std::uint64_t DivideWords(WideInteger n, std::uint64_t d, std::uint64_t& r) {
    return tenreals::DivideWords(n, d, r);
  }
};

#if defined(__SIZEOF_INT128__)

__extension__ typedef unsigned __int128 Reference;

inline Reference ToReference(WideInteger x) {
  return (Reference{x.high} << 64) | x.low;
}
inline WideInteger FromReference(Reference x) {
  return WideInteger{static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}
// x >> count, with every bit shifted out or-ed into bit 0; a count of 128 or more shifts all out.
inline Reference ShiftRightStickyReference(Reference x, int count) {
  if (count <= 0) return x;
  if (count >= 128) return x != 0 ? 1 : 0;
  const bool lost = (x & ((Reference{1} << count) - 1)) != 0;
  return (x >> count) | (lost ? 1 : 0);
}
inline int BitLengthReference(Reference x) {
  int length = 0;
  for (; x != 0; x >>= 1) ++length;
  return length;
}

#endif

}  // namespace tenreals::wide_variants
