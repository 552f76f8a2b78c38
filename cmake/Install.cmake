# Where an installation puts things, and how a program is installed with its message files.
#
# A program looks for its message files beside its own file (the link /proc/self/exe on Linux),
# so each program and its message files live together in a private folder, and bin/ holds a
# relative symbolic link to the program:
#
#   <prefix>/bin/kelvarn -> ../lib/tenreals/kelvarn
#   <prefix>/lib/tenreals/kelvarn, kelvarn.DEU, kelvarn.RUS, ...
#   <prefix>/share/man/man1/kelvarn.1
#   <prefix>/share/doc/tenreals/README.md, message-files.md
#
# The message files are built from messages/<CODE>.txt, one text file per language shared by
# both programs. On Windows the programs and their message modules (built from the same texts)
# lie together in the top folder, with the README as README.txt:
#
#   kelvarn.exe, kelvarn.DEU, kelvarn.RUS, pindrel.exe, ..., README.txt
include(GNUInstallDirs)

# Who maintains the installed programs and where the project lives, as the packages, the
# copyright file and the Windows README.txt name them: by default the maintainer is the one
# that Debian's own tools take (DEBFULLNAME and DEBEMAIL, as dch reads them) when both are set at
# the first configure.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer "the tenreals authors <maintainers@tenreals.example.org>")
endif()
set(TENREALS_PACKAGE_MAINTAINER "${maintainer}"
    CACHE STRING "The Maintainer field of the Debian package (name <address>)")
set(TENREALS_PACKAGE_HOMEPAGE "https://tenreals.example.org/"
    CACHE STRING "The project's home page: the package's Homepage field and the copyright's Source")

set(TENREALS_PRIVATE_DIR "lib/${PROJECT_NAME}"
    CACHE STRING "Folder below the prefix for the programs and their message files")
foreach(dir TENREALS_PRIVATE_DIR CMAKE_INSTALL_BINDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix, so that the links in bin stay "
                        "relative: ${${dir}}")
  endif()
endforeach()

# Where the programs and their message files go: the private folder; on Windows the top folder
# of the installation, where a user starts them and where they find their message modules.
if(WIN32)
  set(TENREALS_PROGRAM_DESTINATION ".")
else()
  set(TENREALS_PROGRAM_DESTINATION "${TENREALS_PRIVATE_DIR}")
endif()
set(TENREALS_MESSAGE_MODULE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/scripts/message_module.cmake")

# The translations of the failure texts: messages/<CODE>.txt for each code, in the message-file
# format of docs/message-files.md. A program's file for a code is named <program>.<CODE>.
set(TENREALS_TRANSLATION_DIR "${PROJECT_SOURCE_DIR}/messages")
set(TENREALS_TRANSLATIONS DEU RUS)
# The Windows language identifier that each translation's module carries in its resources.
set(TENREALS_LANGUAGE_ID_DEU 0x0407)  # German (Germany)
set(TENREALS_LANGUAGE_ID_RUS 0x0419)  # Russian (Russia)

# The message files of program `target`: each messages/<CODE>.txt becomes <target>.<CODE> beside
# the built program (so that a program run from the build tree finds them as an installed one
# does) and beside the installed program. All install rules for message files live here.
function(tenreals_install_messages target)
  get_target_property(program_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT program_dir)
    get_target_property(program_dir ${target} BINARY_DIR)
  endif()
  set(copies)
  foreach(code ${TENREALS_TRANSLATIONS})
    set(source "${TENREALS_TRANSLATION_DIR}/${code}.txt")
    set(copy "${program_dir}/${target}.${code}")
    if(WIN32)
      # On Windows a message file is a resource-only module built from the same text.
      add_custom_command(
        OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${source}" "-DOUTPUT=${copy}"
                "-DRC_COMPILER=${CMAKE_RC_COMPILER}" "-DLINKER=${CMAKE_CXX_COMPILER}"
                "-DLANGUAGE=${TENREALS_LANGUAGE_ID_${code}}"
                -P "${TENREALS_MESSAGE_MODULE_SCRIPT}"
        DEPENDS "${source}" "${TENREALS_MESSAGE_MODULE_SCRIPT}" "${TENREALS_MESSAGE_TEXT_SCRIPT}"
        COMMENT "Message module ${target}.${code}"
        VERBATIM)
      install(FILES "${copy}" DESTINATION "${TENREALS_PROGRAM_DESTINATION}")
    else()
      add_custom_command(
        OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${copy}"
        DEPENDS "${source}"
        COMMENT "Message file ${target}.${code}"
        VERBATIM)
      install(FILES "${source}" DESTINATION "${TENREALS_PROGRAM_DESTINATION}"
              RENAME "${target}.${code}")
    endif()
    list(APPEND copies "${copy}")
  endforeach()
  add_custom_target(${target}_message_files ALL DEPENDS ${copies})
endfunction()

# Installs program `target` into the private folder with its message files and links it from
# bin/.
function(tenreals_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION "${TENREALS_PROGRAM_DESTINATION}")
  tenreals_install_messages(${target})
  if(WIN32)
    return()  # the programs lie in the top folder: no links
  endif()

  # The link, made at install time below DESTDIR and the prefix (CPack's staging folder too).
  file(RELATIVE_PATH link_target "/prefix/${CMAKE_INSTALL_BINDIR}"
       "/prefix/${TENREALS_PRIVATE_DIR}/${target}")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")
    message(STATUS \"Installing: \${link} -> ${link_target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endfunction()
