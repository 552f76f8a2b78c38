// What only Linux offers the POSIX layer: the loaded modules (dl_iterate_phdr) and the program's
// own full file name (/proc/self/exe).
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "support/platform/posix_platform.h"

namespace tenreals::platform {

namespace {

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
    // One byte more than fits tells a name that was cut.
    const ssize_t n = readlink("/proc/self/exe", path, kLimit + 1);
    search->module->path_cut = n > static_cast<ssize_t>(kLimit);
    path[n > 0 ? (search->module->path_cut ? kLimit : static_cast<std::size_t>(n)) : 0] = '\0';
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

// A Linux file name has one form: the long name is the name.
void PosixPlatform::GetLongFileName(const char* path, char (&buffer)[261]) {
  std::strncpy(buffer, path, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
}

}  // namespace tenreals::platform
