#include "support/dialogue/dialogue_frame.h"

#include "support/runtime/console_stream.h"
#include "support/runtime/real_io.h"
#include "support/runtime/run_time.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"

namespace tenreals {

namespace {
constexpr std::int32_t kFieldWidth = 5;
constexpr std::int32_t kFieldDecimals = 2;

// Stores a number as a double. The store runs on a trial copy of the unit's environment first
// (for a zero or a normal value that stays a normal double, directly); only when it raises a
// condition that the control word leaves unmasked (a finite value beyond the double range) does
// the checked store run, which delivers it here.
[[gnu::always_inline]] inline double StoreDouble(Extended value) {
  FloatEnv& unit = FloatUnit();
  FloatEnv trial{unit.control, unit.status};
  double stored;
  if (!StoreDoubleDirect(value, stored, trial)) stored = ExtendedToDouble(value, trial);
  if (UnmaskedFlags(trial) != 0) return FpuStoreDouble(value);
  if (trial.status != unit.status) unit.status = trial.status;
  return stored;
}

// Loads a double the same way; a zero or a normal double raises nothing.
[[gnu::always_inline]] inline Extended LoadDouble(double value) {
  Extended loaded;
  if (LoadDoubleDirect(value, loaded)) return loaded;
  FloatEnv& unit = FloatUnit();
  FloatEnv trial{unit.control, unit.status};
  loaded = ExtendedFromDouble(value, trial);
  if (UnmaskedFlags(trial) != 0) return FpuLoadDouble(value);
  if (trial.status != unit.status) unit.status = trial.status;
  return loaded;
}
}  // namespace

void ReadElements(Elements& elements) {
  PutText(ConsoleOutput, "vvedite ");
  PutInteger(ConsoleOutput, kElementCount, 0);
  PutText(ConsoleOutput, " elementov massiva");
  PutLineEnd(ConsoleOutput);
  CheckIo();
  for (double& element : elements) {
    if (!TakeNumberLine(ConsoleInput, element)) {
      element = StoreDouble(ReadReal(ConsoleInput));
      DiscardLine(ConsoleInput);
    }
    CheckIo();
  }
}

void PutResultField(double value) {
  if (PutShortReal(ConsoleOutput, value, kFieldWidth, kFieldDecimals)) return;
  PutReal(ConsoleOutput, LoadDouble(value), kFieldWidth, kFieldDecimals);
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
