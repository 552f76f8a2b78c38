// Result lines at and beyond their limits: the line of LINE builds only when it is within them
// (tests/compile/check_result_line_limits.cmake compiles each).
#include "support/dialogue/dialogue_frame.h"

namespace tenreals {

void WriteLineOfTheTest(double x) {
#if LINE == 0
  // At every limit: eight pieces, every field at its longest short text.
  PutResultLine(LineField(x), LineChar(' '), LineField(x), LineText("; "), LineField(x),
                LineChar('='), LineField(x), LineText("."));
#elif LINE == 1
  // Nine pieces.
  PutResultLine(LineField(x), LineChar(' '), LineField(x), LineText("; "), LineField(x),
                LineChar('='), LineField(x), LineText("."), LineChar('!'));
#elif LINE == 2
  // Too long with its fields at their longest.
  PutResultLine(
      LineField(x),
      LineText("a text that with four fields at their longest makes a line too long to build"),
      LineField(x), LineField(x), LineField(x));
#endif
}

}  // namespace tenreals
