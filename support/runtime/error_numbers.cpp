#include "support/runtime/error_numbers.h"

#include "support/platform/platform.h"
#include "support/runtime/console_stream.h"

namespace tenreals {

namespace {

// Run-time error numbers of the kinds 1 to 24, while the hooks are empty.
constexpr std::int32_t kKindNumbers[25] = {
    0,                             // kind 0: the pending I/O code, see RuntimeErrorNumber
    203,                           // memory exhausted
    204,                           // invalid release of memory
    200,                           // integer division by zero
    201,                           // range check
    215,                           // integer overflow
    207,                           // invalid floating-point operation
    200,                           // floating-point division by zero
    205,                           // floating-point overflow
    206,                           // floating-point underflow
    219,                           // invalid class typecast
    216,                           // access violation
    218,                           // privileged instruction
    217,                           // console interrupt
    202,                           // stack overflow
    220, 221, 222, 223, 224, 225,  // variant errors
    227,                           // assertion failed
    0,                             // external exception
    228,                           // interface not supported
    229,                           // exception in safecall method
};

// The run-time error kinds of the platform faults that have one of their own.
struct FaultKindRow {
  std::uint32_t code;
  std::uint8_t kind;
};

constexpr FaultKindRow kFaultKinds[] = {
    {platform::kStatusIntegerDivideByZero, 3},   {platform::kStatusArrayBoundsExceeded, 4},
    {platform::kStatusIntegerOverflow, 5},       {platform::kStatusFloatInexactResult, 6},
    {platform::kStatusFloatInvalidOperation, 6}, {platform::kStatusFloatStackCheck, 6},
    {platform::kStatusFloatDivideByZero, 7},     {platform::kStatusFloatOverflow, 8},
    {platform::kStatusFloatUnderflow, 9},        {platform::kStatusFloatDenormalOperand, 9},
    {platform::kStatusAccessViolation, 11},      {platform::kStatusPrivilegedInstruction, 12},
    {platform::kStatusControlCExit, 13},         {platform::kStatusStackOverflow, 14},
};

}  // namespace

std::int32_t RuntimeErrorNumber(std::uint8_t kind) {
  kind &= 0x7F;
  if (kind == 0) return PendingIoError & 0xFF;
  if (kind <= 24) return kKindNumbers[kind];
  return kind;
}

std::uint8_t FaultKind(std::uint32_t fault_code) {
  for (const FaultKindRow& row : kFaultKinds) {
    if (row.code == fault_code) return row.kind;
  }
  return kKindExternalException;
}

std::int32_t FaultErrorNumber(std::uint32_t fault_code) {
  // A fault with a kind of its own has that kind's number; any other has 255.
  const std::uint8_t kind = FaultKind(fault_code);
  return kind == kKindExternalException ? 255 : kKindNumbers[kind];
}

}  // namespace tenreals
