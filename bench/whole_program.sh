#!/usr/bin/env bash
# Whole-program benchmark of kelvarn and pindrel, file to file.
#
#   bench/whole_program.sh [BUILD_DIR]        (default build/release)
#
# Generates three inputs of PASSES passes (10^5 by default) deterministically: the mix of tokens,
# plain amounts [-]ddd.dd and the one-digit numbers 1 to 9. Builds the yardsticks from
# bench/whole_program/ (the syscall floor, a plain stdio port of each dialogue with 4 KiB buffers
# and with the programs' 128-byte ones, a lean port of each with the programs' system calls, a
# static C start-up program, alone, with the programs' start-up calls, and with them linked as a
# hardened static PIE as the programs are), then runs the programs and their yardsticks on each
# input pinned to one processor, interleaved, ROUNDS rounds (at least 5), and prints for each
# input the median of the ratios of each round: each program against its lean port, the floor and
# the stdio ports. Start-up to exit on empty input follows: each program, the static C program,
# the one with the programs' start-up calls and that one as a static PIE in STARTUP_REPS turns,
# run after run, with the median of the turns' ratios and its 95 % interval.
# Each program's output must be identical from round to round. When BUILD_DIR holds
# bench/real_text_bench, the token-mix micro-benchmarks follow, pinned and interleaved too.
#
# Settings from the environment:
#   ROUNDS=7  PASSES=100000  BENCH_CPU=<last processor>  STARTUP_REPS=3000
#   WORK_DIR=<BUILD_DIR>/whole_program (inputs, yardsticks, outputs)  BENCH_CFLAGS=<more C flags>
#   BASELINE=<dir with kelvarn and pindrel of an earlier build>: time them in the same rounds
#     (the median ratio of each program to its baseline), and compare every output with theirs
#     byte for byte, on the benchmark's three inputs, on two inputs of extreme values, on the mix
#     cut inside a line, without its last line end and with a byte 26 in it, and on short inputs
#     that end in a failure (standard error and exit status too).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
rounds=${ROUNDS:-7}
passes=${PASSES:-100000}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
startup_reps=${STARTUP_REPS:-3000}
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
kelvarn=$build/kelvarn/kelvarn
pindrel=$build/pindrel/pindrel
for program in "$kelvarn" "$pindrel"; do
  [ -x "$program" ] || { echo "no $program: build the release preset first" >&2; exit 2; }
done

work=${WORK_DIR:-$build/whole_program}
mkdir -p "$work"
# The yardsticks, with CC and BENCH_CFLAGS (bench/whole_program/CMakeLists.txt).
bench/whole_program/build_yardsticks.sh "$work" make_input timed_run timed_turns syscall_floor \
  stdio_kelvarn stdio_pindrel stdio128_kelvarn stdio128_pindrel lean_kelvarn lean_pindrel \
  static_startup static_calls static_pie_calls

# Every program timed runs from a file written here by cp: the same bytes start measurably slower
# from the file the linker wrote (about 10 % of a start-up on the machine where this was found,
# the same program from its build folder against its copy), so the programs, a baseline and the
# yardsticks all run from files written the same way.
for yardstick in syscall_floor stdio_kelvarn stdio_pindrel stdio128_kelvarn stdio128_pindrel \
  lean_kelvarn lean_pindrel static_startup static_calls static_pie_calls; do
  cp "$work/$yardstick" "$work/$yardstick.copy"
  mv -f "$work/$yardstick.copy" "$work/$yardstick"
done
mkdir -p "$work/programs.copy"
cp "$kelvarn" "$pindrel" "$work/programs.copy/"
kelvarn=$work/programs.copy/kelvarn
pindrel=$work/programs.copy/pindrel
if [ -n "${BASELINE:-}" ]; then
  mkdir -p "$work/baseline.copy"
  cp "$BASELINE/kelvarn" "$BASELINE/pindrel" "$work/baseline.copy/"
fi

# The inputs: the mix, plain amounts, one-digit numbers.
kinds=(mix amounts digits)
declare -A in_path in_bytes out_bytes
for kind in "${kinds[@]}"; do
  in_path[$kind]=$work/input.$kind.txt
  "$work/make_input" "$passes" 1 "$kind" >"${in_path[$kind]}"
  in_bytes[$kind]=$(stat -c %s "${in_path[$kind]}")
  # One run of each program gives its output's size, which its floor writes.
  for name in kelvarn pindrel; do
    "$work/programs.copy/$name" <"${in_path[$kind]}" >"$work/$name.$kind.out"
    out_bytes[$name,$kind]=$(stat -c %s "$work/$name.$kind.out")
  done
done
input=${in_path[mix]}
: >"$work/empty.txt"

# Start-up yardsticks must write what the programs write on empty input.
for name in kelvarn pindrel; do
  program=$work/programs.copy/$name
  "$program" <"$work/empty.txt" >"$work/$name.empty.out"
  "$work/static_startup" "$name" <"$work/empty.txt" >"$work/static_$name.empty.out"
  cmp "$work/$name.empty.out" "$work/static_$name.empty.out"
done

echo "whole-program benchmark: $passes passes of each input; $rounds rounds pinned to processor" \
  "$cpu; $(date -u +%FT%TZ)"

pin() { taskset -c "$cpu" "$@"; }
timed() {  # timed REPS INPUT OUTPUT PROGRAM ARGS... -> median ns
  pin "$work/timed_run" "$@"
}

declare -A times
names=(kelvarn floor_kelvarn stdio_kelvarn stdio128_kelvarn lean_kelvarn pindrel floor_pindrel
  stdio_pindrel stdio128_pindrel lean_pindrel)
# With a baseline, its programs run in the same rounds, so that the speed-up is measured as well.
[ -z "${BASELINE:-}" ] || names+=(base_kelvarn base_pindrel)
entries=()
for kind in "${kinds[@]}"; do
  for name in "${names[@]}"; do entries+=("$name:$kind"); done
done
run_entry() {  # run_entry NAME:KIND ROUND
  local name=${1%:*} kind=${1#*:} round=$2
  local out=$work/$name.$kind.round.out in=${in_path[${1#*:}]} key=$1,$2
  case $name in
    kelvarn) times[$key]=$(timed 1 "$in" "$out" "$kelvarn") ;;
    pindrel) times[$key]=$(timed 1 "$in" "$out" "$pindrel") ;;
    floor_kelvarn | floor_pindrel)
      times[$key]=$(timed 1 "$in" "$out" "$work/syscall_floor" "${out_bytes[${name#floor_},$kind]}" \
        "${in_bytes[$kind]}") ;;
    stdio_kelvarn | stdio_pindrel | stdio128_kelvarn | stdio128_pindrel | lean_kelvarn | lean_pindrel)
      times[$key]=$(timed 1 "$in" "$out" "$work/$name") ;;
    base_kelvarn | base_pindrel)
      times[$key]=$(timed 1 "$in" "$out" "$work/baseline.copy/${name#base_}") ;;
  esac
  case $name in
    kelvarn | pindrel | base_kelvarn | base_pindrel)
      # The same bytes in every round, and the baseline's the same as the program's.
      cmp "$out" "$work/${name#base_}.$kind.out" ||
        { echo "$name: output on $kind differs in round $round" >&2; exit 1; }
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

# shellcheck source=bench/whole_program/medians.sh
source bench/whole_program/medians.sh

# For each input: each program against its lean port (which makes the same system calls and does
# less work), the syscall floor, the stdio port and the stdio port with the programs' 128-byte
# buffers (the same system calls).
for kind in "${kinds[@]}"; do
  echo "input $kind: ${in_bytes[$kind]} bytes in; kelvarn ${out_bytes[kelvarn,$kind]}, pindrel" \
    "${out_bytes[pindrel,$kind]} bytes out"
  printf '  %-8s %9s %9s %9s %9s   %-17s %-8s %-8s %s\n' program "time ms" "lean ms" "floor ms" \
    "stdio ms" "/lean" "/floor" "/stdio" "/stdio128"
  for name in kelvarn pindrel; do
    printf '  %-8s %9s %9s %9s %9s   %-17s %-8s %-8s %s\n' "$name" "$(ms "$name" "$kind")" \
      "$(ms "lean_$name" "$kind")" "$(ms "floor_$name" "$kind")" "$(ms "stdio_$name" "$kind")" \
      "$(ratios "$name" "lean_$name" "$kind")x (<= 1.0)" "$(ratios "$name" "floor_$name" "$kind")x" \
      "$(ratios "$name" "stdio_$name" "$kind")x" "$(ratios "$name" "stdio128_$name" "$kind")x"
  done
  for name in kelvarn pindrel; do
    echo "  $name's lean port: $(ratios "lean_$name" "floor_$name" "$kind")x the floor," \
      "$(ratios "lean_$name" "stdio_$name" "$kind")x the stdio port"
  done
  if [ -n "${BASELINE:-}" ]; then
    for name in kelvarn pindrel; do
      echo "  $name against $BASELINE/$name in the same rounds: $(ms "$name" "$kind") ms against" \
        "$(ms "base_$name" "$kind") ms, $(ratios "$name" "base_$name" "$kind")x"
    done
  fi
done
echo "outputs identical in all $rounds rounds: kelvarn, pindrel on ${#kinds[@]} inputs"

# Start-up to exit on empty input, against the static C program writing the same bytes, and
# against the same program making the programs' start-up calls as well, and against that one
# linked as the programs are (a hardened static PIE): the four in turns, run after run, so that
# the machine's changes of speed fall on all four alike; the median of the ratios of each turn,
# and its 95 % interval (the turns' order statistics around the median).
for name in kelvarn pindrel; do
  for which in program static calls pie_calls; do
    case $which in
      program) "$work/programs.copy/$name" <"$work/empty.txt" >"$work/$which.empty.round" ;;
      static) "$work/static_startup" "$name" <"$work/empty.txt" >"$work/$which.empty.round" ;;
      calls) "$work/static_calls" "$name" <"$work/empty.txt" >"$work/$which.empty.round" ;;
      pie_calls) "$work/static_pie_calls" "$name" <"$work/empty.txt" >"$work/$which.empty.round" ;;
    esac
    cmp "$work/$which.empty.round" "$work/$name.empty.out"
  done
  pin "$work/timed_turns" "$startup_reps" "$work/empty.txt" "$work/turns.empty.out" \
    -- "$work/programs.copy/$name" -- "$work/static_startup" "$name" -- "$work/static_calls" "$name" \
    -- "$work/static_pie_calls" "$name" >"$work/startup_$name.txt"
done
startup_us() {  # startup_us NAME COLUMN -> the median start-up of that column in us
  awk -v c="$2" '{ print $c }' "$work/startup_$1.txt" | median | awk '{ printf "%.0f", $1 / 1e3 }'
}
startup_ratio() {  # startup_ratio NAME A B -> the median of column A / column B and its interval
  awk -v a="$2" -v b="$3" '{ printf "%.5f\n", $a / $b }' "$work/startup_$1.txt" | sort -g |
    awk '{ v[NR] = $1 }
      END {
        low = int((NR - 1.96 * sqrt(NR)) / 2); if (low < 1) low = 1
        high = NR + 1 - low
        median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.4fx (%.4f to %.4f)", median, v[low], v[high]
      }'
}
echo "start-up to exit on empty input, $startup_reps turns of the four (median of the turns'" \
  "ratios, 95 % interval):"
for name in kelvarn pindrel; do
  echo "  $name $(startup_us "$name" 1) us, the static C program with the programs' start-up" \
    "calls $(startup_us "$name" 3) us, the plain static C program $(startup_us "$name" 2) us"
  echo "  $name against the one with the calls: $(startup_ratio "$name" 1 3) (<= 1.01); against" \
    "the plain one $(startup_ratio "$name" 1 2); the one with the calls against the plain one" \
    "$(startup_ratio "$name" 3 2)"
  echo "  $name against the static PIE C program with the calls, linked as the programs are" \
    "($(startup_us "$name" 4) us): $(startup_ratio "$name" 1 4); that one against the one with" \
    "the calls $(startup_ratio "$name" 4 3)"
done

if [ -n "${BASELINE:-}" ]; then
  # Byte for byte against an earlier build: the benchmark's inputs, extreme values, and runs
  # that end in a failure (output, standard error and exit status).
  "$work/make_input" 20000 7 extreme >"$work/extreme.txt"
  "$work/make_input" 20000 11 extreme >"$work/extreme11.txt"
  cases=("${in_path[@]}" "$work/extreme.txt" "$work/extreme11.txt")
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
      "$work/programs.copy/$name" <"$case" >"$work/new.out" 2>"$work/new.err"
      new_status=$?
      "$work/baseline.copy/$name" <"$case" >"$work/old.out" 2>"$work/old.err"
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
