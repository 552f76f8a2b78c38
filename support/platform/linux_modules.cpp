// What only Linux offers the POSIX layer: the loaded modules (dl_iterate_phdr) and the program's
// own full file name (/proc/self/exe, else the name it was started by).
#include <limits.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/platform/cold_storage.h"
#include "support/platform/posix_platform.h"

namespace tenreals::platform {

namespace {

// The program's own full file name, found at the first question (start-up records the program's
// module first of all) and kept for the run: a file deleted or replaced later is still named by
// the name it had, where /proc/self/exe would say "NAME (deleted)".
struct OwnName {
  bool found = false;
  bool cut = false;
  char path[sizeof ModuleInfo::path] = {};
};
OwnName g_own_name;
// realpath's result: as long as a path can be. Only a program whose /proc/self/exe cannot be read
// writes it.
TENREALS_COLD_STORAGE char g_resolved[PATH_MAX];

void KeepOwnName(const char* name, std::size_t length) {
  constexpr std::size_t kLimit = sizeof g_own_name.path - 1;
  g_own_name.cut = length > kLimit;
  if (length > kLimit) length = kLimit;
  std::memcpy(g_own_name.path, name, length);
  g_own_name.path[length] = '\0';
}

const OwnName& FindOwnName() {
  if (g_own_name.found) return g_own_name;
  g_own_name.found = true;
  // The file the program was loaded from, through any links. One byte more than fits tells a
  // name that was cut.
  constexpr std::size_t kLimit = sizeof g_own_name.path - 1;
  const ssize_t n = readlink("/proc/self/exe", g_own_name.path, kLimit + 1);
  if (n > 0) {
    g_own_name.cut = n > static_cast<ssize_t>(kLimit);
    g_own_name.path[g_own_name.cut ? kLimit : static_cast<std::size_t>(n)] = '\0';
    return g_own_name;
  }
  // No /proc: the name the program was started by, which the kernel hands over in the auxiliary
  // vector, resolved through its links as /proc would have it (or as it is, if that fails).
  const char* started_by = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started_by == nullptr || started_by[0] == '\0') {
    g_own_name.path[0] = '\0';
    return g_own_name;
  }
  const char* name = realpath(started_by, g_resolved) != nullptr ? g_resolved : started_by;
  KeepOwnName(name, std::strlen(name));
  return g_own_name;
}

struct Search {
  std::uintptr_t address;
  bool own;  // the first object reported is the program itself
  bool found;
  ModuleInfo* module;
};

int VisitModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  std::uintptr_t low = UINTPTR_MAX;
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (start < low) low = start;
    if (search->address >= start && search->address < start + header.p_memsz) holds = true;
  }
  if (!search->own && !holds) return 0;
  if (low == UINTPTR_MAX) return search->own ? 1 : 0;
  search->found = true;
  search->module->base = low & ~static_cast<std::uintptr_t>(4095);
  const char* name = info->dlpi_name;
  char* path = search->module->path;
  constexpr std::size_t kLimit = sizeof search->module->path - 1;
  if (name == nullptr || name[0] == '\0') {
    const OwnName& own = FindOwnName();
    search->module->path_cut = own.cut;
    std::memcpy(path, own.path, sizeof own.path);
  } else {
    search->module->path_cut = std::strlen(name) > kLimit;
    std::strncpy(path, name, kLimit);
    path[kLimit] = '\0';
  }
  return 1;
}

}  // namespace

bool PosixPlatform::QueryModule(std::uintptr_t address, ModuleInfo& module) {
  Search search{address, false, false, &module};
  dl_iterate_phdr(VisitModule, &search);
  return search.found;
}

bool PosixPlatform::QueryOwnModule(ModuleInfo& module) {
  Search search{0, true, false, &module};
  dl_iterate_phdr(VisitModule, &search);
  return search.found;
}

}  // namespace tenreals::platform
