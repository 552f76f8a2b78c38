/* Runs a program REPS times with standard input and output on the given files and prints the
 * median wall-clock time of one run in nanoseconds, from just before the fork to the end of the
 * wait. The output file is truncated before each run, outside the time. Fails when a run does
 * not exit with status 0.
 *
 *   timed_run REPS INPUT OUTPUT PROGRAM [ARGUMENTS...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
    const int in = open(argv[2], O_RDONLY);
    const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
      perror("timed_run: open");
      return 2;
    }
    struct timespec start, stop;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
      dup2(in, 0);
      dup2(out, 1);
      close(in);
      close(out);
      execv(argv[4], argv + 4);
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &stop);
    close(in);
    close(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "timed_run: %s ended with status %d\n", argv[4], status);
      return 1;
    }
    times[r] = (stop.tv_sec - start.tv_sec) * 1000000000LL + (stop.tv_nsec - start.tv_nsec);
  }
  qsort(times, (size_t)reps, sizeof *times, compare);
  printf("%lld\n", times[reps / 2]);
  return 0;
}
