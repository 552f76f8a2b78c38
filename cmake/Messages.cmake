# Message texts. Each table has one text source in the message-file format (docs/message-files.md);
# the build turns it into what each system takes: the compiled-in own table (every system) and,
# for Windows, a string-table resource that each program carries.
set(TENREALS_MESSAGE_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scripts/message_text.cmake)
set(TENREALS_OWN_MESSAGES_TEXT ${PROJECT_SOURCE_DIR}/support/messages/own_messages.txt)
set(TENREALS_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(TENREALS_OWN_MESSAGES_INC ${TENREALS_GENERATED_DIR}/own_message_table.inc)
set(TENREALS_OWN_MESSAGES_RC ${TENREALS_GENERATED_DIR}/own_messages.rc)

if(WIN32)
  enable_language(RC)
endif()

# The own table's generated forms, made by the target tenreals_own_messages.
function(tenreals_own_message_sources)
  set(outputs ${TENREALS_OWN_MESSAGES_INC})
  set(arguments -DOUTPUT_CPP=${TENREALS_OWN_MESSAGES_INC})
  if(WIN32)
    list(APPEND outputs ${TENREALS_OWN_MESSAGES_RC})
    list(APPEND arguments -DOUTPUT_RC=${TENREALS_OWN_MESSAGES_RC})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TENREALS_GENERATED_DIR}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${TENREALS_OWN_MESSAGES_TEXT} ${arguments}
            -P ${TENREALS_MESSAGE_TEXT_SCRIPT}
    DEPENDS ${TENREALS_OWN_MESSAGES_TEXT} ${TENREALS_MESSAGE_TEXT_SCRIPT}
    COMMENT "Own message table from ${TENREALS_OWN_MESSAGES_TEXT}"
    VERBATIM)
  add_custom_target(tenreals_own_messages DEPENDS ${outputs})
endfunction()

# A program's own message table: on Windows the string table goes into the program itself (a
# resource in the static library would not be linked in).
function(tenreals_program_messages target)
  if(WIN32)
    set_source_files_properties(${TENREALS_OWN_MESSAGES_RC} PROPERTIES GENERATED ON)
    target_sources(${target} PRIVATE ${TENREALS_OWN_MESSAGES_RC})
    add_dependencies(${target} tenreals_own_messages)
  endif()
endfunction()
