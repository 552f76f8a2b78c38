/* Runs several programs in turns, REPS turns, each with standard input and output on the given
 * files, and prints one line per turn: the wall-clock time of each program's run in nanoseconds,
 * from just before its fork to the end of its wait, in the order the programs are given. Each turn
 * starts at another program, so that a change in the machine's speed falls on all of them alike.
 * The output file is truncated before each run, outside the time. Fails when a run does not exit
 * with status 0.
 *
 *   timed_turns REPS INPUT OUTPUT -- PROGRAM [ARGUMENTS...] [-- PROGRAM [ARGUMENTS...]]... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "timed_child.h"

enum { kMostPrograms = 8 };

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr,
            "usage: timed_turns REPS INPUT OUTPUT -- PROGRAM [ARGUMENTS...] [-- PROGRAM ...]...\n");
    return 2;
  }
  const int reps = atoi(argv[1]);
  char** commands[kMostPrograms];
  int count = 0;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--") != 0) continue;
    argv[i] = NULL; /* ends the command before it */
    if (i + 1 >= argc || count == kMostPrograms) return 2;
    commands[count++] = argv + i + 1;
  }
  if (reps < 1) return 2;
  long long times[kMostPrograms];
  for (int r = 0; r < reps; ++r) {
    for (int k = 0; k < count; ++k) {
      const int which = (r + k) % count;
      times[which] = timed_child("timed_turns", commands[which], argv[2], argv[3]);
    }
    for (int k = 0; k < count; ++k) printf(k == 0 ? "%lld" : " %lld", times[k]);
    printf("\n");
  }
  return 0;
}
