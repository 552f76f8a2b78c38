/* A plain C stdio port of the two dialogues, as a yardstick: strtod for the numbers, printf
 * "%5.2f" for the fields, 4 KiB stdio buffers on both streams. Built with -DPINDREL it is the
 * extremes-and-mean dialogue, otherwise the smallest-magnitudes one. Its digits need not match
 * the programs' (printf rounds the exact binary value); its work is the same. Built with
 * -DSTDIO_BUFFER=128 its buffers are the programs' size, and so are its system calls. */
#include <stdio.h>
#include <stdlib.h>

#include "dialogue_values.h"

#ifndef STDIO_BUFFER
#define STDIO_BUFFER 4096
#endif
static char in_buffer[STDIO_BUFFER];
static char out_buffer[STDIO_BUFFER];

/* Skips blanks and line ends, then takes a token of at most 64 characters; 0.0 at the end. */
static double read_number(void) {
  int c;
  do {
    c = getchar();
  } while (c != EOF && c <= ' ');
  if (c == EOF) return 0.0;
  char token[65];
  int length = 0;
  while (c != EOF && c > ' ' && length < 64) {
    token[length++] = (char)c;
    if (length < 64) c = getchar();
  }
  if (length < 64 && c != EOF) ungetc(c, stdin);
  token[length] = '\0';
  char *end = NULL;
  const double value = strtod(token, &end);
  if (*end != '\0') {
    fflush(stdout);
    fputs("Invalid numeric input\n", stderr);
    exit(1);
  }
  return value;
}

static void discard_line(void) {
  int c;
  do {
    c = getchar();
  } while (c != EOF && c != '\n');
}

int main(void) {
  setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  double elements[10];
  for (;;) {
    printf("vvedite %d elementov massiva\r\n", 10);
    for (int i = 0; i < 10; ++i) {
      elements[i] = read_number();
      discard_line();
    }
#ifdef PINDREL
    const struct extremes found = find_extremes(elements);
    printf("max=%5.2f\r\n", found.largest);
    printf("min=%5.2f\r\n", found.smallest);
    printf("srednee arifmeti4eskoe ravno: %5.2f\r\n", found.mean);
#else
    const struct smallest_magnitudes found = find_smallest_magnitudes(elements);
    printf("minimalnye po modulu elementy: %5.2f, %5.2f\r\n", found.smallest, found.second);
    printf("summa minimalyh po modulu elementov: %5.2f+%5.2f=%5.2f\r\n", found.smallest,
           found.second, found.sum);
#endif
    printf("Exit?(y/n)\r\n");
    int answer = getchar();
    if (answer != EOF && answer != '\n') discard_line();
    if (answer >= 'A' && answer <= 'Z') answer += 'a' - 'A';
    if (answer != 'n') break;
  }
  return 0;
}
