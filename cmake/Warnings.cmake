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

# A program of the project: warnings, its own message table, and a static link where asked for.
function(tenreals_program target)
  tenreals_target_warnings(${target})
  tenreals_program_messages(${target})
  if(TENREALS_STATIC AND TENREALS_HARDEN AND NOT WIN32)
    # Static and position independent, loaded at a random place (see Hardening.cmake).
    target_link_options(${target} PRIVATE -static-pie)
  elseif(TENREALS_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
