/* Runs a program REPS times with standard input and output on the given files and prints the
 * median wall-clock time of one run in nanoseconds, from just before the fork to the end of the
 * wait. The output file is truncated before each run, outside the time. Fails when a run does
 * not exit with status 0.
 *
 *   timed_run REPS INPUT OUTPUT PROGRAM [ARGUMENTS...] */
#include <stdio.h>
#include <stdlib.h>

#include "timed_child.h"

static int compare(const void *a, const void *b) {
  const long long x = *(const long long *)a;
  const long long y = *(const long long *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: timed_run REPS INPUT OUTPUT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int reps = atoi(argv[1]);
  long long *times = calloc((size_t)reps, sizeof *times);
  if (times == NULL || reps < 1) return 2;
  for (int r = 0; r < reps; ++r) {
    times[r] = timed_child("timed_run", argv + 4, argv[2], argv[3]);
  }
  qsort(times, (size_t)reps, sizeof *times, compare);
  printf("%lld\n", times[reps / 2]);
  return 0;
}
