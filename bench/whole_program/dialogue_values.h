/* What the two dialogues compute from their ten numbers, for the C ports of the benchmark. */
#ifndef TENREALS_BENCH_DIALOGUE_VALUES_H
#define TENREALS_BENCH_DIALOGUE_VALUES_H

#include <math.h>

/* pindrel's: the largest and the smallest number, and their mean. */
struct extremes {
  double largest, smallest, mean;
};

static inline struct extremes find_extremes(const double elements[10]) {
  struct extremes found = {elements[0], elements[0], 0.0};
  for (int i = 1; i < 10; ++i) {
    if (elements[i] > found.largest) found.largest = elements[i];
    if (elements[i] < found.smallest) found.smallest = elements[i];
  }
  found.mean = (double)(((long double)found.largest + found.smallest) / 2.0f);
  return found;
}

/* kelvarn's: the smallest magnitude, the smallest one other than it (itself when all are the
 * same), and their sum. */
struct smallest_magnitudes {
  double smallest, second, sum;
};

static inline struct smallest_magnitudes find_smallest_magnitudes(const double elements[10]) {
  double smallest = fabs(elements[0]);
  for (int i = 1; i < 10; ++i) {
    if (fabs(elements[i]) < smallest) smallest = fabs(elements[i]);
  }
  int found = 0;
  double second = smallest;
  for (int i = 0; i < 10; ++i) {
    const double magnitude = fabs(elements[i]);
    if (magnitude == smallest) continue;
    if (!found || magnitude < second) {
      second = magnitude;
      found = 1;
    }
  }
  const struct smallest_magnitudes result = {smallest, second,
                                             (double)((long double)smallest + second)};
  return result;
}

#endif
