# The package of the installed programs: `cpack -G DEB` in the build folder of the `programs` or
# `release` preset gives tenreals_<version>_<architecture>.deb.
# (The maintainer and the home page are settings of cmake/Install.cmake.)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the tenreals authors")
set(CPACK_PACKAGE_CONTACT "${TENREALS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console programs for practising arrays of real numbers")
# The long description, as dpkg shows it: lines of at most 72 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console programs that each read ten real numbers, one per
line, print a statistic with two decimals and ask whether to go on.
kelvarn prints the two smallest absolute values and their sum; pindrel
prints the largest number, the smallest number and the mean of the two.
Numbers are read and printed through an exact 80-bit extended-real
format, with the same bytes typed at a terminal or with input and output
redirected. Failure reports come in English, German and transliterated
Russian, chosen by the locale.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TENREALS_PACKAGE_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The packaged programs are stripped (the build's own copies keep their symbols; a failure's place
# is an offset in the code, which stripping does not move).
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
if(WIN32)
  # `cpack -G ZIP` in the build folder of the `windows` or `windows-x86` preset: the programs, their message
  # modules and README.txt in one folder.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86")
  else()
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64")
  endif()
endif()

if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TENREALS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "math")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_TENREALS_BUILT_USING "")
if(TENREALS_STATIC)
  # Linked statically: the programs need nothing from other packages. The source packages of the
  # C library and the compiler's run-time libraries linked into them go into Built-Using.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(NOT WIN32)
    set(built_using)
    foreach(dev_package libc6-dev libstdc++-12-dev)
      if(CMAKE_CROSSCOMPILING AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        string(APPEND dev_package "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross")
      endif()
      execute_process(
        COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" "${dev_package}"
        OUTPUT_VARIABLE source RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0 AND NOT source STREQUAL "")
        list(APPEND built_using "${source}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES built_using)
    list(JOIN built_using ", " CPACK_TENREALS_BUILT_USING)
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The architecture is dpkg's own (CPack asks `dpkg --print-architecture`); a cross build names
# the architecture of its target instead.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(riscv64|s390x)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  endif()
endif()

# The Debian package's true Installed-Size and its Built-Using field (see cmake/scripts/deb_fixup.cmake).
if(NOT WIN32)
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/scripts/deb_fixup.cmake")
  set(CPACK_TENREALS_STRIP "${CMAKE_STRIP}")
endif()

# What a Debian package holds beside the programs: the copyright file (machine-readable), the
# changelog made from CHANGELOG.md, both in the documents' folder, and the lintian overrides, with
# their reasons, for an installation under /usr.
if(NOT WIN32)
  if(TENREALS_STATIC)
    set(TENREALS_LINKED_IN "linked statically, so that they can be copied anywhere
 and do not depend on the host's C library. Linked into them, from the build
 machine's Debian packages (Built-Using: ${CPACK_TENREALS_BUILT_USING}):")
  else()
    set(TENREALS_LINKED_IN "linked dynamically with:")
  endif()
  configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in"
                 "${PROJECT_BINARY_DIR}/debian/copyright" @ONLY)
  find_program(TENREALS_GZIP gzip REQUIRED)
  set(changelog "${PROJECT_BINARY_DIR}/debian/changelog")
  add_custom_command(
    OUTPUT "${changelog}.gz"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md" "-DOUTPUT=${changelog}"
            "-DPACKAGE=${PROJECT_NAME}" "-DMAINTAINER=${TENREALS_PACKAGE_MAINTAINER}"
            -P "${CMAKE_CURRENT_LIST_DIR}/scripts/deb_changelog.cmake"
    COMMAND "${TENREALS_GZIP}" -9nf "${changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_CURRENT_LIST_DIR}/scripts/deb_changelog.cmake"
    COMMENT "Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_target(tenreals_changelog ALL DEPENDS "${changelog}.gz")
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${changelog}.gz"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  set(overrides "${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides")
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL \"${overrides}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\"
           RENAME \"${PROJECT_NAME}\")
    endif()
  ")
endif()

include(CPack)
