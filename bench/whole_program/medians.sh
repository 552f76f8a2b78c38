# shellcheck shell=bash disable=SC2154
# The medians of timed rounds, for the benchmark scripts that source this file. They read the
# caller's `rounds` (the number of rounds) and `times` (an associative array: the time in ns of
# entry NAME:KIND in round R under the key NAME:KIND,R).

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratios() {  # ratios A B KIND -> the median over the rounds of time(A) / time(B) on KIND
  for ((round = 1; round <= rounds; ++round)); do
    awk -v a="${times[$1:$3,$round]}" -v b="${times[$2:$3,$round]}" 'BEGIN { printf "%.4f\n", a / b }'
  done | median
}
ms() {  # ms NAME KIND -> the median time of an entry in ms
  for ((round = 1; round <= rounds; ++round)); do echo "${times[$1:$2,$round]}"; done | median |
    awk '{ printf "%.1f", $1 / 1e6 }'
}
