# The package of the installed programs: `cpack -G DEB` in the build folder of the `programs` or
# `release` preset gives tenreals_<version>_<architecture>.deb.
set(TENREALS_PACKAGE_MAINTAINER "tenreals maintainers <maintainers@tenreals.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "tenreals maintainers")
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
if(TENREALS_STATIC)
  # Linked statically: the programs need nothing from other packages.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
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
  endif()
endif()

include(CPack)
