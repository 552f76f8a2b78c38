// A program that runs the frame and then does what its arguments say, so that process tests can
// watch the exit statuses, the write-outs of standard output, the plain run-time error report
// (the failure hooks empty: core and program module only) and, after "--report" (the standard
// module table), the failure report.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "support/runtime/console_stream.h"
#include "support/startup/program_frame.h"
#include "support/startup/standard_modules.h"
#include "support/x87/float_unit.h"

namespace {

using namespace tenreals;

constexpr ModuleEntry kEntries[] = {{CoreStartup, CoreShutdown}, {nullptr, ProgramModuleShutdown}};
constexpr ModuleTable kTable{kEntries, 2};

void WriteLine(const char* text) {
  PutText(ConsoleOutput, text);
  PutLineEnd(ConsoleOutput);
  CheckIo();
}

[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: the stack runs out first
  return Recurse(depth + 1) + frame[0];
}

// The faults are meant: the undefined-behaviour checks must not catch them first.
__attribute__((noinline, no_sanitize("undefined"))) int ReadThroughNull() {
  const volatile int* volatile pointer = nullptr;
  return *pointer;
}

__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero() {
  volatile int dividend = 1;
  volatile int divisor = 0;
  return dividend / divisor;
}

// An instruction that is undefined on the processor. The compiler's own trap is no such thing
// everywhere: on aarch64 it is a breakpoint.
[[gnu::noinline]] void IllegalInstruction() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("ud2");
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("udf #0");  // in A32 and T32 alike, an encoding kept undefined for ever
#elif defined(__riscv)
  asm volatile("unimp");
#elif defined(__s390x__)
  asm volatile(".short 0x0000");  // no operation code 00
#elif defined(__wasm__)
  __builtin_trap();  // WebAssembly's one trapping instruction, `unreachable`
#else
#error "no undefined instruction known for this processor"
#endif
}

[[gnu::noinline]] void Breakpoint() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("int3");
#elif defined(__aarch64__)
  asm volatile("brk #0");
#elif defined(__arm__)
  asm volatile("bkpt #0");
#elif defined(__riscv)
  asm volatile("ebreak");
#elif defined(__s390x__)
  // The breakpoint debuggers write: an undefined operation code that Linux reports as a breakpoint
  // only to a process being traced, and as an illegal instruction otherwise.
  asm volatile(".short 0x0001");
#elif defined(__wasm__)
  __builtin_trap();  // WebAssembly has no breakpoint instruction: `unreachable` traps as well
#else
#error "no breakpoint instruction known for this processor"
#endif
}

void Run(const char* mode, const char* argument) {
  if (std::strcmp(mode, "write143") == 0) {
    // The four lines of one smallest-magnitudes pass: 143 bytes.
    WriteLine("vvedite 10 elementov massiva");
    WriteLine("minimalnye po modulu elementy:  0.50,  1.25");
    WriteLine("summa minimalyh po modulu elementov:  0.50+ 1.25= 1.75");
    WriteLine("Exit?(y/n)");
  } else if (std::strcmp(mode, "io-error") == 0) {
    WriteLine("before");
    PutText(ConsoleOutput, "held");
    PendingIoError = std::atoi(argument);
    CheckIo();
  } else if (std::strcmp(mode, "kind") == 0) {
    RaiseRuntimeError(static_cast<std::uint8_t>(std::atoi(argument)), 0x1000);
  } else if (std::strcmp(mode, "float") == 0) {
    // Raise one exception flag with the control word unmasking everything.
    FloatUnit().control = 0x1300;
    FloatUnit().status = static_cast<std::uint16_t>(std::strtoul(argument, nullptr, 0));
    CheckFloatTraps(0x2000);
  } else if (std::strcmp(mode, "null-read") == 0) {
    std::exit(ReadThroughNull());
  } else if (std::strcmp(mode, "null-write") == 0) {
    WriteThroughNull();
  } else if (std::strcmp(mode, "stack-overflow") == 0) {
    std::exit(Recurse(0));
  } else if (std::strcmp(mode, "divide-by-zero") == 0) {
    std::exit(DivideByZero());
  } else if (std::strcmp(mode, "bad-alloc") == 0) {
    throw std::bad_alloc();  // memory exhausted, caught by nothing
  } else if (std::strcmp(mode, "foreign") == 0) {
    throw 42;  // a C++ exception that is no failure, caught by nothing
  } else if (std::strcmp(mode, "illegal") == 0) {
    IllegalInstruction();
  } else if (std::strcmp(mode, "breakpoint") == 0) {
    Breakpoint();
#if defined(__x86_64__) || defined(__i386__)
  } else if (std::strcmp(mode, "privileged") == 0) {
    asm volatile("hlt");
#endif
  } else if (std::strcmp(mode, "system-handled-fault") == 0) {
#if defined(_WIN32)
    // The system's own code takes an access violation and handles it: IsBadReadPtr reads a page
    // that is reserved but not committed, and answers that it cannot be read.
    void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    WriteLine(IsBadReadPtr(page, 16) ? "unreadable" : "readable");
#else
    WriteLine("no such fault here");
#endif
  } else if (std::strcmp(mode, "echo") == 0) {
    // Copies each input line to the output, as the dialogues read and write.
    for (;;) {
      const int c = TakeChar(ConsoleInput);
      if (c == kEndOfInput) break;
      if (c == '\n') {
        PutLineEnd(ConsoleOutput);
      } else if (c != '\r') {
        PutChar(ConsoleOutput, static_cast<char>(c));
      }
      CheckIo();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool report = argc > 1 && std::strcmp(argv[1], "--report") == 0;
  if (report) {
    --argc;
    ++argv;
  }
  ConsoleProgram = true;
  ProgramStartup(report ? StandardModuleTable() : kTable);
  Run(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "0");
  ProgramShutdown();
}
