# Cross build for Linux on another processor with the Debian cross toolchain of the target named
# by TENREALS_LINUX_TARGET (its GNU triplet, set by the preset). The programs and the tests run on
# this machine under qemu-user, except 32-bit x86's, which this machine's processor runs itself.
set(TENREALS_LINUX_TARGET "" CACHE STRING "GNU triplet of the Linux target (aarch64-linux-gnu, ...)")
# The checks that CMake compiles in projects of their own read this file again, with the setting.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TENREALS_LINUX_TARGET)

# Each target: its processor as CMake names it, and the qemu-user program that runs it ("" where
# it runs natively).
if(TENREALS_LINUX_TARGET STREQUAL "aarch64-linux-gnu")
  set(processor aarch64)
  set(qemu qemu-aarch64)
elseif(TENREALS_LINUX_TARGET STREQUAL "riscv64-linux-gnu")
  set(processor riscv64)
  set(qemu qemu-riscv64)
elseif(TENREALS_LINUX_TARGET STREQUAL "s390x-linux-gnu")
  set(processor s390x)
  set(qemu qemu-s390x)
elseif(TENREALS_LINUX_TARGET STREQUAL "arm-linux-gnueabihf")
  set(processor arm)
  set(qemu qemu-arm)
elseif(TENREALS_LINUX_TARGET STREQUAL "i686-linux-gnu")
  set(processor i686)
  set(qemu "")
else()
  message(FATAL_ERROR "TENREALS_LINUX_TARGET: no Linux target \"${TENREALS_LINUX_TARGET}\"")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})

set(CMAKE_SYSROOT /usr/${TENREALS_LINUX_TARGET})
set(CMAKE_C_COMPILER ${TENREALS_LINUX_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TENREALS_LINUX_TARGET}-g++)

if(qemu)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu};-L;/usr/${TENREALS_LINUX_TARGET})
endif()

# Libraries and headers come from the sysroot only; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TENREALS_LINUX_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's libc.so names its libraries by absolute paths, which a linker given the sysroot
# looks for inside it; every program is therefore linked statically, which also spares qemu the
# target's dynamic loader (and a 32-bit x86 program run natively this machine's missing i386
# libraries).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
