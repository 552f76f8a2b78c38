#!/usr/bin/env bash
# Whole-program benchmark of kelvarn and pindrel, file to file.
#
#   bench/whole_program.sh [BUILD_DIR]        (default build/release)
#
# Generates the input of PASSES passes (10^5 by default) deterministically, builds the yardsticks
# from bench/whole_program/ (the syscall floor, a plain stdio port of each dialogue with 4 KiB
# buffers and with the programs' 128-byte ones, a lean port of each with the programs' system
# calls, a static C start-up program, alone and with the programs' start-up calls), then runs the
# programs and their yardsticks pinned to one processor, interleaved, ROUNDS rounds (at least 5),
# and prints the median of the ratios of each round.
# Each program's output must be identical from round to round. When BUILD_DIR holds
# bench/real_text_bench, the token-mix micro-benchmarks follow, pinned and interleaved too.
#
# Settings from the environment:
#   ROUNDS=7  PASSES=100000  BENCH_CPU=<last processor>  STARTUP_REPS=200
#   WORK_DIR=<BUILD_DIR>/whole_program (inputs, yardsticks, outputs)  BENCH_CFLAGS=<more C flags>
#   BASELINE=<dir with kelvarn and pindrel of an earlier build>: time them in the same rounds
#     (the median ratio of each program to its baseline), and compare every output with theirs
#     byte for byte, on the benchmark's input, on two inputs of extreme values, on the input cut
#     inside a line, without its last line end and with a byte 26 in it, and on short inputs that
#     end in a failure (standard error and exit status too).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
rounds=${ROUNDS:-7}
passes=${PASSES:-100000}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
startup_reps=${STARTUP_REPS:-200}
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
kelvarn=$build/kelvarn/kelvarn
pindrel=$build/pindrel/pindrel
for program in "$kelvarn" "$pindrel"; do
  [ -x "$program" ] || { echo "no $program: build the release preset first" >&2; exit 2; }
done

work=${WORK_DIR:-$build/whole_program}
mkdir -p "$work"
# (CC and BENCH_CFLAGS may hold several words.)
# shellcheck disable=SC2206
cc=(${CC:-gcc} -O2 -Wall -Wextra ${BENCH_CFLAGS:-})
sources=bench/whole_program
"${cc[@]}" -o "$work/make_input" $sources/make_input.c
"${cc[@]}" -o "$work/timed_run" $sources/timed_run.c
"${cc[@]}" -o "$work/syscall_floor" $sources/syscall_floor.c
"${cc[@]}" -o "$work/stdio_kelvarn" $sources/stdio_port.c -lm
"${cc[@]}" -DPINDREL -o "$work/stdio_pindrel" $sources/stdio_port.c -lm
"${cc[@]}" -DSTDIO_BUFFER=128 -o "$work/stdio128_kelvarn" $sources/stdio_port.c -lm
"${cc[@]}" -DSTDIO_BUFFER=128 -DPINDREL -o "$work/stdio128_pindrel" $sources/stdio_port.c -lm
"${cc[@]}" -o "$work/lean_kelvarn" $sources/lean_port.c -lm
"${cc[@]}" -DPINDREL -o "$work/lean_pindrel" $sources/lean_port.c -lm
"${cc[@]}" -static -o "$work/static_startup" $sources/static_startup.c
"${cc[@]}" -static -DPROGRAM_CALLS -o "$work/static_calls" $sources/static_startup.c

input=$work/input.txt
"$work/make_input" "$passes" 1 mix >"$input"
: >"$work/empty.txt"
in_bytes=$(stat -c %s "$input")

# One run of each program gives its output's size, which its floor writes.
"$kelvarn" <"$input" >"$work/kelvarn.out"
"$pindrel" <"$input" >"$work/pindrel.out"
kelvarn_bytes=$(stat -c %s "$work/kelvarn.out")
pindrel_bytes=$(stat -c %s "$work/pindrel.out")

# Start-up yardsticks must write what the programs write on empty input.
for name in kelvarn pindrel; do
  program=$build/$name/$name
  "$program" <"$work/empty.txt" >"$work/$name.empty.out"
  "$work/static_startup" "$name" <"$work/empty.txt" >"$work/static_$name.empty.out"
  cmp "$work/$name.empty.out" "$work/static_$name.empty.out"
done

echo "whole-program benchmark: $passes passes, $in_bytes bytes in; kelvarn $kelvarn_bytes," \
  "pindrel $pindrel_bytes bytes out; $rounds rounds pinned to processor $cpu; $(date -u +%FT%TZ)"

pin() { taskset -c "$cpu" "$@"; }
timed() {  # timed REPS INPUT OUTPUT PROGRAM ARGS... -> median ns
  pin "$work/timed_run" "$@"
}

declare -A times
entries=(kelvarn floor_kelvarn stdio_kelvarn stdio128_kelvarn lean_kelvarn pindrel floor_pindrel
  stdio_pindrel stdio128_pindrel lean_pindrel)
# With a baseline, its programs run in the same rounds, so that the speed-up is measured as well.
[ -z "${BASELINE:-}" ] || entries+=(base_kelvarn base_pindrel)
run_entry() {  # run_entry NAME ROUND
  local name=$1 round=$2 out=$work/$1.round.out
  case $name in
    kelvarn) times[$name,$round]=$(timed 1 "$input" "$out" "$kelvarn") ;;
    pindrel) times[$name,$round]=$(timed 1 "$input" "$out" "$pindrel") ;;
    floor_kelvarn)
      times[$name,$round]=$(timed 1 "$input" "$out" "$work/syscall_floor" "$kelvarn_bytes" \
        "$in_bytes") ;;
    floor_pindrel)
      times[$name,$round]=$(timed 1 "$input" "$out" "$work/syscall_floor" "$pindrel_bytes" \
        "$in_bytes") ;;
    stdio_kelvarn | stdio_pindrel | stdio128_kelvarn | stdio128_pindrel | lean_kelvarn | lean_pindrel)
      times[$name,$round]=$(timed 1 "$input" "$out" "$work/$name") ;;
    base_kelvarn | base_pindrel)
      times[$name,$round]=$(timed 1 "$input" "$out" "$BASELINE/${name#base_}") ;;
  esac
  case $name in
    kelvarn | pindrel | base_kelvarn | base_pindrel)
      # The same bytes in every round, and the baseline's the same as the program's.
      cmp "$out" "$work/${name#base_}.out" ||
        { echo "$name: output differs in round $round" >&2; exit 1; }
      ;;
  esac
}

for ((round = 1; round <= rounds; ++round)); do
  # Interleaved: each round starts at another entry.
  count=${#entries[@]}
  for ((i = 0; i < count; ++i)); do
    run_entry "${entries[$(((i + round) % count))]}" "$round"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratios() {  # ratios A B -> the median over the rounds of time(A) / time(B)
  for ((round = 1; round <= rounds; ++round)); do
    awk -v a="${times[$1,$round]}" -v b="${times[$2,$round]}" 'BEGIN { printf "%.4f\n", a / b }'
  done | median
}
ms() {  # the median time of an entry in ms
  for ((round = 1; round <= rounds; ++round)); do echo "${times[$1,$round]}"; done | median |
    awk '{ printf "%.1f", $1 / 1e6 }'
}

printf '%-8s %9s %9s %9s   %-18s %-18s\n' program "time ms" "floor ms" "stdio ms" \
  "program/floor" "program/stdio"
for name in kelvarn pindrel; do
  printf '%-8s %9s %9s %9s   %-18s %-18s\n' "$name" "$(ms "$name")" "$(ms "floor_$name")" \
    "$(ms "stdio_$name")" "$(ratios "$name" "floor_$name")x (<= 1.3)" \
    "$(ratios "$name" "stdio_$name")x (<= 0.9)"
done
# The port with the programs' 128-byte buffers makes their system calls: the work against the same
# floor.
for name in kelvarn pindrel; do
  echo "$name against its stdio port with 128-byte buffers (the same system calls):" \
    "$(ms "stdio128_$name") ms, $(ratios "$name" "stdio128_$name")x"
done
# The lean port makes the same system calls too and does less than the programs: what a dialogue
# costs here with these system calls and little work.
for name in kelvarn pindrel; do
  echo "$name's lean port (the same system calls): $(ms "lean_$name") ms," \
    "$(ratios "lean_$name" "floor_$name")x the floor, $(ratios "lean_$name" "stdio_$name")x the" \
    "stdio port; $name $(ratios "$name" "lean_$name")x of it"
done
echo "outputs identical in all $rounds rounds: kelvarn, pindrel"
if [ -n "${BASELINE:-}" ]; then
  for name in kelvarn pindrel; do
    echo "$name against $BASELINE/$name in the same rounds: $(ms "$name") ms against" \
      "$(ms "base_$name") ms, $(ratios "$name" "base_$name")x"
  done
fi

# Start-up to exit on empty input, against the static C program writing the same bytes, and
# against the same program making the programs' start-up calls as well.
declare -A startup
startup_kinds=(program static calls)
for ((round = 1; round <= rounds; ++round)); do
  for name in kelvarn pindrel; do
    for ((i = 0; i < 3; ++i)); do
      which=${startup_kinds[$(((i + round) % 3))]}
      case $which in
        program) startup[$name,$round]=$(timed "$startup_reps" "$work/empty.txt" \
          "$work/$name.empty.round" "$build/$name/$name") ;;
        static) startup[static_$name,$round]=$(timed "$startup_reps" "$work/empty.txt" \
          "$work/static_$name.empty.round" "$work/static_startup" "$name") ;;
        calls) startup[calls_$name,$round]=$(timed "$startup_reps" "$work/empty.txt" \
          "$work/calls_$name.empty.round" "$work/static_calls" "$name") ;;
      esac
    done
    cmp "$work/$name.empty.round" "$work/$name.empty.out"
    cmp "$work/calls_$name.empty.round" "$work/$name.empty.out"
  done
done
startup_ratio() {  # startup_ratio A B -> the median over the rounds of start-up(A) / start-up(B)
  for ((round = 1; round <= rounds; ++round)); do
    awk -v a="${startup[$1,$round]}" -v b="${startup[$2,$round]}" 'BEGIN { printf "%.4f\n", a / b }'
  done | median
}
startup_us() {  # the median start-up of an entry in us
  for ((round = 1; round <= rounds; ++round)); do echo "${startup[$1,$round]}"; done | median |
    awk '{ printf "%.0f", $1 / 1e3 }'
}
for name in kelvarn pindrel; do
  echo "start-up $name: $(startup_us "$name") us against $(startup_us "static_$name") us static C," \
    "$(startup_ratio "$name" "static_$name")x (<= 1.03); the static C program with the programs'" \
    "start-up calls: $(startup_us "calls_$name") us, $(startup_ratio "calls_$name" "static_$name")x," \
    "$name $(startup_ratio "$name" "calls_$name")x of it"
done

if [ -n "${BASELINE:-}" ]; then
  # Byte for byte against an earlier build: the benchmark's input, extreme values, and runs
  # that end in a failure (output, standard error and exit status).
  "$work/make_input" 20000 7 extreme >"$work/extreme.txt"
  "$work/make_input" 20000 11 extreme >"$work/extreme11.txt"
  cases=("$input" "$work/extreme.txt" "$work/extreme11.txt")
  # The input cut inside a line, without its last line end, and with a byte 26 inside it.
  head -c 123457 "$input" >"$work/cut.txt"
  head -c 200000 "$input" | head -c -1 >"$work/no_line_end.txt"
  { head -c 300000 "$input"; printf '\032'; head -c 1000 "$input"; } >"$work/byte26.txt"
  cases+=("$work/cut.txt" "$work/no_line_end.txt" "$work/byte26.txt")
  printf '1\n2\n1x\n' >"$work/fail_malformed.txt"
  printf '1e400\n' >"$work/fail_overflow.txt"
  printf '1e5000\n' >"$work/fail_scale.txt"
  printf '1e5120\n-1e5120\n1\n1\n1\n1\n1\n1\n1\n1\n' >"$work/fail_invalid.txt"
  printf '1.7976931348623157e308\n1.7976931348623157e308\n' >"$work/fail_sum.txt"
  cases+=("$work"/fail_*.txt)
  for name in kelvarn pindrel; do
    for case in "${cases[@]}"; do
      set +e
      "$build/$name/$name" <"$case" >"$work/new.out" 2>"$work/new.err"
      new_status=$?
      "$BASELINE/$name" <"$case" >"$work/old.out" 2>"$work/old.err"
      old_status=$?
      set -e
      # A failure report names its place as an offset in the module, which moves with the code.
      sed -i -E 's/\<[0-9A-F]{8}\>/<place>/g' "$work/new.err" "$work/old.err"
      cmp "$work/new.out" "$work/old.out" && cmp "$work/new.err" "$work/old.err" &&
        [ "$new_status" = "$old_status" ] ||
        { echo "$name differs from $BASELINE on $case" >&2; exit 1; }
    done
  done
  echo "identical to $BASELINE: kelvarn and pindrel on ${#cases[@]} inputs (output, errors, status)"
fi

micro=$build/bench/real_text_bench
if [ -x "$micro" ]; then
  echo "token mix, median of $rounds interleaved repetitions, ns per conversion:"
  pin "$micro" --benchmark_filter='Mix' --benchmark_repetitions="$rounds" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); t[$1] = $3 }
      END {
        printf "  ParseReal %.1f, strtold %.1f: %.2fx faster (>= 3)\n",
          t["BM_ParseRealMix"], t["BM_strtoldMix"], t["BM_strtoldMix"] / t["BM_ParseRealMix"]
        printf "  FormatReal(x,5,2) %.1f, snprintf(\"%%5.2f\") %.1f: %.2fx faster (>= 4)\n",
          t["BM_FormatRealMix"], t["BM_snprintfMix"], t["BM_snprintfMix"] / t["BM_FormatRealMix"]
      }'
fi
