# Builds a satellite message module for Windows from a message text file (the message-file
# format of docs/message-files.md): the texts become a string table, linked into a resource-only
# module with no code and no entry point, which the programs load as a data file.
#
#   cmake -DINPUT=<text file> -DOUTPUT=<module> -DRC_COMPILER=<windres> -DLINKER=<g++>
#         [-DLANGUAGE=<language identifier, such as 0x0407>] -P message_module.cmake
#
# The string table carries the language LANGUAGE (by default the resource compiler's, U.S.
# English).
#
# A text that is not a valid message file stops with an error and leaves no module.
cmake_minimum_required(VERSION 3.25)

foreach(variable INPUT OUTPUT RC_COMPILER LINKER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "message_module.cmake: ${variable} is not set")
  endif()
endforeach()

set(work "${OUTPUT}.parts")
file(MAKE_DIRECTORY "${work}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DINPUT=${INPUT}" "-DOUTPUT_RC=${work}/texts.rc"
          -P "${CMAKE_CURRENT_LIST_DIR}/message_text.cmake"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${INPUT}: not a message file")
endif()
set(language_option)
if(DEFINED LANGUAGE AND NOT LANGUAGE STREQUAL "")
  set(language_option "--language=${LANGUAGE}")
endif()
execute_process(COMMAND "${RC_COMPILER}" ${language_option} -i "${work}/texts.rc"
                        -o "${work}/texts.o"
                RESULT_VARIABLE result)
if(result EQUAL 0)
  # -e 0: no entry point, so that no code of the module could ever run; -s: no symbol table.
  execute_process(
    COMMAND "${LINKER}" -shared -nostdlib -s -Wl,-e,0 -o "${OUTPUT}" "${work}/texts.o"
    RESULT_VARIABLE result)
endif()
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${INPUT}: the module ${OUTPUT} could not be built")
endif()
