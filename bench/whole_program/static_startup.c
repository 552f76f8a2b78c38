/* The start-up yardstick: a static C program that writes what a dialogue writes on empty input,
 * through the same system calls a program with 128-byte buffers makes (one read that finds the
 * end, then the full buffer and the rest at exit).
 *
 *   static_startup kelvarn|pindrel */
#include <string.h>
#include <unistd.h>

static const char kKelvarn[] =
    "vvedite 10 elementov massiva\r\n"
    "minimalnye po modulu elementy:  0.00,  0.00\r\n"
    "summa minimalyh po modulu elementov:  0.00+ 0.00= 0.00\r\n"
    "Exit?(y/n)\r\n";
static const char kPindrel[] =
    "vvedite 10 elementov massiva\r\n"
    "max= 0.00\r\n"
    "min= 0.00\r\n"
    "srednee arifmeti4eskoe ravno:  0.00\r\n"
    "Exit?(y/n)\r\n";

int main(int argc, char **argv) {
  const char *text = argc > 1 && strcmp(argv[1], "pindrel") == 0 ? kPindrel : kKelvarn;
  const size_t length = strlen(text);
  char in[128];
  if (read(0, in, sizeof in) < 0) return 1;
  size_t done = 0;
  while (done < length) {
    const size_t count = length - done < 128 ? length - done : 128;
    if (write(1, text + done, count) != (ssize_t)count) return 1;
    done += count;
  }
  return 0;
}
