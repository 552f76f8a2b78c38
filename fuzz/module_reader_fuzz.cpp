// Fuzzes the reader of Windows satellite message modules over bytes (the seeds: the German and
// Russian modules of the x64 and x86 builds, and modules that a check before the system's loader
// once let through). Whatever the bytes, the check ends, and in a module it finds sound every
// text lies inside the bytes: the fuzzer's buffer has exactly their size, so that the sanitizer
// sees any read past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/platform/resource_module.h"

namespace tenreals {
namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "module_reader_fuzz: %s\n", what);
    std::abort();
  }
}

// Reads one text whole and checks where it lies.
std::uint32_t ReadText(const unsigned char* data, std::size_t size,
                       const platform::ResourceModuleLayout& layout, std::uint16_t number) {
  platform::ModuleText text;
  if (!platform::FindModuleText(data, size, layout, number, text)) return 0;
  Check(text.units >= data && text.units <= data + size, "a text starts outside the module");
  Check(2 * std::size_t{text.count} <= static_cast<std::size_t>(data + size - text.units),
        "a text runs past the module's end");
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 2 * text.count; ++i) sum += text.units[i];
  return sum;
}

}  // namespace
}  // namespace tenreals

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tenreals;
  platform::ResourceModuleLayout layout;
  if (!platform::CheckMessageModule(data, size, layout)) return 0;
  Check(layout.tree <= size && layout.tree_size <= size - layout.tree,
        "the resource tree lies outside the module");
  // The numbers of the own table, the first block's, and a few the bytes give.
  volatile std::uint32_t sum = 0;
  for (std::uint32_t number = 65488; number <= 65535; ++number) {
    sum = sum + ReadText(data, size, layout, static_cast<std::uint16_t>(number));
  }
  for (std::uint16_t number = 0; number < 16; ++number) {
    sum = sum + ReadText(data, size, layout, number);
  }
  for (std::size_t i = 0; i + 1 < size && i < 64; i += 8) {
    sum =
        sum + ReadText(data, size, layout, static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
  }
  return 0;
}
