#!/usr/bin/env bash
# ParseReal against strtold on the token mix (bench/real_text_bench's BM_ParseRealMix and
# BM_strtoldMix), RUNS runs of each bench program given, in turns (the first program's run, the
# second's, ... then the first's again), pinned to one processor: each run's ratio (strtold's
# median time over ParseReal's, of its REPS interleaved repetitions) and the median of the runs'
# ratios per program. With an earlier build's bench program beside the new one, both see the same
# state of the machine.
#
#   bench/parse_mix_runs.sh BENCH_PROGRAM...     (e.g. build/release/bench/real_text_bench)
#
# Settings from the environment: RUNS=5  REPS=9  BENCH_CPU=<last processor>  MIN_TIME=0.2
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BENCH_PROGRAM..." >&2; exit 2; }
runs=${RUNS:-5}
reps=${REPS:-9}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
min_time=${MIN_TIME:-0.2}
for program in "$@"; do
  [ -x "$program" ] || { echo "no $program" >&2; exit 2; }
done

declare -A ratios
echo "ParseReal against strtold on the token mix: $runs runs of $reps repetitions each, pinned to processor $cpu; $(date -u +%FT%TZ)"
for ((run = 1; run <= runs; ++run)); do
  for program in "$@"; do
    ratio=$(taskset -c "$cpu" "$program" --benchmark_filter='BM_(ParseReal|strtold)Mix' \
      --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true --benchmark_min_time="$min_time" \
      --benchmark_format=csv 2>/dev/null |
      awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); t[$1] = $3 }
        END {
          if (t["BM_ParseRealMix"] == 0 || t["BM_strtoldMix"] == 0) exit 1
          printf "%.1f %.1f %.3f\n", t["BM_ParseRealMix"], t["BM_strtoldMix"],
            t["BM_strtoldMix"] / t["BM_ParseRealMix"]
        }') || { echo "no figures from $program" >&2; exit 1; }
    read -r parse strtold r <<<"$ratio"
    printf '  run %d  %-50s ParseReal %6.1f ns, strtold %6.1f ns: %sx\n' "$run" "$program" \
      "$parse" "$strtold" "$r"
    ratios[$program]+="$r "
  done
done
for program in "$@"; do
  # shellcheck disable=SC2086
  median=$(printf '%s\n' ${ratios[$program]} | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  echo "  $program: ratios ${ratios[$program]}; median ${median}x (>= 3)"
done
