// How the tests show an extended value in their messages: the sign and exponent word and the
// significand in hexadecimal, "3FFF:8000000000000000" for 1. Declared in the value's namespace
// so that gtest finds it. Every test file that compares extended values through gtest includes
// it: gtest's printer for a type is one template, and a file without this would print bytes.
#pragma once

#include <cstdio>
#include <ostream>

#include "support/x87/extended.h"

namespace tenreals {

inline std::ostream& operator<<(std::ostream& os, const Extended& x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return os << text;
}

}  // namespace tenreals
