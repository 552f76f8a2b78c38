// The run-time error numbers that the plain report shows and a run ends with while the failure
// hooks are empty, and the fault map: a platform fault's run-time error kind.
#pragma once

#include <cstdint>

namespace tenreals {

// The run-time error number of a kind while the hooks are empty (kind 0: the pending I/O code).
std::int32_t RuntimeErrorNumber(std::uint8_t kind);
// The run-time error kind of an external exception: a platform fault without a kind of its own.
inline constexpr std::uint8_t kKindExternalException = 22;
// The run-time error kind of a platform fault code, kKindExternalException for a code that has
// no kind of its own.
std::uint8_t FaultKind(std::uint32_t fault_code);
// The run-time error number of a platform fault while the fault hook is empty.
std::int32_t FaultErrorNumber(std::uint32_t fault_code);

}  // namespace tenreals
