#!/usr/bin/env bash
# What a pass of the dialogue executes, under valgrind: the programs and their lean ports on the
# whole-program benchmark's three inputs.
#
#   bench/pass_profile.sh [BUILD_DIR]        (default build/release)
#
# For each program and input, one run under callgrind (its branch simulation and instruction
# profile) on PASSES passes (10^4 by default) with output to a file: the instructions,
# conditional branches and their simulated mispredicts, per pass (the start-up included, which is
# about 70,000 instructions), and the distinct code the passes go through: the instructions
# executed at least PASSES / 2 times, the 64-byte lines and the 4 KiB pages that hold them, and
# how many of them are conditional branches (bench/whole_program/pass_code.c). Counts, not times:
# they are the same from run to run.
#
# After the table, the same counts for each function of the programs on each input (the
# profile's fn= records, the largest first; a line or page that holds often executed code of two
# functions counts for each), and summed by area: the number line, the result line, the console
# stream with the platform's reads and writes, the statistic and the rest. The areas go by the
# source file each instruction was inlined from, from a copy of the programs built again with -g
# (the configure preset of BUILD_DIR's name, with -g added to its C++ flags), which is taken only
# when its code is the programs' own, instruction by instruction at the same addresses; else by
# the functions' names, which says less: link-time optimization inlines most of the pass into
# main. An area's lines count once in it, and for each area that shares them.
#
# Settings from the environment: PASSES=10000  WORK_DIR=<BUILD_DIR>/pass_profile
#   DEBUG_COPY=1 (0: the areas by the functions' names, no second build)
#   DEBUG_PRESET=<BUILD_DIR's name>
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
passes=${PASSES:-10000}
for name in kelvarn pindrel; do
  [ -x "$build/$name/$name" ] || { echo "no $build/$name/$name: build the release preset first" >&2; exit 2; }
done
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }

work=${WORK_DIR:-$build/pass_profile}
mkdir -p "$work"
# The yardsticks, with CC and BENCH_CFLAGS (bench/whole_program/CMakeLists.txt).
bench/whole_program/build_yardsticks.sh "$work" make_input pass_code lean_kelvarn lean_pindrel
cp "$build/kelvarn/kelvarn" "$build/pindrel/pindrel" "$work/"

# The copy with debug information, when it is the same code.
copies=()
if [ "${DEBUG_COPY:-1}" != 0 ]; then
  preset=${DEBUG_PRESET:-$(basename "$build")}
  flags=$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  copy=$work/debug_info
  if cmake --preset "$preset" -B "$copy" -DCMAKE_CXX_FLAGS="$flags -g" -DTENREALS_TESTS=OFF \
       -DTENREALS_BENCH=OFF >"$work/debug_info.log" 2>&1 &&
     cmake --build "$copy" --target kelvarn pindrel >>"$work/debug_info.log" 2>&1; then
    same=1
    for name in kelvarn pindrel; do
      # The labels name local symbols, which the copy may name otherwise.
      cmp -s <(objdump -d --no-show-raw-insn "$work/$name" | tail -n +3 | sed 's/<[^>]*>//g') \
        <(objdump -d --no-show-raw-insn "$copy/$name/$name" | tail -n +3 | sed 's/<[^>]*>//g') ||
        same=0
    done
    if [ "$same" = 1 ]; then
      copies=("$copy")
    else
      echo "the copy with -g is not the programs' code: the areas by the functions' names" >&2
    fi
  else
    echo "no copy with -g (preset $preset; $work/debug_info.log): the areas by the functions' names" >&2
  fi
fi

kinds=(mix amounts digits)
for kind in "${kinds[@]}"; do "$work/make_input" "$passes" 1 "$kind" >"$work/input.$kind.txt"; done

echo "pass profile: $passes passes of each input; $(date -u +%FT%TZ)"
printf '  %-13s %-8s %13s %9s %11s   %12s %6s %6s %14s\n' program input "instructions" branches \
  mispredicts "distinct ins" lines pages "branch sites"
for name in kelvarn lean_kelvarn pindrel lean_pindrel; do
  for kind in "${kinds[@]}"; do
    in=$work/input.$kind.txt
    # One run gives both: the totals and the instruction profile.
    valgrind --tool=callgrind --branch-sim=yes --dump-instr=yes --dump-line=no \
      --compress-pos=no --compress-strings=no --callgrind-out-file="$work/$name.$kind.callgrind" \
      "$work/$name" <"$in" >"$work/$name.$kind.out" 2>/dev/null
    # The summary's events are Ir Bc Bcm Bi Bim.
    read -r instructions branches mispredicts < <(awk -v p="$passes" '
      /^events:/ { for (i = 2; i <= NF; ++i) column[$i] = i - 1 }
      /^summary:/ { printf "%.1f %.1f %.1f\n", $(column["Ir"] + 1) / p, $(column["Bc"] + 1) / p,
                      $(column["Bcm"] + 1) / p }' "$work/$name.$kind.callgrind")
    read -r distinct lines pages sites < <("$work/pass_code" "$work/$name.$kind.callgrind" "$passes")
    printf '  %-13s %-8s %13s %9s %11s   %12s %6s %6s %14s\n' "$name" "$kind" "$instructions" \
      "$branches" "$mispredicts" "$distinct" "$lines" "$pages" "$sites"
  done
done

# By function and by area, for the programs.
for name in kelvarn pindrel; do
  for kind in "${kinds[@]}"; do
    echo "  $name, $kind:"
    "$work/pass_code" "$work/$name.$kind.callgrind" "$passes" --functions \
      ${copies[0]:+"${copies[0]}/$name/$name"}
  done
done
