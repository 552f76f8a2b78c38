#!/usr/bin/env bash
# Installs what the tests need (Debian packages, only those missing), then builds the release and
# sanitizer configurations with warnings as errors, runs every test on both, checks an install of
# the release build and its Debian package, does the same tests for the aarch64 cross build under
# qemu-user, for the Windows x64 and x86 cross builds under wine and for the WebAssembly build
# under node (with the terminal page's tests in headless Chromium), and runs each fuzz target from
# its committed seed corpus.
#
#   ./test.sh           the whole run, as CI makes it
#   ./test.sh --quick   the release build and its CTest suite alone, for day-to-day work
set -euo pipefail
cd "$(dirname "$0")"

quick=false
case ${1:-} in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
if $quick; then
  cmake/install-packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
    googletest strace valgrind
  cmake --preset release -DTENREALS_WERROR=ON >/dev/null
  cmake --build --preset release -j "$(nproc)"
  exec ctest --preset release -j "$(nproc)"
fi

cmake/install-packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
  clang lld libclang-rt-14-dev strace g++-aarch64-linux-gnu qemu-user googletest \
  man-db groff dpkg-dev file lintian binutils valgrind
# The Windows builds and wine to run them (wine32, of the i386 architecture, for 32-bit programs;
# install-packages.sh adds the architecture first when it is missing).
cmake/install-packages.sh g++-mingw-w64-x86-64-posix wine wine64 wine32:i386

jobs=$(nproc)
fuzz_seconds=${TENREALS_FUZZ_SECONDS:-60}

for preset in release asan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" -DTENREALS_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== release: install, the installed programs, manual pages and the Debian package"
tests/install/check_install.sh build/release

# release carries out the wide arithmetic natively, asan in the portable code.
for preset in release asan; do
  echo "=== the extended differential against the x87, from the $preset run's log"
  grep -hE 'cases, [0-9]+ mismatches|x87' "build/$preset/Testing/Temporary/LastTest.log" || true
done

echo "=== aarch64: configure and build (cross, statically linked)"
cmake --preset aarch64 -DTENREALS_WERROR=ON >/dev/null
cmake --build --preset aarch64 -j "$jobs"
echo "=== aarch64: tests under qemu-user"
ctest --preset aarch64 -j "$jobs"

echo "=== windows: configure and build (mingw-w64, statically linked)"
cmake --preset windows -DTENREALS_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"
echo "=== windows: unit tests under wine, process tests running the Windows programs under wine"
# Wine now and then fails to start one of many programs started at once ("Application could not
# be started ... ShellExecuteEx failed: Internal error"): a failed test runs once more, and a test
# that fails twice fails the suite.
ctest --preset windows -j "$jobs" --repeat until-pass:2
echo "=== windows: the ZIP package, its programs in English, German and Russian under wine"
tests/install/check_windows_zip.sh build/windows
# The wine server kept for the prefix ends with the suite.
WINEPREFIX="$PWD/build/windows/wineprefix" wineserver -k 2>/dev/null || true

# --- Windows x86: the 32-bit build (i686 mingw-w64, statically linked), its unit tests under wine
# in a 32-bit prefix of its own, its process tests host-built running the 32-bit programs there;
# the differential against the x87 runs on the 32-bit processor's own unit.
cmake/install-packages.sh g++-mingw-w64-i686-posix wine wine32:i386
echo "=== windows-x86: configure and build (mingw-w64 i686, statically linked)"
cmake --preset windows-x86 -DTENREALS_WERROR=ON >/dev/null
cmake --build --preset windows-x86 -j "$jobs"
echo "=== windows-x86: unit tests under wine, process tests running the 32-bit programs under wine"
# Under 32-bit wine, with many test processes at once, a unit-test process now and then ends with
# a segmentation fault after it has printed that its test passed (about 1 in 300 runs of the
# real-text tests). It is wine's own signal handler that faults, on GoogleTest's watcher thread as
# wine ends it at the process's exit (docs/platform.md, "What fails under wine"). Such a test runs
# once more; a test that fails twice fails the suite.
ctest --preset windows-x86 -j "$jobs" --repeat until-pass:2
echo "=== windows-x86: the ZIP package, its programs in English, German and Russian under wine"
tests/install/check_windows_zip.sh build/windows-x86
echo "=== the extended differential against the x87, from the windows-x86 run's log"
grep -hE 'cases, [0-9]+ mismatches|x87' build/windows-x86/Testing/Temporary/LastTest.log || true
WINEPREFIX="$PWD/build/windows-x86/wineprefix" wineserver -k 2>/dev/null || true

# --- WebAssembly: the wasi preset (Debian's clang 16 with wasi-libc and libc++ for wasm32), its
# unit tests under node's WASI, its process tests host-built running the modules through
# cmake/wasi-run.sh; then the terminal page's browser tests in headless Chromium (Debian's
# chromium, driven by puppeteer-core as web/package-lock.json pins it; it downloads no browser).
cmake/install-packages.sh clang-16 lld-16 llvm-16 wasi-libc libc++-16-dev-wasm32 \
  libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32 nodejs chromium
# Debian's nodejs leaves npm to a package of its own; other builds of nodejs bring it.
command -v npm >/dev/null || cmake/install-packages.sh npm
echo "=== web: the page's npm packages, as the lock file pins them"
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
echo "=== wasi: configure and build (wasm32-wasi, the programs and the terminal page)"
cmake --preset wasi -DTENREALS_WERROR=ON >/dev/null
cmake --build --preset wasi -j "$jobs"
echo "=== wasi: unit tests under node, process tests running the modules under node"
ctest --preset wasi -j "$jobs" -E '^BrowserTranscripts$'
echo "=== browser tests: the page in headless Chromium, screenshots in build/wasi/browser"
# Here a missing browser or driver is a failure, not a skip. The Ctrl+D race runs 300 times
# (TENREALS_RACE_RUNS=4000 for the long run).
TENREALS_BROWSER_TESTS_REQUIRED=1 ctest --preset wasi -R '^BrowserTranscripts$' -V

# The fuzz preset carries out the wide arithmetic natively, fuzz-portable in the portable code; the
# wide integer target checks both variants in either build, so it runs from the first only.
for preset in fuzz fuzz-portable; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" -DTENREALS_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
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
exit $status
