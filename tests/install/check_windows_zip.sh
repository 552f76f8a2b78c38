#!/usr/bin/env bash
# Checks the Windows ZIP package of a `windows` build: it holds both programs, their German and
# Russian message modules and README.txt, and the unpacked programs, run under wine, report a
# malformed number in English, German and Russian as the locale asks.
#
#   tests/install/check_windows_zip.sh build/windows
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
runner=("$source/cmake/wine-run.sh" "$build/wineprefix")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/package" >/dev/null)
zip=$(ls "$work"/package/*-windows-x*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$(ls -d "$work"/unpacked/*/)
expected="README.txt kelvarn.DEU kelvarn.RUS kelvarn.exe pindrel.DEU pindrel.RUS pindrel.exe"
found=$(cd "$folder" && ls | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$found" != "$expected" ]; then
  echo "the package holds: $found; expected: $expected" >&2
  exit 1
fi

status=0
for program in kelvarn pindrel; do
  for case in "C:Exception EInOutError in module $program.exe" \
              "de_DE.UTF-8:Ausnahme EInOutError in Modul $program.exe" \
              "ru_RU.UTF-8:Isklyu4enie EInOutError v module $program.exe"; do
    locale=${case%%:*}
    start=${case#*:}
    report=$(cd "$folder" && printf 'x\n' | LC_ALL=$locale "${runner[@]}" "./$program.exe" 2>&1 >/dev/null |
      head -n 1 || true)
    if [[ "$report" != "$start "* ]]; then
      echo "$program with LC_ALL=$locale: \"$report\", expected \"$start ...\"" >&2
      status=1
    else
      echo "$program with LC_ALL=$locale: $report"
    fi
  done
done
exit $status
