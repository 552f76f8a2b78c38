/* Writes the input of the whole-program benchmark: `passes` passes of ten numbers, one per line,
 * each pass followed by its answer line ("n" to go on; the last pass answers "y").
 *
 *   make_input PASSES SEED mix      the benchmark's mix of tokens
 *   make_input PASSES SEED extreme  long digit strings, exponents and extreme values, for the
 *                                   comparison of outputs (nothing in it ends a run early)
 *   make_input PASSES SEED amounts  plain amounts [-]ddd.dd, one a line, LF line ends, "n"
 *   make_input PASSES SEED digits   the one-digit numbers 1 to 9, one a line, LF line ends, "n"
 *
 * The same arguments always give the same bytes: the generator is its own xorshift. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state;

static uint64_t next(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

/* 0 to n - 1 */
static unsigned below(unsigned n) {
  return (unsigned)((next() >> 11) % n);
}

static char *digits(char *out, unsigned count, int leading_nonzero) {
  for (unsigned i = 0; i < count; ++i) {
    unsigned d = below(10);
    if (i == 0 && leading_nonzero && count > 1 && d == 0) d = 1 + below(9);
    *out++ = (char)('0' + d);
  }
  return out;
}

static char *sign(char *out, unsigned minus_percent) {
  if (below(100) < minus_percent) *out++ = '-';
  return out;
}

/* One number of the benchmark's mix. */
static char *mix_token(char *out) {
  const unsigned kind = below(100);
  if (kind < 28) { /* short decimal: 3.5, -12.375 */
    out = sign(out, 40);
    out = digits(out, 1 + below(3), 1);
    *out++ = '.';
    out = digits(out, 1 + below(3), 0);
  } else if (kind < 46) { /* integer */
    out = sign(out, 40);
    out = digits(out, 1 + below(5), 1);
  } else if (kind < 56) { /* small fraction: 0.005, -0.75 */
    out = sign(out, 30);
    *out++ = '0';
    *out++ = '.';
    if (below(2)) *out++ = '0';
    out = digits(out, 1 + below(3), 0);
  } else if (kind < 66) { /* two decimals, as money: 1234.56 */
    out = sign(out, 20);
    out = digits(out, 1 + below(4), 1);
    *out++ = '.';
    out = digits(out, 2, 0);
  } else if (kind < 76) { /* long digit string, sometimes with a point */
    out = sign(out, 30);
    const unsigned count = 17 + below(24);
    const unsigned point = below(3) == 0 ? 1 + below(count - 1) : count;
    for (unsigned i = 0; i < count; ++i) {
      if (i == point) *out++ = '.';
      out = digits(out, 1, i == 0);
    }
  } else { /* exponent: 1.5e10, -2.25E-7, 6e300 */
    out = sign(out, 35);
    out = digits(out, 1, 1);
    if (below(3)) {
      *out++ = '.';
      out = digits(out, 1 + below(4), 0);
    }
    *out++ = below(4) ? 'e' : 'E';
    const unsigned magnitude = below(4) ? below(40) : below(300);
    const int negative = below(2);
    if (negative) *out++ = '-';
    else if (below(4) == 0) *out++ = '+';
    out += sprintf(out, "%u", magnitude);
  }
  return out;
}

/* One number of the extreme mix: every one of them stays within what a pass can store (no finite
 * value beyond the double range, no negative infinity), so that no run ends before its input. */
static char *extreme_token(char *out) {
  static const char *const fixed[] = {
      "0", "-0", ".", "-.", "e5", "+7", "0.005", "0.015", "2.675", "1.005", "0.995", "0.125",
      "-0.005", "9.999", "99.995", "-0.001", "1e-300", "4.9e-324", "2.2250738585072014e-308",
      "1e17", "1e18", "1e19", "12345678901234567890", "1e35", "1.3e36", "1.33e36", "1.06e37",
      "1e300", "1.7976931348623157e308", "1e5120", "0e5120", "-1e-5120", "1e-5000", "1e-4951",
      "3.6e-4951", "000123.4500", "1.0E+0300", "-9.9999999999999999999", "0.99999999999999999999",
      "18446744073709551615", "18446744073709551616", "-1e-320", "5e-324", "1e99999999999999999999",
      "1e-99999999999999999999", "0.0000000000000000000000000000001", "7.", "-5.e2"};
  const unsigned kind = below(100);
  if (kind < 30) {
    const char *text = fixed[below(sizeof fixed / sizeof fixed[0])];
    size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
  }
  if (kind < 55) { /* long digit strings, up to 80 characters (cut at 64) */
    out = sign(out, 40);
    const unsigned count = 19 + below(62);
    const unsigned point = below(2) ? below(count) : count;
    for (unsigned i = 0; i < count; ++i) {
      if (i == point) *out++ = '.';
      out = digits(out, 1, 0);
    }
    return out;
  }
  if (kind < 85) { /* exponents across the range, tiny ones down to underflow */
    out = sign(out, 40);
    out = digits(out, 1 + below(3), 0);
    if (below(2)) {
      *out++ = '.';
      out = digits(out, below(20), 0);
    }
    *out++ = below(2) ? 'e' : 'E';
    if (below(2)) {
      *out++ = '-';
      out += sprintf(out, "%u", below(5200));
    } else {
      if (below(3) == 0) *out++ = '+';
      out += sprintf(out, "%u", below(306));
    }
    return out;
  }
  return mix_token(out);
}

/* An amount of three integer digits and two decimals, half of them negative: -123.45. */
static char *amount_token(char *out) {
  out = sign(out, 50);
  out = digits(out, 3, 1);
  *out++ = '.';
  return digits(out, 2, 0);
}

/* The inputs of plain lines: ten tokens a pass, then "n" (the last pass "y"), LF line ends. */
static void plain_passes(long passes, char *(*token)(char *out)) {
  char line[64];
  for (long pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < 10; ++i) {
      char *p = token(line);
      *p++ = '\n';
      fwrite(line, 1, (size_t)(p - line), stdout);
    }
    fputs(pass + 1 == passes ? "y\n" : "n\n", stdout);
  }
}

static char *digit_token(char *out) {
  *out++ = (char)('1' + below(9));
  return out;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_input PASSES SEED mix|extreme|amounts|digits\n");
    return 2;
  }
  const long passes = atol(argv[1]);
  state = 0x9E3779B97F4A7C15ULL ^ (uint64_t)strtoull(argv[2], NULL, 10);
  if (state == 0) state = 1;
  const int extreme = strcmp(argv[3], "extreme") == 0;
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  if (strcmp(argv[3], "amounts") == 0 || strcmp(argv[3], "digits") == 0) {
    plain_passes(passes, argv[3][0] == 'a' ? amount_token : digit_token);
    return 0;
  }
  if (!extreme && strcmp(argv[3], "mix") != 0) {
    fprintf(stderr, "make_input: no input kind %s\n", argv[3]);
    return 2;
  }
  char line[256];
  for (long pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < 10; ++i) {
      char *p = line;
      const unsigned layout = below(100);
      if (layout < 5) *p++ = ' ';
      if (layout < 2) *p++ = '\t';
      p = extreme ? extreme_token(p) : mix_token(p);
      if (layout >= 95) p += sprintf(p, " rest %u", below(100));
      if (below(100) < 20) *p++ = '\r';
      *p++ = '\n';
      fwrite(line, 1, (size_t)(p - line), stdout);
    }
    const char *answer = pass + 1 == passes ? "y" : below(100) < 95 ? "n" : below(2) ? "N" : "no";
    fputs(answer, stdout);
    fputs(below(100) < 20 ? "\r\n" : "\n", stdout);
  }
  return 0;
}
