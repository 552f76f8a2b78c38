# Makes the Debian changelog of the package from CHANGELOG.md: each `## <version> (<date>)`
# heading and the list below it become one entry, its "- " items the entry's "  * " lines and
# their indented continuations "    " lines, signed by the maintainer on the release's date.
#
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=<changelog> -DPACKAGE=<name> -DMAINTAINER=<name <mail>>
#         -P deb_changelog.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable INPUT OUTPUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "deb_changelog.cmake: ${variable} is not set")
  endif()
endforeach()

# The date of a release in the form of RFC 5322, as a Debian changelog signs it, at midnight UTC.
function(release_date iso_date out)
  execute_process(COMMAND date -u -R -d "${iso_date}" OUTPUT_VARIABLE text
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${INPUT}: not a date: ${iso_date}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(out "")
set(open_entry "")  # the signature line of the entry being written
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9A-Za-z.+~-]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    set(version "${CMAKE_MATCH_1}")
    release_date("${CMAKE_MATCH_2}" date)
    string(APPEND out "${open_entry}")
    string(APPEND out "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(open_entry "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(open_entry STREQUAL "")
    # The file's title and introduction, before the first release.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${INPUT}: a line that is neither an item nor its continuation: ${line}")
  endif()
endforeach()
if(open_entry STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no release")
endif()
string(REGEX REPLACE "\n\n$" "\n" open_entry "${open_entry}")
string(APPEND out "${open_entry}")
file(WRITE "${OUTPUT}" "${out}")
