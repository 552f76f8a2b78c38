#!/usr/bin/env bash
# Installs what the tests need (Debian packages, only those missing), then builds the release and
# sanitizer configurations with warnings as errors, runs every test on both, checks an install of
# the release build and its Debian package, does the same tests for the Linux cross builds
# (aarch64, riscv64, s390x and 32-bit ARM under qemu-user, 32-bit x86 natively), for the Windows
# x64 and x86 cross builds under wine and for the WebAssembly build under node (with the terminal
# page's tests in headless Chromium), and runs each fuzz target from its committed seed corpus.
#
# Each of these suites is independent of the others: they run side by side where the cores allow
# (one suite for every four cores this process may use), one at a time where they do not, each
# with its output in a log of its own that is shown whole when the suite ends. A failed suite
# fails the run, after the others have ended; the run ends with each suite's time and result.
#
#   ./test.sh              the whole run, as CI makes it
#   ./test.sh SUITE...     the installs and the suites named (release asan aarch64 riscv64 s390x
#                          armhf i686 windows windows-x86 wasi fuzz)
#   ./test.sh --quick      the release build and its CTest suite alone, for day-to-day work
#
# TENREALS_SUITES_AT_ONCE sets how many suites run side by side; TENREALS_FUZZ_SECONDS how long
# each fuzz target runs (60).
set -euo pipefail
cd "$(dirname "$0")"

all_suites=(windows-x86 windows asan s390x riscv64 armhf aarch64 release i686 wasi fuzz)
quick=false
suites=()
for argument in "$@"; do
  case $argument in
    --quick) quick=true ;;
    *)
      if [[ " ${all_suites[*]} " != *" $argument "* ]]; then
        echo "usage: $0 [--quick | SUITE...], a suite one of: ${all_suites[*]}" >&2
        exit 2
      fi
      suites+=("$argument")
      ;;
  esac
done
[ ${#suites[@]} -eq 0 ] && suites=("${all_suites[@]}")
if $quick; then
  cmake/install-packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
    googletest strace valgrind
  cmake --preset release -DTENREALS_WERROR=ON >/dev/null
  cmake --build --preset release -j "$(nproc)"
  exec ctest --preset release -j "$(nproc)"
fi

# Every package of every suite is installed first, before any suite starts: apt takes one caller
# at a time.
cmake/install-packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
  clang lld libclang-rt-14-dev strace qemu-user googletest \
  man-db groff dpkg-dev file lintian binutils valgrind
# The Linux cross compilers (the 32-bit x86 programs run on this machine's processor).
cmake/install-packages.sh g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-s390x-linux-gnu \
  g++-arm-linux-gnueabihf g++-i686-linux-gnu
# The Windows builds and wine to run them (wine32, of the i386 architecture, for 32-bit programs;
# install-packages.sh adds the architecture first when it is missing).
cmake/install-packages.sh g++-mingw-w64-x86-64-posix wine wine64 wine32:i386
cmake/install-packages.sh g++-mingw-w64-i686-posix wine wine32:i386
# The WebAssembly build: Debian's clang 16 with wasi-libc and libc++ for wasm32, node, and
# Debian's chromium for the page's browser tests.
cmake/install-packages.sh clang-16 lld-16 llvm-16 wasi-libc libc++-16-dev-wasm32 \
  libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32 nodejs chromium
# Debian's nodejs leaves npm to a package of its own; other builds of nodejs bring it.
command -v npm >/dev/null || cmake/install-packages.sh npm

cores=$(nproc)
at_once=${TENREALS_SUITES_AT_ONCE:-$((cores / 4))}
[ "$at_once" -ge 1 ] || at_once=1
# Each suite builds and tests with every core: a suite spends part of its time on one (a
# configure, a link, an install check), and the suites beside it take up the rest.
jobs=$cores
fuzz_seconds=${TENREALS_FUZZ_SECONDS:-60}

# --- The suites. Each runs in a shell of its own (set -e: its first failing command fails it).

# Configures a preset with warnings as errors and builds it; the note says how it is built.
configure_and_build() {
  echo "=== $1: configure and build${2:+ ($2)}"
  cmake --preset "$1" -DTENREALS_WERROR=ON >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# The extended differential's lines against the x87, from a preset's last test log.
show_x87_differential() {
  echo "=== the extended differential against the x87, from the $1 run's log"
  grep -hE 'cases, [0-9]+ mismatches|x87' "build/$1/Testing/Temporary/LastTest.log" || true
}

suite_release() {
configure_and_build release
echo "=== release: tests"
ctest --preset release -j "$jobs"

echo "=== release: install, the installed programs, manual pages and the Debian package"
tests/install/check_install.sh build/release

# release carries out the wide arithmetic natively, asan in the portable code.
show_x87_differential release
}

suite_asan() {
configure_and_build asan
echo "=== asan: tests"
ctest --preset asan -j "$jobs"
show_x87_differential asan
}

# The Linux cross builds, statically linked: aarch64, riscv64, s390x (big-endian) and armhf
# (32-bit ARM, hard float) under qemu-user; i686 (32-bit x86) on this machine's processor, where
# the differential runs against its own x87.
suite_linux_cross() {
local preset=$1
configure_and_build "$preset" "cross, statically linked"
if [ "$preset" = i686 ]; then
  echo "=== $preset: tests, run natively"
else
  echo "=== $preset: tests under qemu-user"
fi
ctest --preset "$preset" -j "$jobs"
if [ "$preset" = i686 ]; then
  show_x87_differential i686
fi
}
suite_aarch64() { suite_linux_cross aarch64; }
suite_riscv64() { suite_linux_cross riscv64; }
suite_s390x() { suite_linux_cross s390x; }
suite_armhf() { suite_linux_cross armhf; }
suite_i686() { suite_linux_cross i686; }

suite_windows() {
configure_and_build windows "mingw-w64, statically linked"
echo "=== windows: unit tests under wine, process tests running the Windows programs under wine"
# Wine now and then fails to start one of many programs started at once ("Application could not
# be started ... ShellExecuteEx failed: Internal error"): a failed test runs once more, and a test
# that fails twice fails the suite.
ctest --preset windows -j "$jobs" --repeat until-pass:2
echo "=== windows: the ZIP package, its programs in English, German and Russian under wine"
tests/install/check_windows_zip.sh build/windows
# The wine server kept for the prefix ends with the suite.
WINEPREFIX="$PWD/build/windows/wineprefix" wineserver -k 2>/dev/null || true
}

# --- Windows x86: the 32-bit build (i686 mingw-w64, statically linked), its unit tests under wine
# in a 32-bit prefix of its own, its process tests host-built running the 32-bit programs there;
# the differential against the x87 runs on the 32-bit processor's own unit.
suite_windows-x86() {
configure_and_build windows-x86 "mingw-w64 i686, statically linked"
echo "=== windows-x86: unit tests under wine, process tests running the 32-bit programs under wine"
# Under 32-bit wine, with many test processes at once, a unit-test process now and then ends with
# a segmentation fault after it has printed that its test passed (about 1 in 300 runs of the
# real-text tests). It is wine's own signal handler that faults, on GoogleTest's watcher thread as
# wine ends it at the process's exit (docs/platform.md, "What fails under wine"). Such a test runs
# once more; a test that fails twice fails the suite.
ctest --preset windows-x86 -j "$jobs" --repeat until-pass:2
echo "=== windows-x86: the ZIP package, its programs in English, German and Russian under wine"
tests/install/check_windows_zip.sh build/windows-x86
show_x87_differential windows-x86
WINEPREFIX="$PWD/build/windows-x86/wineprefix" wineserver -k 2>/dev/null || true
}

# --- WebAssembly: the wasi preset (Debian's clang 16 with wasi-libc and libc++ for wasm32), its
# unit tests under node's WASI, its process tests host-built running the modules through
# cmake/wasi-run.sh; then the terminal page's browser tests in headless Chromium (Debian's
# chromium, driven by puppeteer-core as web/package-lock.json pins it; it downloads no browser).
suite_wasi() {
echo "=== web: the page's npm packages, as the lock file pins them"
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
configure_and_build wasi "wasm32-wasi, the programs and the terminal page"
echo "=== wasi: unit tests under node, process tests running the modules under node"
ctest --preset wasi -j "$jobs" -E '^BrowserTranscripts$'
echo "=== browser tests: the page in headless Chromium, screenshots in build/wasi/browser"
# Here a missing browser or driver is a failure, not a skip. The Ctrl+D race runs 300 times
# (TENREALS_RACE_RUNS=4000 for the long run).
TENREALS_BROWSER_TESTS_REQUIRED=1 ctest --preset wasi -R '^BrowserTranscripts$' -V
}

# The fuzz preset carries out the wide arithmetic natively, fuzz-portable in the portable code; the
# wide integer target checks both variants in either build, so it runs from the first only.
suite_fuzz() {
for preset in fuzz fuzz-portable; do
  configure_and_build "$preset"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
local pids=()
for target in build/fuzz/fuzz/*_fuzz build/fuzz-portable/fuzz/{extended_differential,real_text}_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  if [[ $target == build/fuzz-portable/* ]]; then name="$name-portable"; fi
  mkdir -p "$work/$name"
  cp -r "fuzz/corpus/${name%-portable}/." "$work/$name/"
  echo "=== fuzz: $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$work/$name" \
    >"$work/$name.log" 2>&1 &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: $(grep -E 'stat::number_of_executed_units' "$work/$name.log" || true)"
  else
    echo "fuzz $name FAILED:"
    tail -n 60 "$work/$name.log"
    status=1
  fi
done
return $status
}

# --- The scheduler: starts the suites in the order of all_suites (the longest first), as many at
# once as at_once, and shows each one's log when it ends.
logs=build/test-logs
mkdir -p "$logs"
declare -A suite_of started_at result_of took_of
failed=()
running=0
wait_for_one() {
  local pid status=0
  wait -n -p pid || status=$?
  local suite=${suite_of[$pid]}
  took_of[$suite]=$((SECONDS - started_at[$suite]))
  running=$((running - 1))
  echo "##### $suite: $( ((status == 0)) && echo passed || echo "FAILED (status $status)") in" \
    "$((took_of[$suite] / 60)) min $((took_of[$suite] % 60)) s; its log ($logs/$suite.log):"
  cat "$logs/$suite.log"
  echo "##### $suite: end of its log"
  if ((status == 0)); then
    result_of[$suite]=passed
  else
    result_of[$suite]="FAILED (status $status)"
    failed+=("$suite")
  fi
}
echo "Running ${#suites[@]} suites, $at_once at a time, each with -j $jobs ($cores cores)"
for name in "${all_suites[@]}"; do
  [[ " ${suites[*]} " == *" $name "* ]] || continue
  while ((running >= at_once)); do wait_for_one; done
  echo "##### $name: started"
  (set -e; "suite_$name") >"$logs/$name.log" 2>&1 &
  suite_of[$!]=$name
  started_at[$name]=$SECONDS
  running=$((running + 1))
done
while ((running > 0)); do wait_for_one; done

echo "##### The suites, in $((SECONDS / 60)) min $((SECONDS % 60)) s in all:"
for name in "${all_suites[@]}"; do
  [ -n "${result_of[$name]:-}" ] || continue
  printf '  %-12s %-24s %3d min %2d s\n' "$name" "${result_of[$name]}" \
    $((took_of[$name] / 60)) $((took_of[$name] % 60))
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
