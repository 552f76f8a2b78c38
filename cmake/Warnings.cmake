# Warning flags for every target of the project.
set(TENREALS_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports overlapping copies inside std::string's operator+ that cannot happen.
  list(APPEND TENREALS_WARNINGS -Wno-restrict)
endif()
if(TENREALS_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports uninitialized uses inside the standard library (std::function, std::regex)
  # that the sanitizers' instrumentation makes it unable to rule out.
  list(APPEND TENREALS_WARNINGS -Wno-maybe-uninitialized)
endif()
if(TENREALS_WERROR)
  list(APPEND TENREALS_WARNINGS -Werror)
endif()

function(tenreals_target_warnings target)
  target_compile_options(${target} PRIVATE ${TENREALS_WARNINGS})
endfunction()

# A program of the project: warnings, its own message table, and a static link where asked for;
# on Windows also a version resource and an application manifest (cmake/windows/), with the
# description given as DESCRIPTION (by default the target's name).
function(tenreals_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  tenreals_target_warnings(${target})
  tenreals_program_messages(${target})
  if(WIN32)
    set(TENREALS_RC_NAME "${target}")
    set(TENREALS_RC_DESCRIPTION "${target}")
    if(arg_DESCRIPTION)
      set(TENREALS_RC_DESCRIPTION "${arg_DESCRIPTION}")
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(TENREALS_RC_ARCHITECTURE x86)
    else()
      set(TENREALS_RC_ARCHITECTURE amd64)
    endif()
    set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(TENREALS_RC_MANIFEST "${resources}/${target}.exe.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in"
                   "${TENREALS_RC_MANIFEST}" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in"
                   "${resources}/${target}_version.rc" @ONLY)
    target_sources(${target} PRIVATE "${resources}/${target}_version.rc")
    set_source_files_properties("${resources}/${target}_version.rc" PROPERTIES
                                OBJECT_DEPENDS "${TENREALS_RC_MANIFEST}")
  endif()
  if(TENREALS_STATIC AND TENREALS_HARDEN AND NOT WIN32)
    # Static and position independent, loaded at a random place (see Hardening.cmake). The
    # relative relocations that start-up applies to the program's own pointers are packed as a
    # bitmap (DT_RELR) instead of one 24-byte entry each: a table of 0.5 KB in place of 45 KB,
    # and about a third fewer instructions to apply it.
    target_link_options(${target} PRIVATE -static-pie -Wl,-z,pack-relative-relocs)
  elseif(TENREALS_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
