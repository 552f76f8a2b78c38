#!/usr/bin/env bash
# What a user gets from a build of the programs: installs the build folder given as the argument
# into a temporary prefix and checks the layout, the installed programs run through their links
# (a pass, and a malformed number with the German and the Russian report, expected texts taken
# from the translation files), the manual pages, the programs' hardening (on the build's own,
# unstripped files: static PIE, full RELRO with BIND_NOW, the stack protector and
# _FORTIFY_SOURCE in every compile command and the stack guard read in the programs' own code),
# and the Debian package that `cpack -G DEB` makes in the build folder: its files, lintian
# --pedantic without a hint that is not overridden, stripped programs whose failure reports
# (places included) are those of the build's own, and, where the check may install packages (as
# root or with sudo, and tenreals not installed yet), dpkg -i, a run and dpkg -r leaving nothing
# behind. Prints every check; ends with status 1 if any failed.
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

# The dialogue's bytes come from the golden transcripts: a pass is the case "transcript" (the ten
# numbers and the answer y), a malformed number in the first pass leaves the prompt of the case
# "malformed_number".
fixtures=$source_dir/tests/fixtures
read_file pass_input "$fixtures/kelvarn/transcript/input"
pass_input=${pass_input//\\/\\\\}  # given to printf as its format
pass_input=${pass_input//%/%%}
declare -A pass_output failed_output
for program in "${programs[@]}"; do
  read_file "pass_output[$program]" "$fixtures/$program/transcript/stdout"
  read_file "failed_output[$program]" "$fixtures/$program/malformed_number/stdout"
done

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
  local expected=${pass_output[$2]} actual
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
  check "share/man/man1/$program.1.gz" [ -f "$prefix/share/man/man1/$program.1.gz" ]
done
# Documents and pages compressed as Debian's policy asks: gzip -9, no name or time in the header.
gzip_best() { [ "$(od -An -tx1 -j3 -N6 "$1" | tr -d ' ')" = 000000000002 ]; }
for document in README.md:README.md docs/message-files.md:message-files.md; do
  installed=$prefix/share/doc/tenreals/${document#*:}.gz
  check "share/doc/tenreals/${document#*:}.gz is ${document%%:*}, compressed" \
    bash -c 'gzip -dc "$1" | cmp -s - "$2"' _ "$installed" "$source_dir/${document%%:*}"
done
for program in "${programs[@]}"; do
  check "share/man/man1/$program.1.gz: gzip -9n" gzip_best "$prefix/share/man/man1/$program.1.gz"
done
for file in README.md message-files.md changelog; do
  check "share/doc/tenreals/$file.gz: gzip -9n" gzip_best "$prefix/share/doc/tenreals/$file.gz"
done
check "share/doc/tenreals/copyright: machine-readable, the MIT (Expat) licence" \
  bash -c 'head -n 1 "$1" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
    grep -qx "License: Expat" "$1"' _ "$prefix/share/doc/tenreals/copyright"
check "share/doc/tenreals/changelog.gz: the entry of version $version" \
  bash -c 'gzip -dc "$1" | head -n 1 | grep -qx "tenreals ($2) unstable; urgency=medium"' _ \
  "$prefix/share/doc/tenreals/changelog.gz" "$version"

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
      [ "$actual" = "${failed_output[$program]}" ]; then
      ok "$label: a malformed number gives the $code report, status 1"
    else
      fail "$label: a malformed number (status $status, standard output: $actual)"
      show_difference "$expected" "$err"
    fi
  done
done

echo "=== manual pages"
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1.gz
  gzip -dc "$page" | groff -man -ww -z >"$work/groff.log" 2>&1 || true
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
    "EXIT STATUS" DIAGNOSTICS ENVIRONMENT FILES EXAMPLES "REPORTING BUGS" COPYRIGHT "SEE ALSO"; do
    grep -qx "$section" "$work/$program.man" || fail "$program.1: no section $section"
  done
  check "$program.1: whatis entry" bash -c 'lexgrog "$1" | grep -q "\"$2 - "' _ "$page" "$program"
done

echo "=== hardening of the build's programs (unstripped)"
harden=$(sed -n 's/^TENREALS_HARDEN:BOOL=//p' "$build/CMakeCache.txt")
check "the build is hardened (TENREALS_HARDEN=${harden:-unset}; the release and programs presets set it)" \
  [ "$harden" = ON ]
# Every command that compiles a source of the programs, and the programs' links (ninja's own list
# of the commands that make them).
ninja -C "$build" -t commands "${programs[@]}" >"$work/commands"
compile_flags=(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -Werror=format-security)
grep -E " -c $source_dir/" "$work/commands" >"$work/compiles" || true
check "the programs' sources are compiled ($(wc -l <"$work/compiles") commands)" [ -s "$work/compiles" ]
for flag in "${compile_flags[@]}"; do
  missing=$(grep -c -v -e " $flag " "$work/compiles" || true)
  check "every compile command has $flag" [ "$missing" -eq 0 ]
done
for program in "${programs[@]}"; do
  file=$build/$program/$program
  link=$(grep -E " -o $program/$program( |$)" "$work/commands" || true)
  check "$program: linked with -static-pie and -Wl,-z,relro,-z,now" \
    bash -c '[[ "$1" == *" -static-pie "* && "$1" == *"-Wl,-z,relro,-z,now"* ]]' _ "$link"
  readelf -hldW "$file" >"$work/$program.readelf"
  check "$program: ELF type DYN (position independent)" \
    grep -qE '^ +Type: +DYN ' "$work/$program.readelf"
  check "$program: no program interpreter, no needed library (a static PIE)" \
    bash -c '! grep -qE "^ +INTERP |\(NEEDED\)" "$1"' _ "$work/$program.readelf"
  check "$program: a GNU_RELRO segment" grep -qE '^ +GNU_RELRO ' "$work/$program.readelf"
  check "$program: the BIND_NOW flag" \
    grep -qE '\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags: .*NOW' "$work/$program.readelf"
  # The C library's own objects check the guard whatever the program's flags: what counts is its
  # read in the project's own functions (x86-64: from %fs:0x28), such as the one that formats a
  # failure's message into a local buffer (NewFormattedFailure).
  if [ "$(uname -m)" = x86_64 ] && readelf -hW "$file" | grep -q 'X86-64'; then
    objdump -d --no-show-raw-insn -C "$file" |
      awk '/^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<")) }
           /%fs:0x28/ && name ~ /^<tenreals::/ && !seen[name]++ { print name }' >"$work/$program.guarded"
    check "$program: the stack guard is read in $(wc -l <"$work/$program.guarded") of its own functions, such as $(grep -m 1 'NewFormattedFailure' "$work/$program.guarded" || head -n 1 "$work/$program.guarded")" \
      [ -s "$work/$program.guarded" ]
  else
    echo "note: $program is not an x86-64 program here: its stack guard reads are not looked for"
  fi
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
  expected_entries+=("- ./usr/share/man/man1/$program.1.gz")
done
for file in README.md.gz message-files.md.gz copyright changelog.gz; do
  expected_entries+=("- ./usr/share/doc/tenreals/$file")
done
expected_entries+=("- ./usr/share/lintian/overrides/tenreals")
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

check "Homepage is set" [ -n "$(field Homepage)" ]
check "Built-Using names the C library linked in" bash -c '[[ "$1" == *glibc*"(= "* ]]' _ "$(field Built-Using)"
# Installed-Size as dpkg-gencontrol counts it: each file and link in KiB rounded up, each folder 1.
kib=$(awk '{ size = ($1 ~ /^d/) ? 1024 : ($1 ~ /^l/ ? length($NF) : $3); kib += int((size + 1023) / 1024) }
           END { print kib }' <(grep -v ' \./$' "$work/contents"))
check "Installed-Size: $(field Installed-Size) KiB, what the files take ($kib KiB)" \
  [ "$(field Installed-Size)" = "$kib" ]

echo "--- lintian -I --pedantic"
if command -v lintian >/dev/null; then
  lintian -I --pedantic --show-overrides "$deb" >"$work/lintian" 2>"$work/lintian.err" || true
  sed 's/^/  /' "$work/lintian"
  check "lintian: no error, warning, info or pedantic hint that is not overridden" \
    bash -c '! grep -qE "^[EWIPX]: " "$1"' _ "$work/lintian"
  check "lintian ran (it names the overrides it applied)" grep -qE '^O: tenreals: ' "$work/lintian"
else
  fail "lintian is not installed (cmake/install-packages.sh lintian)"
fi

dpkg-deb -x "$deb" "$work/unpacked"
for program in "${programs[@]}"; do
  check_pass "the package's usr/bin/$program" "$program" "$work/unpacked/usr/bin/$program" C
  file=$work/unpacked/usr/lib/tenreals/$program
  check "the package's $program is stripped (no symbol table, debug or .comment section)" \
    bash -c '! readelf -SW "$1" | grep -qE "\.(symtab|debug_[a-z]+|comment) "' _ "$file"
  check "the build's own $program keeps its symbol table" \
    bash -c 'readelf -SW "$1" | grep -q "\.symtab "' _ "$build/$program/$program"
  # Stripping moves no code: the same fault gives the same report, place and all.
  run "build's $program, a malformed number" "$build/$program/$program" '1x\n' C
  cp "$err" "$work/$program.build-report"
  run "package's $program, a malformed number" "$file" '1x\n' C
  check "the package's $program reports a malformed number with the build's bytes: $(head -n 1 "$err" | tr -d '\r')" \
    cmp -s "$work/$program.build-report" "$err"
done

echo "=== dpkg -i, a run, dpkg -r"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo -n"
if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
  echo "note: not root and no sudo without a password: the package is not installed"
elif dpkg-query -W -f='${Status}' tenreals 2>/dev/null | grep -q 'install ok installed'; then
  echo "note: tenreals is installed on this machine already: the package is not installed over it"
else
  # Everything of the package's names on the system, before and after.
  traces() {
    find /usr /etc /var/lib/dpkg/info -xdev \( -name '*tenreals*' -o -name 'kelvarn*' -o \
      -name 'pindrel*' \) 2>/dev/null | sort
  }
  traces >"$work/before"
  if $sudo dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1; then
    ok "dpkg -i $(basename "$deb")"
    for program in "${programs[@]}"; do
      check_pass "the installed /usr/bin/$program" "$program" "/usr/bin/$program" C
    done
    check "man -w kelvarn finds the installed page" \
      bash -c '[ "$(man -w kelvarn 2>/dev/null)" = /usr/share/man/man1/kelvarn.1.gz ]'
  else
    cat "$work/dpkg-i.log"
    fail "dpkg -i"
  fi
  if $sudo dpkg -r tenreals >"$work/dpkg-r.log" 2>&1; then ok "dpkg -r tenreals"; else
    cat "$work/dpkg-r.log"
    fail "dpkg -r tenreals"
  fi
  traces >"$work/after"
  check "dpkg -r leaves nothing behind" cmp -s "$work/before" "$work/after"
  diff "$work/before" "$work/after" | sed 's/^/  /' || true
  check "dpkg knows tenreals no more" \
    bash -c '! dpkg-query -W -f="\${Status}" tenreals 2>/dev/null | grep -qv "not-installed$"'
fi

if [ $failures -ne 0 ]; then
  echo "=== $failures install check(s) FAILED" >&2
  exit 1
fi
echo "=== every install check passed"
