/*
 * Rewrites bytes as printable ASCII, doubling backslashes so that literal text cannot pass for an
 * escape.
 */
#include "tests/testlib/printable.h"

#include <cstdio>

namespace tenreals::testing {

std::string Printable(const std::string& bytes) {
  std::string text;
  // Unsigned, so byte 0xE9 becomes \xE9, not a sign-extended number.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

}  // namespace tenreals::testing
