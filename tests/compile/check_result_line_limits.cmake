# Compiles tests/compile/result_line_limits.cpp once for each of its lines: the line at every
# limit must build, each line beyond one must fail with that limit's message.
#
#   cmake -DCOMPILER=<c++ compiler> -DROOT=<source dir> -P check_result_line_limits.cmake
set(source ${ROOT}/tests/compile/result_line_limits.cpp)
set(expected
    ""
    "at most kMostMadePieces pieces"
    "fits in kMadeLineCapacity bytes")
set(line 0)
foreach(message IN LISTS expected)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${ROOT} -DLINE=${line} ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(line EQUAL 0)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the line at every limit does not build:\n${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "line ${line}, beyond a limit, builds")
  elseif(NOT output MATCHES "${message}")
    message(FATAL_ERROR "line ${line} fails without \"${message}\":\n${output}")
  endif()
  math(EXPR line "${line} + 1")
endforeach()
message(STATUS "the line at every limit builds; the two beyond them fail with their limit")
