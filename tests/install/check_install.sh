#!/usr/bin/env bash
# What a user gets from a build of the programs: installs the build folder given as the argument
# into a temporary prefix and checks the layout, the installed programs run through their links
# (a pass, and a malformed number with the German and the Russian report, expected texts taken
# from the translation files), the manual pages, and the Debian package that `cpack -G DEB`
# makes in the build folder. Prints every check; ends with status 1 if any failed.
set -euo pipefail
export LC_ALL=C  # byte lengths and byte comparisons in this script

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_FOLDER (a configured and built folder of the programs)" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tenreals-install-XXXXXX)
trap 'rm -rf "$work"' EXIT

programs=(kelvarn pindrel)
codes=(DEU RUS)
declare -A locale_of=([DEU]=de_DE.UTF-8 [RUS]=ru_RU.UTF-8)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
private=lib/tenreals

failures=0
ok() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# read_file VARIABLE FILE: sets VARIABLE to the bytes of FILE, trailing line ends included.
read_file() {
  local text
  text=$(cat "$2" && printf x)
  printf -v "$1" '%s' "${text%x}"
}

# The text of `number` in a message file, its escapes decoded (\r \n \t \\ \xHH).
message_text() {
  local raw text
  raw=$(sed -n "s/^0*$2=//p" "$1" | tr -d '\r')
  text=$(printf '%b' "$raw" && printf x)
  printf '%s' "${text%x}"
}

# Fills the %s %d %x %p directives of a format with the arguments, in order ("%%" is "%").
fill() {
  local format=$1 out="" i=0 c
  shift
  while [ $i -lt ${#format} ]; do
    c=${format:i:1}
    if [ "$c" = "%" ] && [ $((i + 1)) -lt ${#format} ]; then
      case ${format:i+1:1} in
        s | d | x | p)
          out+=$1
          shift
          i=$((i + 2))
          continue
          ;;
        %)
          out+=%
          i=$((i + 2))
          continue
          ;;
      esac
    fi
    out+=$c
    i=$((i + 1))
  done
  printf '%s' "$out"
}

# True when the file holds `expected`, where "########" stands for any eight upper-case
# hexadecimal digits (the place of a failure, which depends on the code's layout).
matches() {
  local expected=$1 actual before after
  read_file actual "$2"
  before=${expected%%########*}
  after=${expected#*########}
  [ "${actual:0:${#before}}" = "$before" ] &&
    [[ ${actual:${#before}:8} =~ ^[0-9A-F]{8}$ ]] &&
    [ "${actual:${#before}+8}" = "$after" ]
}

show_difference() {  # show_difference EXPECTED FILE
  echo "  expected:"
  printf '%s' "$1" | od -c | sed 's/^/    /'
  echo "  got:"
  od -c "$2" | sed 's/^/    /'
}

crlf() { printf '%s\r\n' "$@"; }
pass_input='3.5\n-1.25\n7\n0.5\n-0.5\n2\n-8\n4.75\n1.25\n10\ny\n'
declare -A pass_output=(
  [kelvarn]=$(crlf "vvedite 10 elementov massiva" \
    "minimalnye po modulu elementy:  0.50,  1.25" \
    "summa minimalyh po modulu elementov:  0.50+ 1.25= 1.75" "Exit?(y/n)" && printf x)
  [pindrel]=$(crlf "vvedite 10 elementov massiva" "max=10.00" "min=-8.00" \
    "srednee arifmeti4eskoe ravno:  1.00" "Exit?(y/n)" && printf x)
)

# run LABEL PROGRAM INPUT LOCALE: runs PROGRAM with only PATH and LANG set, the input given as
# a printf format; leaves the status in $status and the outputs in the files $out and $err.
run() {
  out=$work/${1//[^A-Za-z0-9_.-]/_}.out
  err=$work/${1//[^A-Za-z0-9_.-]/_}.err
  status=0
  printf "$3" | env -i PATH="$prefix/bin:/usr/bin:/bin" LANG="$4" "$2" >"$out" 2>"$err" ||
    status=$?
}

# A pass through `program`: the dialogue's bytes on standard output, nothing on standard error,
# status 0, whatever the locale.
check_pass() {  # check_pass LABEL PROGRAM-NAME PROGRAM-PATH LOCALE
  local expected=${pass_output[$2]%x} actual
  run "$1" "$3" "$pass_input" "$4"
  read_file actual "$out"
  if [ $status -eq 0 ] && [ "$actual" = "$expected" ] && [ ! -s "$err" ]; then
    ok "$1: a pass gives the dialogue's lines and status 0"
  else
    fail "$1: a pass (status $status, standard error: $(cat "$err"))"
    show_difference "$expected" "$out"
  fi
}

echo "=== cmake --install $build into a temporary prefix (version $version)"
prefix=$work/prefix
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  ok "cmake --install"
else
  cat "$work/install.log"
  fail "cmake --install"
  exit 1
fi
check "version $version is set" [ -n "$version" ]

echo "=== layout"
for program in "${programs[@]}"; do
  link=$prefix/bin/$program
  real=$prefix/$private/$program
  check "bin/$program is a symbolic link" [ -L "$link" ]
  check "bin/$program links relatively: $(readlink "$link" || true)" \
    test "$(readlink "$link" | cut -c1)" != /
  check "bin/$program leads to $private/$program" \
    [ "$(readlink -f "$link")" = "$(readlink -f "$real")" ]
  check "$private/$program is an executable file, not a link" \
    bash -c '[ -f "$1" ] && [ -x "$1" ] && [ ! -L "$1" ]' _ "$real"
  for code in "${codes[@]}"; do
    check "$private/$program.$code is messages/$code.txt" \
      cmp -s "$source_dir/messages/$code.txt" "$prefix/$private/$program.$code"
  done
  check "share/man/man1/$program.1" [ -f "$prefix/share/man/man1/$program.1" ]
done
check "share/doc/tenreals/README.md" cmp -s "$source_dir/README.md" \
  "$prefix/share/doc/tenreals/README.md"
check "share/doc/tenreals/message-files.md" cmp -s "$source_dir/docs/message-files.md" \
  "$prefix/share/doc/tenreals/message-files.md"

echo "=== the installed programs"
for program in "${programs[@]}"; do
  check_pass "bin/$program" "$program" "$prefix/bin/$program" C
  check_pass "bin/$program with LANG=de_DE.UTF-8" "$program" "$prefix/bin/$program" de_DE.UTF-8
  for code in "${codes[@]}"; do
    locale=${locale_of[$code]}
    file=$prefix/$private/$program.$code
    message=$(message_text "$file" 65528)
    end_mark=.
    [ -z "$message" ] || [ "${message: -1}" = . ] && end_mark=
    format=$(message_text "$file" 65511 && printf x)
    format=${format%x}
    # The report, then the CR LF of its second write.
    expected=$(fill "$format" EInOutError "$program" "########" "$message" "$end_mark" &&
      printf x)
    expected=${expected%x}$'\r\n'
    label="$program with LANG=$locale"
    # Started by its name through PATH, as a user starts it.
    run "$label" "$program" '1x\n' "$locale"
    read_file actual "$out"
    if [ $status -eq 1 ] && [ -n "$message" ] && matches "$expected" "$err" &&
      [ "$actual" = $'vvedite 10 elementov massiva\r\n' ]; then
      ok "$label: a malformed number gives the $code report, status 1"
    else
      fail "$label: a malformed number (status $status, standard output: $actual)"
      show_difference "$expected" "$err"
    fi
  done
done

echo "=== manual pages"
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1
  groff -man -ww -z "$page" >"$work/groff.log" 2>&1 || true
  check "$program.1: groff -man -ww -z without warnings" [ ! -s "$work/groff.log" ]
  sed 's/^/  /' "$work/groff.log"
  if MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" >"$work/$program.man" 2>"$work/man.log"; then
    ok "$program.1: man -l renders it ($(wc -l <"$work/$program.man") lines)"
  else
    fail "$program.1: man -l"
    cat "$work/man.log"
  fi
  check "$program.1: man -l without messages" [ ! -s "$work/man.log" ]
  upper=$(echo "$program" | tr a-z A-Z)
  check "$program.1: header $upper(1), footer tenreals $version" \
    bash -c 'head -n 1 "$1" | grep -q "^$2(1) " && tail -n 1 "$1" | grep -q "^tenreals $3 "' \
    _ "$work/$program.man" "$upper" "$version"
  for section in NAME SYNOPSIS DESCRIPTION DIALOGUE "NUMBER SYNTAX" "OUTPUT FORMAT" \
    "EXIT STATUS" DIAGNOSTICS ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$work/$program.man" || fail "$program.1: no section $section"
  done
  check "$program.1: whatis entry" bash -c 'lexgrog "$1" | grep -q "\"$2 - "' _ "$page" "$program"
done

echo "=== cpack -G DEB in $build"
architecture=$(dpkg --print-architecture)
deb=$build/tenreals_${version}_${architecture}.deb
rm -f "$deb"
if (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 && [ -f "$deb" ]; then
  ok "cpack -G DEB made $(basename "$deb")"
else
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  echo "$failures check(s) FAILED" >&2
  exit 1
fi
echo "--- dpkg-deb --info"
dpkg-deb --info "$deb"
echo "--- dpkg-deb --contents"
dpkg-deb --contents "$deb" | tee "$work/contents"
field() { dpkg-deb --field "$deb" "$1"; }
check "Package: tenreals" [ "$(field Package)" = tenreals ]
check "Version: $version" [ "$(field Version)" = "$version" ]
check "Architecture: $architecture" [ "$(field Architecture)" = "$architecture" ]
check "Maintainer is set" [ -n "$(field Maintainer)" ]
check "Section: math" [ "$(field Section)" = math ]
check "Description is set" [ -n "$(field Description)" ]
check "no Depends (the programs are linked statically)" [ -z "$(field Depends)" ]

# Every file and link the package holds, exactly.
expected_entries=()
for program in "${programs[@]}"; do
  expected_entries+=("l ./usr/bin/$program -> ../lib/tenreals/$program")
  expected_entries+=("- ./usr/lib/tenreals/$program")
  for code in "${codes[@]}"; do expected_entries+=("- ./usr/lib/tenreals/$program.$code"); done
  expected_entries+=("- ./usr/share/man/man1/$program.1")
done
expected_entries+=("- ./usr/share/doc/tenreals/README.md")
expected_entries+=("- ./usr/share/doc/tenreals/message-files.md")
printf '%s\n' "${expected_entries[@]}" | sort >"$work/expected-entries"
awk '$1 !~ /^d/ { line = substr($1, 1, 1); for (i = 6; i <= NF; ++i) line = line " " $i; print line }' \
  "$work/contents" | sort >"$work/entries"
if cmp -s "$work/expected-entries" "$work/entries"; then
  ok "the package holds the programs, the links, the message files, the manual pages and the docs, and nothing else"
else
  fail "the package's files"
  diff "$work/expected-entries" "$work/entries" | sed 's/^/  /' || true
fi
check "the programs are executable in the package" \
  bash -c '[ "$(grep -c "^-rwxr-xr-x .* ./usr/lib/tenreals/[a-z]*$" "$1")" -eq 2 ]' _ "$work/contents"

dpkg-deb -x "$deb" "$work/unpacked"
for program in "${programs[@]}"; do
  check_pass "the package's usr/bin/$program" "$program" "$work/unpacked/usr/bin/$program" C
done

if [ $failures -ne 0 ]; then
  echo "=== $failures install check(s) FAILED" >&2
  exit 1
fi
echo "=== every install check passed"
