/* The floor of the whole-program benchmark: only the system calls a program with 128-byte
 * buffers cannot avoid. It reads its standard input in 128-byte requests up to the end and
 * writes OUT_BYTES bytes in 128-byte writes (the last one shorter), the writes spread over the
 * reads in proportion, as a dialogue's output follows its input.
 *
 *   syscall_floor OUT_BYTES IN_BYTES */
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const uint64_t out_bytes = strtoull(argv[1], NULL, 10);
  const uint64_t in_bytes = strtoull(argv[2], NULL, 10);
  static char in[128];
  static char out[128];
  for (int i = 0; i < 128; ++i) out[i] = (char)('a' + i % 26);
  uint64_t read_total = 0;
  uint64_t written = 0;
  for (;;) {
    const ssize_t got = read(0, in, sizeof in);
    if (got <= 0) break;
    read_total += (uint64_t)got;
    /* Full blocks of output that are due by this share of the input. */
    while (in_bytes != 0 && written + 128 <= out_bytes &&
           (written + 128) * in_bytes <= read_total * out_bytes) {
      if (write(1, out, 128) != 128) return 1;
      written += 128;
    }
  }
  while (written < out_bytes) {
    const uint64_t rest = out_bytes - written;
    const size_t count = rest < 128 ? (size_t)rest : 128;
    if (write(1, out, count) != (ssize_t)count) return 1;
    written += count;
  }
  return 0;
}
