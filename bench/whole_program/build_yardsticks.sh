#!/usr/bin/env bash
# Builds yardsticks of bench/whole_program/CMakeLists.txt and puts each in OUT_DIR, written there
# by cp (a program timed runs from a file written that way; see whole_program.sh).
#
#   bench/whole_program/build_yardsticks.sh OUT_DIR [BLOCK=N] TARGET...
#
# CC (default gcc; it may hold several words) is the compiler and BENCH_CFLAGS more flags, as
# the benchmark scripts take them. BLOCK=N adds the lean ports with N-byte blocks. The build
# folder is OUT_DIR/yardsticks, configured afresh every time.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT_DIR [BLOCK=N] TARGET..." >&2; exit 2; }
out=$1
shift
block=
if [[ $1 == BLOCK=* ]]; then
  block=${1#BLOCK=}
  shift
fi
sources=$(cd "$(dirname "$0")" && pwd)
build=$out/yardsticks
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# What the configuration and the build say is shown only when they fail.
quietly() {
  local said
  said=$("$@" 2>&1) || { printf '%s\n' "$said" >&2; exit 1; }
}
quietly env CC="${CC:-gcc}" CFLAGS= LDFLAGS= cmake --fresh "${generator[@]}" -S "$sources" \
  -B "$build" -DCMAKE_BUILD_TYPE= -DYARDSTICK_FLAGS="${BENCH_CFLAGS:-}" -DYARDSTICK_BLOCK="$block"
quietly cmake --build "$build" --target "$@"
for target in "$@"; do cp "$build/$target" "$out/$target"; done
