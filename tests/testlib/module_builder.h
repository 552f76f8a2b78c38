// Windows resource modules made byte by byte, for tests of the reader of satellite message
// modules: the headers of a resource-only module (32-bit or 64-bit) with one section that holds
// a resource tree, each field where a test can change it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tenreals::testing {

// One entry of a resource tree: a directory (its entries) or a data entry (its bytes).
struct ResourceNode {
  std::uint32_t name = 0;  // the entry's name field: an id, or (high bit set) a name's offset
  bool directory = true;
  std::vector<ResourceNode> entries;  // a directory's entries, in the order written
  std::string data;                   // a data entry's bytes
  std::uint32_t named_count = 0;      // how many of `entries` the directory counts as named
};

// The string table of `texts` (each number once, the texts' bytes taken as code units below
// 256): the type 6, a block per sixteen numbers (number / 16 + 1), one language each.
ResourceNode StringTableTree(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                             std::uint16_t language = 0x409);

// A block's sixteen counted texts; a number it does not hold is the empty text.
std::string StringBlock(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                        std::uint16_t block);

struct ModuleShape {
  bool wide = true;  // PE32+ (x64), else PE32 (x86)
  std::uint32_t section_alignment = 0x1000;
  std::uint32_t size_of_headers = 0x400;    // the field; the section's data starts at 0x400
  std::uint32_t resource_address = 0x1000;  // the section's relative virtual address
};

// Where the fields of a module that BuildModule makes lie in its file.
struct ModuleLayout {
  std::size_t optional_header = 0;  // the optional header's first byte
  std::size_t section = 0;          // the section header
  std::size_t tree = 0;             // the resource tree's first byte
  std::size_t data_entries = 0;     // the first data entry (they follow the directories)
};

// A module of one section ".rsrc" that holds `root`; every data entry's address is the
// section's address plus the data's place in the tree.
std::string BuildModule(const ResourceNode& root, const ModuleShape& shape = {},
                        ModuleLayout* layout = nullptr);

// The little-endian field of `size` bytes at `at`.
std::uint32_t ModuleField(const std::string& bytes, std::size_t at, int size);
void SetModuleField(std::string& bytes, std::size_t at, int size, std::uint32_t value);

// The three modules that the system's loader and LoadStringA read otherwise than a walk of the
// headers and the tree by the format does. Each holds the string table of `texts`:
// - the root directory with a second type entry 0x00010006 before the type 6, which leads to
//   the blocks 4094 to 4096 of a two-byte block whose first count is 0xFFFF;
// - SizeOfHeaders at `size_of_headers`, at or beyond the resource section's address;
// - the resource section's address moved down to `address` (0x100, 0x200), with the data
//   directory and every data entry's address moved with it.
std::string ModuleWithSecondTypeSix(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                                    bool wide);
std::string ModuleWithHeadersOverResources(
    const std::vector<std::pair<std::uint16_t, std::string>>& texts, bool wide,
    std::uint32_t size_of_headers);
std::string ModuleWithResourcesMovedDown(
    const std::vector<std::pair<std::uint16_t, std::string>>& texts, bool wide,
    std::uint32_t address);

}  // namespace tenreals::testing
