// What the processor and the system under the tests make of the faults that the probes provoke,
// where that differs between the processors the programs run on.
#pragma once

namespace tenreals::testing {

// Whether an integer division by zero traps. On x86 it is a divide error and on s390x a
// fixed-point divide exception; 32-bit ARM has no dividing instruction that traps, but its
// run-time library's division routines raise SIGFPE themselves. On aarch64 and riscv64 the
// division gives a quotient and nothing traps, so the probe ends normally with that quotient as
// its status: 0 on aarch64, all bits set (-1, status 255) on riscv64.
#if defined(__aarch64__)
inline constexpr bool kIntegerDivisionByZeroTraps = false;
inline constexpr int kIntegerDivisionByZeroQuotient = 0;
#elif defined(__riscv)
inline constexpr bool kIntegerDivisionByZeroTraps = false;
inline constexpr int kIntegerDivisionByZeroQuotient = -1;
#else
inline constexpr bool kIntegerDivisionByZeroTraps = true;
inline constexpr int kIntegerDivisionByZeroQuotient = 0;
#endif

// Whether the processor has a breakpoint instruction that reaches a program that no debugger
// traces as a breakpoint. s390x has none: the one debuggers write (operation code 0001) is an
// undefined instruction, which Linux (and qemu-user) reports as a breakpoint only to a traced
// process and as an illegal instruction otherwise.
#if defined(__s390x__)
inline constexpr bool kBreakpointInstructionIsABreakpoint = false;
#else
inline constexpr bool kBreakpointInstructionIsABreakpoint = true;
#endif

// Whether the context of a memory fault tells a write from a read, so that the platform can
// report the access. On x86 the page-fault error code always does, and Windows puts it in the
// fault record. On Linux for aarch64 it is the fault syndrome record of the signal frame and on
// 32-bit ARM the fault status in the frame's error code, which the hardware supplies and
// qemu-user leaves out: the programs of a build whose programs run behind a runner (the emulator)
// cannot tell, those run directly on the processor always can. On riscv64 the signal frame holds
// no cause, and the platform reads the faulting instruction instead; on s390x nothing tells.
bool FaultContextTellsWrites();

}  // namespace tenreals::testing
