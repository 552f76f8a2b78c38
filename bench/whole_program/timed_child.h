/* One timed run of a program for the benchmark's timers: standard input and output on the given
 * files (the output truncated before the run, outside the time), the wall-clock time in
 * nanoseconds from just before the fork to the end of the wait. Ends the timer (status 1) when
 * the run does not exit with status 0, and (status 2) when a file cannot be opened. */
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long timed_child(const char *timer, char **command, const char *input,
                             const char *output) {
  const int in = open(input, O_RDONLY);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    fprintf(stderr, "%s: open: %s or %s\n", timer, input, output);
    exit(2);
  }
  struct timespec start, stop;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    execv(command[0], command);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &stop);
  close(in);
  close(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: %s ended with status %d\n", timer, command[0], status);
    exit(1);
  }
  return (stop.tv_sec - start.tv_sec) * 1000000000LL + (stop.tv_nsec - start.tv_nsec);
}
