# Cross build for WebAssembly (wasm32-wasi) with Debian's clang 16, wasi-libc and libc++ for
# wasm32 (cmake/install-packages.sh clang-16 lld-16 wasi-libc libc++-16-dev-wasm32
# libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32). The programs and the unit tests run on this
# machine under node's WASI, through cmake/wasi-run.mjs (see docs/platform.md).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# cmake/Platform/WASI.cmake: the ".wasm" suffix.
get_filename_component(TENREALS_CMAKE_MODULES ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
list(APPEND CMAKE_MODULE_PATH ${TENREALS_CMAKE_MODULES})

set(TENREALS_WASI_LLVM /usr/lib/llvm-16)
set(CMAKE_C_COMPILER ${TENREALS_WASI_LLVM}/bin/clang)
set(CMAKE_CXX_COMPILER ${TENREALS_WASI_LLVM}/bin/clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR ${TENREALS_WASI_LLVM}/bin/llvm-ar)
set(CMAKE_RANLIB ${TENREALS_WASI_LLVM}/bin/llvm-ranlib)

# A system root of the build's own, made of links to what Debian installs, in the layout clang
# looks for: wasi-libc's headers and libraries, with libc++ of the compiler's own version (the
# packages of other versions put theirs in the same folders), and nothing of this machine's own
# headers.
set(TENREALS_WASI_SYSROOT ${CMAKE_BINARY_DIR}/wasi-sysroot)
function(tenreals_wasi_sysroot_folder folder system_folder own_prefix)
  file(MAKE_DIRECTORY ${folder})
  file(GLOB entries RELATIVE ${system_folder} ${system_folder}/*)
  foreach(entry ${entries})
    if(NOT entry MATCHES "^(c\\+\\+|libc\\+\\+.*)$" AND NOT EXISTS ${folder}/${entry})
      file(CREATE_LINK ${system_folder}/${entry} ${folder}/${entry} SYMBOLIC)
    endif()
  endforeach()
  file(GLOB entries RELATIVE ${own_prefix} ${own_prefix}/c++ ${own_prefix}/libc++*)
  foreach(entry ${entries})
    if(NOT EXISTS ${folder}/${entry})
      file(CREATE_LINK ${own_prefix}/${entry} ${folder}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()
tenreals_wasi_sysroot_folder(${TENREALS_WASI_SYSROOT}/include/wasm32-wasi /usr/include/wasm32-wasi
                             ${TENREALS_WASI_LLVM}/include/wasm32-wasi)
tenreals_wasi_sysroot_folder(${TENREALS_WASI_SYSROOT}/lib/wasm32-wasi /usr/lib/wasm32-wasi
                             ${TENREALS_WASI_LLVM}/lib/wasm32-wasi)
set(CMAKE_SYSROOT ${TENREALS_WASI_SYSROOT})
# clang 16 does not look for the C++ headers there by itself.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TENREALS_WASI_SYSROOT}/include/wasm32-wasi/c++/v1)

# C++ exceptions as WebAssembly exceptions, with the run time of
# support/platform/wasi_exceptions.cpp.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
# The compiler checks link nothing: a program needs the platform's entry.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${TENREALS_WASI_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# node, through the runner that maps the standard handles, the environment, the program's folder
# and the exit status; started by its wrapper, which keeps the user's locale away from node's own.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TENREALS_NODE node REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TENREALS_CMAKE_MODULES}/wasi-run.sh --node=${TENREALS_NODE})
endif()
# A build folder configured before the wrapper keeps the runner itself, started by node, as the
# process tests' runner (tests/CMakeLists.txt): that default is made anew.
if("$CACHE{TENREALS_PROGRAM_RUNNER}" MATCHES "/wasi-run\\.mjs$")
  unset(TENREALS_PROGRAM_RUNNER CACHE)
endif()
