# Cross build for 64-bit Windows with the mingw-w64 compilers (the -posix ones: GoogleTest needs
# std::mutex). The programs and the unit tests run on this machine under wine, through
# cmake/wine-run.sh and a wine prefix of the build's own (see docs/platform.md).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TENREALS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TENREALS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TENREALS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TENREALS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TENREALS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine, in a prefix kept in the build folder, created on first use.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# Every program static, the tests too: no mingw run-time DLL needs to be found under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
