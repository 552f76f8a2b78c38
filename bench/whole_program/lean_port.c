/* A lean port of the two dialogues, as a yardstick: a plain C dialogue without stdio that makes
 * the programs' system calls (128-byte reads, the output written out whenever 128 bytes are due)
 * and does little else. A number is read in one pass over the buffer, its digits gathered as an
 * integer and scaled by a power of ten in long double; a field is the value times 100 rounded to
 * an integer (a large one its 18 leading digits). It does less than the programs: its digits need
 * not match theirs (its conversions are not exact) and it checks almost nothing. Built with
 * -DPINDREL it is the extremes-and-mean dialogue, otherwise the smallest-magnitudes one; with
 * -DBLOCK=N its reads and writes are of N bytes instead of 128. */
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "dialogue_values.h"

#ifndef BLOCK
#define BLOCK 128
#endif

static unsigned char in[BLOCK];
static int in_length, in_position, in_ended;
static char out[BLOCK];
static int out_length;

static void write_out(void) {
  if (out_length != 0 && write(1, out, (size_t)out_length) != out_length) _exit(1);
  out_length = 0;
}

static void put(const char* text, int count) {
  while (count > 0) {
    const int room = (int)sizeof out - out_length;
    const int part = count < room ? count : room;
    memcpy(out + out_length, text, (size_t)part);
    out_length += part;
    text += part;
    count -= part;
    if (out_length == (int)sizeof out) write_out();
  }
}
#define PUT(literal) put(literal, (int)sizeof(literal) - 1)

/* The next byte, or -1 at the end of the input. */
static inline int take(void) {
  if (in_position == in_length) {
    if (in_ended) return -1;
    const ssize_t got = read(0, in, sizeof in);
    if (got <= 0) {
      in_ended = 1;
      return -1;
    }
    in_length = (int)got;
    in_position = 0;
  }
  return in[in_position++];
}

static const long double kPowers[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                        1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                        1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

static long double scale(long double value, int exponent) {
  if (exponent >= 0) {
    for (; exponent > 27; exponent -= 27) value *= 1e27L;
    return value * kPowers[exponent];
  }
  for (exponent = -exponent; exponent > 27; exponent -= 27) value /= 1e27L;
  return value / kPowers[exponent];
}

/* Skips blanks and line ends, reads a number and the rest of its line; 0.0 at the end. */
static double read_number(void) {
  int c;
  do {
    c = take();
  } while (c >= 0 && c <= ' ');
  if (c < 0) return 0.0;
  const int negative = c == '-';
  if (c == '-' || c == '+') c = take();
  uint64_t digits = 0;
  int significant = 0, exponent = 0, any = 0;
  for (; (unsigned)(c - '0') < 10; c = take()) {
    any = 1;
    if (significant < 19) {
      digits = digits * 10 + (uint64_t)(c - '0');
      significant += digits != 0;
    } else {
      ++exponent;
    }
  }
  if (c == '.') {
    for (c = take(); (unsigned)(c - '0') < 10; c = take()) {
      any = 1;
      if (significant < 19) {
        digits = digits * 10 + (uint64_t)(c - '0');
        significant += digits != 0;
        --exponent;
      }
    }
  }
  if ((c | 0x20) == 'e') {
    c = take();
    const int exponent_negative = c == '-';
    if (c == '-' || c == '+') c = take();
    int written = 0;
    for (; (unsigned)(c - '0') < 10 && written < 100000; c = take())
      written = written * 10 + (c - '0');
    exponent += exponent_negative ? -written : written;
  }
  if (!any || c > ' ') {
    write_out();
    if (write(2, "Invalid numeric input\n", 22) != 22) _exit(1);
    _exit(1);
  }
  while (c >= 0 && c != '\n') c = take();
  const double value = (double)scale((long double)digits, exponent);
  return negative ? -value : value;
}

/* Appends the decimal digits of value, at least `count` of them. */
static int put_digits(char* field, unsigned long long value, int count) {
  char reversed[24];
  int length = 0;
  do {
    reversed[length++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0 || length < count);
  for (int i = 0; i < length; ++i) field[i] = reversed[length - 1 - i];
  return length;
}

/* The decimal exponent of a positive normal value: the power of ten at or below it. */
static int decimal_exponent(long double magnitude) {
  int binary;
  frexpl(magnitude, &binary);
  int k = ((binary - 1) * 19728) >> 16;
  if (magnitude >= scale(1.0L, k + 1)) ++k;
  return k;
}

/* value as the programs show it in a field of 5 with 2 decimals: to the cent below 10^16, its 18
 * leading digits and zeros below 10^36, the exponent form above. */
static void put_field(double value) {
  char field[64];
  int length = 0;
  const long double magnitude = fabs(value);
  if (magnitude < 1e16L) {
    const long long cents = llrintl(magnitude * 100.0L);
    char digits[24];
    int count = put_digits(digits, (unsigned long long)cents, 3);
    const int size = count + 1 + (value < 0 && cents != 0);
    while (length + size < 5) field[length++] = ' ';
    if (value < 0 && cents != 0) field[length++] = '-';
    memcpy(field + length, digits, (size_t)(count - 2));
    length += count - 2;
    field[length++] = '.';
    field[length++] = digits[count - 2];
    field[length++] = digits[count - 1];
  } else if (magnitude < 1e36L) {
    const int zeros = decimal_exponent(magnitude) - 17;
    if (value < 0) field[length++] = '-';
    length += put_digits(
        field + length,
        (unsigned long long)llrintl(zeros > 0 ? scale(magnitude, -zeros) : magnitude), 1);
    for (int i = 0; i < zeros; ++i) field[length++] = '0';
    memcpy(field + length, ".00", 3);
    length += 3;
  } else {
    int k = decimal_exponent(magnitude);
    long long two = llrintl(scale(magnitude, 1 - k));
    if (two == 100) {
      two = 10;
      ++k;
    }
    field[length++] = value < 0 ? '-' : ' ';
    field[length++] = (char)('0' + two / 10);
    field[length++] = '.';
    field[length++] = (char)('0' + two % 10);
    field[length++] = 'E';
    field[length++] = k < 0 ? '-' : '+';
    length += put_digits(field + length, (unsigned long long)(k < 0 ? -k : k), 4);
  }
  put(field, length);
}

int main(void) {
  double elements[10];
  for (;;) {
    PUT("vvedite 10 elementov massiva\r\n");
    for (int i = 0; i < 10; ++i) elements[i] = read_number();
#ifdef PINDREL
    const struct extremes found = find_extremes(elements);
    PUT("max=");
    put_field(found.largest);
    PUT("\r\nmin=");
    put_field(found.smallest);
    PUT("\r\nsrednee arifmeti4eskoe ravno: ");
    put_field(found.mean);
    PUT("\r\n");
#else
    const struct smallest_magnitudes found = find_smallest_magnitudes(elements);
    PUT("minimalnye po modulu elementy: ");
    put_field(found.smallest);
    PUT(", ");
    put_field(found.second);
    PUT("\r\nsumma minimalyh po modulu elementov: ");
    put_field(found.smallest);
    PUT("+");
    put_field(found.second);
    PUT("=");
    put_field(found.sum);
    PUT("\r\n");
#endif
    PUT("Exit?(y/n)\r\n");
    int answer = take();
    for (int c = answer; c >= 0 && c != '\n';) c = take();
    if (answer >= 'A' && answer <= 'Z') answer += 'a' - 'A';
    if (answer != 'n') break;
  }
  write_out();
  return 0;
}
