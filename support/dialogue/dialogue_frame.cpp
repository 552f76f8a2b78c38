#include "support/dialogue/dialogue_frame.h"

#include "support/console/console_stream.h"
#include "support/real/extended.h"
#include "support/real/real_text.h"

namespace tenreals {

namespace {
constexpr std::int32_t kFieldWidth = 5;
constexpr std::int32_t kFieldDecimals = 2;
}  // namespace

void ReadElements(Elements& elements) {
  PutText(ConsoleOutput, "vvedite ");
  PutInteger(ConsoleOutput, kElementCount, 0);
  PutText(ConsoleOutput, " elementov massiva");
  PutLineEnd(ConsoleOutput);
  CheckIo();
  for (double& element : elements) {
    element = FpuStoreDouble(ReadReal(ConsoleInput));
    DiscardLine(ConsoleInput);
    CheckIo();
  }
}

void PutResultField(double value) {
  PutReal(ConsoleOutput, FpuLoadDouble(value), kFieldWidth, kFieldDecimals);
}

bool AskForAnotherPass() {
  PutText(ConsoleOutput, "Exit?(y/n)");
  PutLineEnd(ConsoleOutput);
  CheckIo();
  int answer = TakeChar(ConsoleInput);
  DiscardLine(ConsoleInput);
  CheckIo();
  // Only the letters A to Z are lower-cased; no locale is consulted.
  if (answer >= 'A' && answer <= 'Z') answer += 'a' - 'A';
  return answer == 'n';
}

void RunStatisticsDialogue(void (*report)(const Elements& elements)) {
  Elements elements = {};
  do {
    ReadElements(elements);
    report(elements);
  } while (AskForAnotherPass());
}

}  // namespace tenreals
