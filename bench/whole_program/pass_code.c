/* The distinct code a run goes through often: from callgrind's instruction profile of a run of
 * PASSES passes (--dump-instr=yes --dump-line=no --compress-pos=no --compress-strings=no), the
 * instructions executed at least PASSES / 2 times (on average in every other pass at least), the
 * 64-byte lines and the 4 KiB pages that hold them, and how many of them are conditional
 * branches (from objdump's disassembly of each object they lie in).
 *
 *   pass_code CALLGRIND_FILE PASSES */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct site {
  int object;
  unsigned long long address;
  unsigned long long count;
};

static char *objects[64];
static int object_count;

static struct site *sites;
static size_t site_count, site_capacity;

static int object_index(const char *name) {
  for (int i = 0; i < object_count; ++i) {
    if (strcmp(objects[i], name) == 0) return i;
  }
  if (object_count == (int)(sizeof objects / sizeof objects[0])) {
    fprintf(stderr, "pass_code: too many objects\n");
    exit(2);
  }
  objects[object_count] = strdup(name);
  return object_count++;
}

static void add(int object, unsigned long long address, unsigned long long count) {
  if (site_count == site_capacity) {
    site_capacity = site_capacity ? 2 * site_capacity : 4096;
    sites = realloc(sites, site_capacity * sizeof *sites);
    if (sites == NULL) exit(2);
  }
  sites[site_count++] = (struct site){object, address, count};
}

static int by_place(const void *a, const void *b) {
  const struct site *x = a, *y = b;
  if (x->object != y->object) return x->object - y->object;
  return (x->address > y->address) - (x->address < y->address);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pass_code CALLGRIND_FILE PASSES\n");
    return 2;
  }
  FILE *profile = fopen(argv[1], "r");
  const unsigned long long threshold = strtoull(argv[2], NULL, 10) / 2;
  if (profile == NULL || threshold == 0) return 2;
  static char line[8192];
  int object = -1;
  int after_call = 0;
  while (fgets(line, sizeof line, profile) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    if (strncmp(line, "ob=", 3) == 0) {
      object = object_index(line + 3);
    } else if (strncmp(line, "calls=", 6) == 0) {
      after_call = 1;  // the next cost line is the call's, the callee's cost included
    } else if (strncmp(line, "0x", 2) == 0) {
      if (after_call) {
        after_call = 0;
        continue;
      }
      char *end;
      const unsigned long long address = strtoull(line, &end, 16);
      const unsigned long long count = strtoull(end, NULL, 10);
      if (object >= 0) add(object, address, count);
    }
  }
  fclose(profile);

  qsort(sites, site_count, sizeof *sites, by_place);
  size_t hot = 0;
  for (size_t i = 0; i < site_count;) {
    struct site merged = sites[i++];
    while (i < site_count && sites[i].object == merged.object &&
           sites[i].address == merged.address) {
      merged.count += sites[i++].count;
    }
    if (merged.count >= threshold) sites[hot++] = merged;
  }

  unsigned long long lines = 0, pages = 0, branches = 0;
  for (size_t i = 0; i < hot; ++i) {
    const int new_object = i == 0 || sites[i].object != sites[i - 1].object;
    if (new_object || sites[i].address >> 6 != sites[i - 1].address >> 6) ++lines;
    if (new_object || sites[i].address >> 12 != sites[i - 1].address >> 12) ++pages;
  }
  /* The conditional branches among them, object by object, from the disassembly. */
  size_t next = 0;
  while (next < hot) {
    const int current = sites[next].object;
    char command[4200];
    snprintf(command, sizeof command, "objdump -d --no-show-raw-insn '%s' 2>/dev/null",
             objects[current]);
    FILE *listing = popen(command, "r");
    if (listing == NULL) return 2;
    while (fgets(line, sizeof line, listing) != NULL) {
      char *end;
      const unsigned long long address = strtoull(line, &end, 16);
      if (end == line || *end != ':') continue;
      while (next < hot && sites[next].object == current && sites[next].address < address) ++next;
      if (next == hot || sites[next].object != current || sites[next].address != address) continue;
      const char *mnemonic = end + 1;
      while (*mnemonic == ' ' || *mnemonic == '\t') ++mnemonic;
      if (mnemonic[0] == 'j' && strncmp(mnemonic, "jmp", 3) != 0) ++branches;
    }
    pclose(listing);
    while (next < hot && sites[next].object == current) ++next;
  }
  printf("%zu %llu %llu %llu\n", hot, lines, pages, branches);
  free(sites);
  return 0;
}
