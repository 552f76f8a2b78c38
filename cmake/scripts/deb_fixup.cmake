# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): sets the two
# control fields that CPack cannot set itself, finishes the stripping, and packs the package
# again with dpkg-deb.
#
# - The programs, stripped by CPack (CPACK_STRIP_FILES), lose the .comment and .note sections
#   as well (the compilers' and linker's notes), as Debian's dh_strip removes them
#   (CPACK_TENREALS_STRIP is the build's strip); the file sums are made again.
# - Installed-Size: CPack counts each file by the size of what it leads to, so the two links in
#   /usr/bin count as two more programs. Counted here as dpkg-gencontrol does: a file or a link
#   its size in KiB rounded up, a folder 1 KiB.
# - Built-Using: the source packages linked into the statically linked programs
#   (CPACK_TENREALS_BUILT_USING; empty for a dynamically linked build).
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB programs "${tree}/usr/lib/tenreals/*")
  foreach(program IN LISTS programs)
    file(READ "${program}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")  # an ELF file
      execute_process(COMMAND "${CPACK_TENREALS_STRIP}" --remove-section=.comment
                              --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  # The sums of the files, again: the programs have changed.
  set(md5sums "")
  file(GLOB_RECURSE files RELATIVE "${tree}" "${tree}/*")
  list(SORT files)
  foreach(entry IN LISTS files)
    if(NOT entry MATCHES "^DEBIAN/" AND NOT IS_SYMLINK "${tree}/${entry}")
      file(MD5 "${tree}/${entry}" sum)
      string(APPEND md5sums "${sum}  ${entry}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")

  set(kib 0)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${tree}/${entry}")
      file(READ_SYMLINK "${tree}/${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${tree}/${entry}")
      set(bytes 1024)
    else()
      file(SIZE "${tree}/${entry}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
                       "${control}")
  if(NOT CPACK_TENREALS_BUILT_USING STREQUAL "")
    string(REPLACE "\nInstalled-Size: " "\nBuilt-Using: ${CPACK_TENREALS_BUILT_USING}\nInstalled-Size: "
                   control "${control}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${control}")

  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group -Zxz --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${package}: Installed-Size ${kib} KiB")
endforeach()
