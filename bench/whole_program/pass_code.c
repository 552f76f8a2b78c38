/* The distinct code a run goes through often: from callgrind's instruction profile of a run of
 * PASSES passes (--dump-instr=yes --dump-line=no --compress-pos=no --compress-strings=no), the
 * instructions executed at least PASSES / 2 times (on average in every other pass at least), the
 * 64-byte lines and the 4 KiB pages that hold them, and how many of them are conditional
 * branches (from objdump's disassembly of each object they lie in).
 *
 *   pass_code CALLGRIND_FILE PASSES              one line: instructions lines pages sites
 *   pass_code CALLGRIND_FILE PASSES --functions [COPY]
 *       the same counts function by function (the profile's fn= records), the largest first,
 *       then summed by area. COPY is the program built again with -g, the same code at the same
 *       addresses (pass_profile.sh checks that): each instruction then goes to the area of the
 *       source file it was inlined from (the innermost file of the project, not counting the
 *       helpers of support/x87, support/base and the standard library, which go to their
 *       caller's area); without it, to the area its function's name says.
 *
 * By function, each function's own instructions executed per pass come first (all of them, not
 * only the often executed ones; a call's callee is the callee's); by area, those of its often
 * executed instructions. A line or a page that holds
 * often executed instructions of two functions counts for each of them, and an area's counts are
 * those of its functions' instructions taken together (a line its functions share counts once,
 * a line it shares with another area counts for each area): the functions' lines and the areas'
 * lines add up to more than the whole run's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kNumberLine, kResultLine, kStream, kStatistic, kRest, kAreas };

struct site {
  int object;
  int function;
  int branch;  // a conditional branch
  int area;
  unsigned long long address;
  unsigned long long count;
};

static char* objects[64];
static int object_count;

static char** functions;
static unsigned long long* function_cost;  // every instruction of the function, executed
static int function_count, function_capacity;

static struct site* sites;
static size_t site_count, site_capacity;

static int object_index(const char* name) {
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

static int function_index(const char* name) {
  for (int i = function_count - 1; i >= 0; --i) {
    if (strcmp(functions[i], name) == 0) return i;
  }
  if (function_count == function_capacity) {
    function_capacity = function_capacity ? 2 * function_capacity : 1024;
    functions = realloc(functions, function_capacity * sizeof *functions);
    function_cost = realloc(function_cost, function_capacity * sizeof *function_cost);
    if (functions == NULL || function_cost == NULL) exit(2);
  }
  functions[function_count] = strdup(name);
  function_cost[function_count] = 0;
  return function_count++;
}

static void add(int object, int function, unsigned long long address, unsigned long long count) {
  if (site_count == site_capacity) {
    site_capacity = site_capacity ? 2 * site_capacity : 4096;
    sites = realloc(sites, site_capacity * sizeof *sites);
    if (sites == NULL) exit(2);
  }
  sites[site_count++] = (struct site){object, function, 0, kRest, address, count};
}

static int by_place(const void* a, const void* b) {
  const struct site *x = a, *y = b;
  if (x->object != y->object) return x->object - y->object;
  return (x->address > y->address) - (x->address < y->address);
}

/* The areas of the programs' code, each by the words its functions' names hold (the first area
 * whose word a name holds; names as callgrind gives them, demangled). */
static const char* const area_names[kAreas] = {"number line", "result line",
                                               "console stream and platform reads and writes",
                                               "statistic", "the rest"};
static const struct {
  int area;
  const char* word;
} area_words[] = {
    // The number line: the reading of a real and its line, the scan, the conversions.
    {kNumberLine, "RealLine"},
    {kNumberLine, "NumberLine"},
    {kNumberLine, "ReadReal"},
    {kNumberLine, "DiscardLine"},
    {kNumberLine, "decimal_scan::"},
    {kNumberLine, "ScanDecimal"},
    {kNumberLine, "ScanWord"},
    {kNumberLine, "WordNumber"},
    {kNumberLine, "DecimalFraction"},
    {kNumberLine, "InexactQuotient"},
    {kNumberLine, "decimal_scaling::"},
    {kNumberLine, "decimal_to_extended"},
    {kNumberLine, "DecimalToken"},
    {kNumberLine, "ShortToken"},
    {kNumberLine, "ShortValue"},
    {kNumberLine, "ShortNumber"},
    {kNumberLine, "ParseReal"},
    {kNumberLine, "Significand"},
    {kNumberLine, "PowerOfTen"},
    {kNumberLine, "ConvertOnUnit"},
    {kNumberLine, "ConvertShort"},
    {kNumberLine, "ConvertInSteps"},
    // The result line: the dialogue's lines and the text of a value.
    {kResultLine, "ResultLine"},
    {kResultLine, "dialogue"},
    {kResultLine, "Dialogue"},
    {kResultLine, "FormatDouble"},
    {kResultLine, "FormatReal"},
    {kResultLine, "DigitString"},
    {kResultLine, "extended_to_text"},
    {kResultLine, "PutShortReal"},
    {kResultLine, "PutReal"},
    {kResultLine, "WriteDecimal"},
    // The console stream and the platform's reads and writes.
    {kStream, "TConsoleStream"},
    {kStream, "ConsoleStream"},
    {kStream, "platform::"},
    {kStream, "WriteOutBuffer"},
    {kStream, "WriteRun"},
    {kStream, "TakeChar"},
    {kStream, "PutLineEnd"},
    {kStream, "PutText"},
    {kStream, "Refill"},
    {kStream, "CheckIo"},
    {kStream, "read"},
    {kStream, "write"},
    // The statistic of each program.
    {kStatistic, "kelvarn"},
    {kStatistic, "pindrel"},
    {kStatistic, "Smallest"},
    {kStatistic, "Extremes"},
    {kStatistic, "Mean"},
};

static int area_of(const char* name) {
  for (size_t i = 0; i < sizeof area_words / sizeof area_words[0]; ++i) {
    if (strstr(name, area_words[i].word) != NULL) return area_words[i].area;
  }
  return kRest;
}

/* A function's name as it is shown: without "tenreals::", "(anonymous namespace)::" and its
 * parameters, with its clone suffixes. */
static void short_name(const char* name, char* out, size_t size) {
  size_t n = 0;
  int depth = 0, in_parameters = 0;
  for (const char* p = name; *p != '\0' && n + 1 < size;) {
    if (strncmp(p, "tenreals::", 10) == 0) {
      p += 10;
      continue;
    }
    if (strncmp(p, "(anonymous namespace)::", 23) == 0) {
      p += 23;
      continue;
    }
    if (strncmp(p, " [clone ", 8) == 0) in_parameters = 0;  // the suffixes are shown
    if (!in_parameters) {
      if (*p == '<') ++depth;
      if (*p == '>') --depth;
      if (*p == '(' && depth == 0) {
        in_parameters = 1;
        out[n++] = '(';
        if (n + 1 < size) out[n++] = ')';
      } else {
        out[n++] = *p;
      }
    } else if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      --depth;
    }
    ++p;
  }
  out[n] = '\0';
  if (n > 72) strcpy(out + 69, "...");
}

struct counts {
  unsigned long long instructions, lines, pages, branches;
};

/* The counts of sites[first, last), which are in order of place. */
static struct counts count_of(const struct site* first, const struct site* last) {
  struct counts c = {0, 0, 0, 0};
  for (const struct site* s = first; s < last; ++s) {
    const int new_object = s == first || s->object != s[-1].object;
    ++c.instructions;
    if (new_object || s->address >> 6 != s[-1].address >> 6) ++c.lines;
    if (new_object || s->address >> 12 != s[-1].address >> 12) ++c.pages;
    c.branches += s->branch;
  }
  return c;
}

static int by_area;  // the groups below: the sites' functions or their areas
static int group(const struct site* s) {
  return by_area ? s->area : s->function;
}
static int by_group_and_place(const void* a, const void* b) {
  const struct site *x = a, *y = b;
  if (group(x) != group(y)) return group(x) - group(y);
  return by_place(a, b);
}

struct row {
  int group;
  unsigned long long cost;
  struct counts counts;
};

static int by_size(const void* a, const void* b) {
  const struct row *x = a, *y = b;
  if (x->counts.instructions != y->counts.instructions) {
    return (x->counts.instructions < y->counts.instructions) -
           (x->counts.instructions > y->counts.instructions);
  }
  return (x->cost < y->cost) - (x->cost > y->cost);
}

/* The hot sites sorted into groups, one row per group that has any. */
static size_t rows_of(struct site* hot, size_t count, struct row* rows) {
  qsort(hot, count, sizeof *hot, by_group_and_place);
  size_t n = 0;
  for (size_t i = 0; i < count;) {
    size_t j = i;
    while (j < count && group(hot + j) == group(hot + i)) ++j;
    rows[n].group = group(hot + i);
    rows[n].cost = 0;
    rows[n].counts = count_of(hot + i, hot + j);
    ++n;
    i = j;
  }
  return n;
}

/* The area of a source file of the project; -1 for a helper, which goes to its caller's. */
static int area_of_file(const char* file, const char* function) {
  static const char* const helpers[] = {"/usr/", "support/x87/", "support/base/",
                                        "support/text/real_text.h", "??"};
  for (size_t i = 0; i < sizeof helpers / sizeof helpers[0]; ++i) {
    if (strstr(file, helpers[i]) != NULL) return -1;
  }
  if (strstr(file, "support/runtime/real_io") != NULL) {
    return strstr(function, "Put") != NULL ? kResultLine : kNumberLine;
  }
  static const struct {
    int area;
    const char* part;
  } files[] = {
      {kNumberLine, "support/text/decimal_scan"},
      {kNumberLine, "support/text/word_number"},
      {kNumberLine, "support/text/decimal_to_ext"},
      {kNumberLine, "support/text/decimal_scaling"},
      {kNumberLine, "support/text/power_of_ten"},
      {kResultLine, "support/dialogue/"},
      {kResultLine, "support/text/extended_to_te"},
      {kStream, "support/runtime/console_stream"},
      {kStream, "support/platform/"},
      {kRest, "kelvarn/main.cpp"},
      {kRest, "pindrel/main.cpp"},
      {kStatistic, "kelvarn/"},
      {kStatistic, "pindrel/"},
  };
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    if (strstr(file, files[i].part) != NULL) return files[i].area;
  }
  return kRest;
}

/* Each hot site in the object named as COPY is gets the area of the source file it was inlined
 * from, from addr2line's inline chains on COPY (innermost first); the others the area of their
 * function's name. */
static int areas_from_copy(const char* copy, struct site* hot, size_t count) {
  enum { kOutside = -3, kOpen = -2 };
  const char* copy_name = strrchr(copy, '/') ? strrchr(copy, '/') + 1 : copy;
  char addresses[] = "/tmp/pass_code.XXXXXX";
  const int descriptor = mkstemp(addresses);
  if (descriptor < 0) return 0;
  FILE* list = fdopen(descriptor, "w");
  if (list == NULL) return 0;
  for (size_t i = 0; i < count; ++i) {
    const char* name = objects[hot[i].object];
    name = strrchr(name, '/') ? strrchr(name, '/') + 1 : name;
    hot[i].area = strcmp(name, copy_name) == 0 ? kOpen : kOutside;
    if (hot[i].area == kOpen) fprintf(list, "0x%llx\n", hot[i].address);
  }
  fclose(list);
  char command[4200];
  snprintf(command, sizeof command, "addr2line -i -f -a -C -e '%s' <'%s'", copy, addresses);
  FILE* chains = popen(command, "r");
  if (chains == NULL) return 0;
  static char function[8192], place[8192];
  size_t next = 0;
  struct site* current = NULL;
  while (fgets(function, sizeof function, chains) != NULL) {
    function[strcspn(function, "\n")] = '\0';
    if (strncmp(function, "0x", 2) == 0) {
      if (current != NULL && current->area == kOpen) current->area = kRest;  // helpers only
      const unsigned long long address = strtoull(function, NULL, 16);
      while (next < count && (hot[next].area != kOpen || hot[next].address != address)) ++next;
      current = next < count ? &hot[next] : NULL;
      continue;
    }
    if (fgets(place, sizeof place, chains) == NULL) break;
    if (current == NULL || current->area != kOpen) continue;
    const int area = area_of_file(place, function);
    if (area >= 0) current->area = area;
  }
  if (current != NULL && current->area == kOpen) current->area = kRest;
  const int read_all = pclose(chains) == 0;
  remove(addresses);
  int complete = read_all;
  for (size_t i = 0; i < count; ++i) {
    if (hot[i].area == kOpen) complete = 0;  // addr2line gave no chain for it
    if (hot[i].area < 0) hot[i].area = area_of(functions[hot[i].function]);
  }
  return complete;
}

int main(int argc, char** argv) {
  const int by_function = (argc == 4 || argc == 5) && strcmp(argv[3], "--functions") == 0;
  if (argc != 3 && !by_function) {
    fprintf(stderr, "usage: pass_code CALLGRIND_FILE PASSES [--functions [COPY]]\n");
    return 2;
  }
  FILE* profile = fopen(argv[1], "r");
  const unsigned long long passes = strtoull(argv[2], NULL, 10);
  const unsigned long long threshold = passes / 2;
  if (profile == NULL || threshold == 0) return 2;
  static char line[8192];
  int object = -1;
  int function = -1;
  int after_call = 0;
  while (fgets(line, sizeof line, profile) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    if (strncmp(line, "ob=", 3) == 0) {
      object = object_index(line + 3);
    } else if (strncmp(line, "fn=", 3) == 0) {
      function = function_index(line + 3);
    } else if (strncmp(line, "calls=", 6) == 0) {
      after_call = 1;  // the next cost line is the call's, the callee's cost included
    } else if (strncmp(line, "0x", 2) == 0) {
      if (after_call) {
        after_call = 0;
        continue;
      }
      char* end;
      const unsigned long long address = strtoull(line, &end, 16);
      const unsigned long long count = strtoull(end, NULL, 10);
      if (function >= 0) function_cost[function] += count;
      if (object >= 0) add(object, function < 0 ? function_index("???") : function, address, count);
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

  /* The conditional branches among them, object by object, from the disassembly. */
  size_t next = 0;
  while (next < hot) {
    const int current = sites[next].object;
    char command[4200];
    snprintf(command, sizeof command, "objdump -d --no-show-raw-insn '%s' 2>/dev/null",
             objects[current]);
    FILE* listing = popen(command, "r");
    if (listing == NULL) return 2;
    while (fgets(line, sizeof line, listing) != NULL) {
      char* end;
      const unsigned long long address = strtoull(line, &end, 16);
      if (end == line || *end != ':') continue;
      while (next < hot && sites[next].object == current && sites[next].address < address) ++next;
      if (next == hot || sites[next].object != current || sites[next].address != address) continue;
      const char* mnemonic = end + 1;
      while (*mnemonic == ' ' || *mnemonic == '\t') ++mnemonic;
      if (mnemonic[0] == 'j' && strncmp(mnemonic, "jmp", 3) != 0) sites[next].branch = 1;
    }
    pclose(listing);
    while (next < hot && sites[next].object == current) ++next;
  }

  const struct counts all = count_of(sites, sites + hot);
  if (!by_function) {
    printf("%llu %llu %llu %llu\n", all.instructions, all.lines, all.pages, all.branches);
    return 0;
  }

  struct row* rows = malloc((function_count + kAreas) * sizeof *rows);
  if (rows == NULL) return 2;
  by_area = 0;
  const size_t function_rows = rows_of(sites, hot, rows);
  for (size_t r = 0; r < function_rows; ++r) rows[r].cost = function_cost[rows[r].group];
  qsort(rows, function_rows, sizeof *rows, by_size);
  char name[128];
  printf("    %9s %12s %6s %6s %14s   %s\n", "ins/pass", "distinct ins", "lines", "pages",
         "branch sites", "function");
  for (size_t r = 0; r < function_rows; ++r) {
    short_name(functions[rows[r].group], name, sizeof name);
    printf("    %9.1f %12llu %6llu %6llu %14llu   %s\n", (double)rows[r].cost / passes,
           rows[r].counts.instructions, rows[r].counts.lines, rows[r].counts.pages,
           rows[r].counts.branches, name);
  }

  /* The areas: by the source files of a copy with debug information, or by the functions'
   * names. */
  int by_source = 0;
  if (argc == 5) {
    by_source = areas_from_copy(argv[4], sites, hot);
    if (!by_source) fprintf(stderr, "pass_code: no areas from %s; by the names\n", argv[4]);
  }
  if (!by_source) {
    for (size_t i = 0; i < hot; ++i) sites[i].area = area_of(functions[sites[i].function]);
  }
  by_area = 1;
  const size_t area_rows = rows_of(sites, hot, rows);
  printf("    %9s %12s %6s %6s %14s   %s (%s)\n", "ins/pass", "distinct ins", "lines", "pages",
         "branch sites", "area", by_source ? "by the source files" : "by the functions' names");
  for (int a = 0; a < kAreas; ++a) {
    struct counts c = {0, 0, 0, 0};
    unsigned long long cost = 0;
    for (size_t r = 0; r < area_rows; ++r) {
      if (rows[r].group == a) c = rows[r].counts;
    }
    for (size_t i = 0; i < hot; ++i) {
      if (sites[i].area == a) cost += sites[i].count;
    }
    printf("    %9.1f %12llu %6llu %6llu %14llu   %s\n", (double)cost / passes, c.instructions,
           c.lines, c.pages, c.branches, area_names[a]);
  }
  printf("    %9s %12llu %6llu %6llu %14llu   %s\n", "", all.instructions, all.lines, all.pages,
         all.branches, "the whole run (each line and page once)");
  /* Each often executed instruction is in one area. */
  unsigned long long in_areas = 0;
  for (size_t r = 0; r < area_rows; ++r) in_areas += rows[r].counts.instructions;
  if (in_areas != all.instructions) {
    fprintf(stderr, "pass_code: the areas hold %llu instructions, the run %llu\n", in_areas,
            all.instructions);
    return 2;
  }
  free(rows);
  free(sites);
  return 0;
}
