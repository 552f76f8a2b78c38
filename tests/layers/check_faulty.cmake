# check_layers.cmake must fail on the faulty tree and name each fault in it, and nothing sound.
#
#   cmake -DCHECK=<check_layers.cmake> -DROOT=<faulty tree> -P check_faulty.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${text}")
endif()
set(expected
    "support/base/lower.h includes support/x87/upper.h, a file of a higher layer"
    "support/x87/first.h lies in a circle of includes \\(with support/x87/third.h\\)"
    "support/x87/third.h lies in a circle of includes \\(with support/x87/first.h\\)"
    "support/text/system.cpp includes the operating-system header <unistd.h>"
    "support/text/system.cpp tests for an operating system: #if defined\\(_WIN32\\)"
    "support/text/system.cpp includes support/text/gone.h, which does not exist"
    "support/stray/ is in no layer"
    # one of each kind of system header: WASI, Win32 (in any case, or quoted), POSIX and Linux
    "support/text/systems.h includes the operating-system header <wasi/api.h>"
    "support/text/systems.h includes the operating-system header <Windows.h>"
    "support/text/systems.h includes the operating-system header <sys/mman.h>"
    "support/text/systems.h includes the operating-system header <linux/futex.h>"
    "support/text/systems.h includes the operating-system header <dlfcn.h>"
    "support/text/systems.h includes the operating-system header \"winbase.h\""
    # one of each system's test macros, one on a continuation line, and a test for a header
    "support/text/systems.h tests for an operating system: #if defined\\(__wasm__\\)"
    "support/text/systems.h tests for an operating system: #ifdef __wasi__"
    "support/text/systems.h tests for an operating system: #elif defined\\(__linux__\\)"
    "support/text/systems.h tests for an operating system: #elif defined\\(_MSC_VER\\)"
    "support/text/systems.h tests for an operating system: #if defined\\(TENREALS_SMALL\\) \\|\\|[ ]+defined\\(__MINGW64__\\)"
    "support/text/systems.h tests for an operating system: #if __has_include\\(<unistd.h>\\)"
    "19 include problems")
foreach(line IN LISTS expected)
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "the check did not say \"${line}\":\n${text}")
  endif()
endforeach()
# The sound units are not named: second.h, second.cpp, second_user.cpp, the names that only look
# like a system's (near_misses.h) and the program.
if(text MATCHES "second|near_misses|kelvarn")
  message(FATAL_ERROR "the check named a sound file:\n${text}")
endif()
message(STATUS "the faulty tree fails with each of its faults named")
