#!/usr/bin/env bash
# Checks the Windows ZIP package of a `windows` or `windows-x86` build: it holds both programs,
# their German and Russian message modules, README.txt and LICENSE.txt; the programs carry a
# version resource with the project's version and an application manifest (asInvoker, the
# supported systems, no code page of its own), the message modules their own language, and no
# PE file keeps debug sections or a symbol table; README.txt and LICENSE.txt are text for
# Notepad (CR LF, no Markdown); and the unpacked programs, run under wine, write a pass as the
# golden transcript "transcript" holds it, and report a malformed number in English, German and
# Russian as the locale asks.
#
#   tests/install/check_windows_zip.sh build/windows
#   tests/install/check_windows_zip.sh build/windows-x86
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
runner=("$source/cmake/wine-run.sh" "$build/wineprefix")
if [[ $(basename "$objdump") == i686-* ]]; then
  runner=(env WINEARCH=win32 "${runner[@]}")
  machine=i386
else
  machine=x86-64
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
ok() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  status=1
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

(cd "$build" && cpack -G ZIP -B "$work/package" >/dev/null)
zip=$(ls "$work"/package/*-windows-x*.zip)
echo "=== $(basename "$zip")"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$(ls -d "$work"/unpacked/*/)
expected="LICENSE.txt README.txt kelvarn.DEU kelvarn.RUS kelvarn.exe pindrel.DEU pindrel.RUS pindrel.exe"
found=$(cd "$folder" && ls | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$found" != "$expected" ]; then
  echo "the package holds: $found; expected: $expected" >&2
  exit 1
fi

for program in kelvarn pindrel; do
  exe=$folder/$program.exe
  "$objdump" -p "$exe" >"$work/$program.headers"
  check "$program.exe: a PE file for $machine" grep -qE "file format pei-$machine" "$work/$program.headers"
  # The resource directory's top level lists the types: 0x10 the version, 0x18 the manifest.
  awk '/Resource Directory section/ { on = 1 } on && /^0[0-9a-f]+   Entry: ID:/ { print $4 }' \
    "$work/$program.headers" | tr -d , >"$work/$program.types"
  check "$program.exe: a version resource and a manifest (objdump -p: types $(tr '\n' ' ' <"$work/$program.types"))" \
    bash -c 'grep -qx 0x000010 "$1" && grep -qx 0x000018 "$1"' _ "$work/$program.types"
  # The version resource's strings, in UTF-16: each key followed by its value.
  strings -el "$exe" >"$work/$program.strings"
  for pair in "ProductName=tenreals" "ProductVersion=$version" "FileVersion=$version" \
    "OriginalFilename=$program.exe" "FileDescription=$program: .*"; do
    check "$program.exe: version resource $pair" \
      awk -v key="${pair%%=*}" -v value="^${pair#*=}\$" \
      'previous == key && $0 ~ value { found = 1 } { previous = $0 } END { exit !found }' \
      "$work/$program.strings"
  done
  check "$program.exe: its manifest asks for asInvoker and names Windows 10" \
    bash -c 'grep -qa "requestedExecutionLevel level=\"asInvoker\"" "$1" &&
      grep -qa "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a" "$1"' _ "$exe"
  check "$program.exe: its manifest sets no code page" bash -c '! grep -qa activeCodePage "$1"' _ "$exe"
  for code in DEU RUS; do
    declare -A language=([DEU]=0x000407 [RUS]=0x000419)
    check "$program.$code: its string table is in language ${language[$code]}" \
      bash -c '"$1" -p "$2" | awk "/Language Table/ { getline; print \$4 }" | tr -d , | sort -u | grep -qx "$3"' \
      _ "$objdump" "$folder/$program.$code" "${language[$code]}"
  done
done
for file in kelvarn.exe pindrel.exe kelvarn.DEU kelvarn.RUS pindrel.DEU pindrel.RUS; do
  check "$file: stripped (no debug section, no symbol table)" \
    bash -c '! "$1" -h "$2" | grep -q " \.debug_" && "$1" -p "$2" | grep -qx "[[:space:]]*symbols stripped"' \
    _ "$objdump" "$folder/$file"
done
echo "sizes: $(cd "$folder" && stat -c '%n %s' kelvarn.exe pindrel.exe | tr '\n' ' ')"

for text in README.txt LICENSE.txt; do
  file=$folder/$text
  check "$text: every line ends in CR LF" \
    bash -c '[ "$(grep -c $'"'"'\r$'"'"' "$1")" -eq "$(wc -l <"$1")" ] && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d " ")" = 0d0a ]' _ "$file"
done
check "LICENSE.txt is LICENSE" bash -c 'tr -d "\r" <"$1" | cmp -s - "$2"' _ "$folder/LICENSE.txt" "$source/LICENSE"
check "README.txt: no Markdown (headings, code fences, links, emphasis)" \
  bash -c '! grep -qE "^#|^\`\`\`|\]\(|\*\*|\`" "$1"' _ "$folder/README.txt"
check "README.txt: written for Windows (cmd, PowerShell, the registry; no ./run.sh, sudo)" \
  bash -c 'grep -q "kelvarn.exe < numbers.txt" "$1" && grep -q "Get-Content numbers.txt | .\\\\kelvarn.exe" "$1" &&
    grep -q "HKCU\\\\Software\\\\Tenreals\\\\Language Override" "$1" && ! grep -qE "run\.sh|sudo|apt " "$1"' _ "$folder/README.txt"
check "README.txt: version $version" grep -q "^tenreals $version for Windows" "$folder/README.txt"

for program in kelvarn pindrel; do
  # A pass of the worked example, its bytes from the golden transcripts.
  fixture=$source/tests/fixtures/$program/transcript
  check "$program.exe: a pass writes the golden transcript" \
    bash -c 'cd "$1" && "${@:3}" <"$2/input" 2>/dev/null | cmp -s - "$2/stdout"' \
    _ "$folder" "$fixture" "${runner[@]}" "./$program.exe"
  for case in "C:Exception EInOutError in module $program.exe" \
              "de_DE.UTF-8:Ausnahme EInOutError in Modul $program.exe" \
              "ru_RU.UTF-8:Isklyu4enie EInOutError v module $program.exe"; do
    locale=${case%%:*}
    start=${case#*:}
    report=$(cd "$folder" && printf 'x\n' | LC_ALL=$locale "${runner[@]}" "./$program.exe" 2>&1 >/dev/null |
      head -n 1 || true)
    if [[ "$report" != "$start "* ]]; then
      fail "$program with LC_ALL=$locale: \"$report\", expected \"$start ...\""
    else
      ok "$program with LC_ALL=$locale: $report"
    fi
  done
done
[ $status -eq 0 ] && echo "=== every check of the zip passed" || echo "=== a check of the zip FAILED" >&2
exit $status
