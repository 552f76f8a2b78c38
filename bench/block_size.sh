#!/usr/bin/env bash
# What the size of a read and a write does to the programs against their lean ports.
#
#   bench/block_size.sh [BUILD_DIR]        (default build/release)
#
# The programs read and write in 128-byte blocks, about one system call for every pass of the
# dialogue. This benchmark builds the programs a second time with BLOCK-byte streams (4096 by
# default; in WORK_DIR/build, from the programs preset with TENREALS_BENCH_STREAM_BLOCK) and the
# lean ports with both sizes, then times the eight on the whole-program benchmark's three inputs
# (PASSES passes, 10^5 by default), pinned to one processor and interleaved, ROUNDS rounds (at
# least 5). It prints, for each input, the median of the rounds' ratios: each program against its
# lean port with 128-byte blocks and with BLOCK-byte ones, and each against itself with the other
# size. Where the calls are rare the ratio to the lean port is that of the work between them; the
# difference from the ratio at 128 bytes is what the programs pay more than their lean ports
# around each call. Every run of a BLOCK-byte program must write the same bytes as the program.
#
# Settings from the environment: ROUNDS=7  PASSES=100000  BLOCK=4096  BENCH_CPU=<last processor>
#   WORK_DIR=<BUILD_DIR>/block_size (inputs, yardsticks, outputs)  BENCH_CFLAGS=<more C flags>
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
rounds=${ROUNDS:-7}
passes=${PASSES:-100000}
block=${BLOCK:-4096}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
for name in kelvarn pindrel; do
  [ -x "$build/$name/$name" ] || { echo "no $build/$name/$name: build the release preset first" >&2; exit 2; }
done

work=${WORK_DIR:-$build/block_size}
block_build=$work/build
mkdir -p "$work"
cmake --preset programs -B "$block_build" -DTENREALS_BENCH_STREAM_BLOCK="$block" >/dev/null
cmake --build "$block_build" --target kelvarn pindrel >/dev/null

# The yardsticks, with CC and BENCH_CFLAGS (bench/whole_program/CMakeLists.txt).
bench/whole_program/build_yardsticks.sh "$work" BLOCK="$block" make_input timed_run lean_kelvarn \
  lean_pindrel lean_kelvarn_block lean_pindrel_block
# Every program timed runs from a file written by cp (see whole_program.sh).
for name in kelvarn pindrel; do
  cp "$build/$name/$name" "$work/$name"
  cp "$block_build/$name/$name" "$work/${name}_block"
  for lean in "lean_$name" "lean_${name}_block"; do
    cp "$work/$lean" "$work/$lean.copy"
    mv -f "$work/$lean.copy" "$work/$lean"
  done
done

kinds=(mix amounts digits)
for kind in "${kinds[@]}"; do
  "$work/make_input" "$passes" 1 "$kind" >"$work/input.$kind.txt"
  for name in kelvarn pindrel; do "$work/$name" <"$work/input.$kind.txt" >"$work/$name.$kind.out"; done
done

echo "block-size benchmark: $passes passes of each input, blocks of 128 and $block bytes;" \
  "$rounds rounds pinned to processor $cpu; $(date -u +%FT%TZ)"
declare -A times
names=(kelvarn lean_kelvarn kelvarn_block lean_kelvarn_block pindrel lean_pindrel pindrel_block
  lean_pindrel_block)
entries=()
for kind in "${kinds[@]}"; do
  for name in "${names[@]}"; do entries+=("$name:$kind"); done
done
for ((round = 1; round <= rounds; ++round)); do
  count=${#entries[@]}
  for ((i = 0; i < count; ++i)); do
    entry=${entries[$(((i + round) % count))]}
    name=${entry%:*} kind=${entry#*:}
    out=$work/$name.$kind.round.out
    times[$entry,$round]=$(taskset -c "$cpu" "$work/timed_run" 1 "$work/input.$kind.txt" "$out" \
      "$work/$name")
    case $name in
      kelvarn | pindrel | kelvarn_block | pindrel_block)
        cmp "$out" "$work/${name%_block}.$kind.out" ||
          { echo "$name: output on $kind differs in round $round" >&2; exit 1; } ;;
    esac
  done
done

# shellcheck source=bench/whole_program/medians.sh
source bench/whole_program/medians.sh
for kind in "${kinds[@]}"; do
  echo "input $kind:"
  printf '  %-8s %10s %10s %10s %10s   %-10s %-10s %s\n' program "128 ms" "lean ms" "$block ms" \
    "lean ms" "/lean 128" "/lean $block" "128/$block (lean's)"
  for name in kelvarn pindrel; do
    printf '  %-8s %10s %10s %10s %10s   %-10s %-10s %s\n' "$name" "$(ms "$name" "$kind")" \
      "$(ms "lean_$name" "$kind")" "$(ms "${name}_block" "$kind")" \
      "$(ms "lean_${name}_block" "$kind")" "$(ratios "$name" "lean_$name" "$kind")x" \
      "$(ratios "${name}_block" "lean_${name}_block" "$kind")x" \
      "$(ratios "$name" "${name}_block" "$kind")x ($(ratios "lean_$name" "lean_${name}_block" "$kind")x)"
  done
done
echo "outputs identical in all $rounds rounds: each program with $block-byte blocks as with 128"
