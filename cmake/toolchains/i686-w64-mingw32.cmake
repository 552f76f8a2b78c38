# Cross build for 32-bit Windows on x86 with the mingw-w64 compilers (the -posix ones: GoogleTest
# needs std::mutex). The programs and the unit tests run on this machine under wine, through
# cmake/wine-run.sh and a 32-bit wine prefix of the build's own, apart from the one of the x64
# build (see docs/platform.md).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Libraries and headers come from the MinGW tree only; programs (the build's own tools) from the
# host.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine, in a 32-bit prefix kept in the build folder, created on first use.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=win32 ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh
                                    ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# Every program is linked statically, the compiler's own run-time and the C++ library included, so
# that it needs no DLL beside it: what wine or a Windows machine runs is the one .exe file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
