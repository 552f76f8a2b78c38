// What the processor and the system under the tests make of the faults that the probes provoke,
// where that differs between the processors the programs run on.
#pragma once

namespace tenreals::testing {

// Whether an integer division by zero traps. On x86-64 it is a divide error; on aarch64 the
// division gives 0 and nothing traps, so the probe ends normally with that quotient as status.
#if defined(__aarch64__)
inline constexpr bool kIntegerDivisionByZeroTraps = false;
#else
inline constexpr bool kIntegerDivisionByZeroTraps = true;
#endif

// Whether the context of a memory fault tells a write from a read, so that the platform can
// report the access. On x86-64 the page-fault error code always does, and Windows puts it in the
// fault record. On Linux for aarch64 it is the fault syndrome record of the signal frame, which
// the hardware supplies and qemu-user leaves out: the programs of a build whose programs run
// behind a runner (the emulator) cannot tell, those run directly on the processor always can.
bool FaultContextTellsWrites();

}  // namespace tenreals::testing
