// Satellite message modules of Windows, read from their bytes: the string table of a
// resource-only module, found through its headers and its resource tree.
//
// The same walk decides whether a module is sound and reads its texts, so that no second reader
// (the system's loader and LoadStringA among them) can read a module in a way the check did not
// prove. Pure byte logic, built on every system (the fuzz target runs it on Linux).
//
// A module is sound when all of this holds, and only then are its texts read:
// - the headers: "MZ", the header of e_lfanew with "PE\0\0", a 32-bit or 64-bit optional header
//   that reaches the resource entry of its data directories, SectionAlignment a power of two, the
//   section table inside SizeOfHeaders and inside the file;
// - the sections: each one's raw data inside the file, its address a multiple of
//   SectionAlignment and at or beyond SizeOfHeaders, and each one beyond the one before, with no
//   overlap: an address lies in at most one section, and never in the headers;
// - the resource tree: whole inside the raw data of one section; every directory inside it, its
//   named entries first, its id entries after them with ids of 16 bits (the high half 0), in
//   ascending order, each id once; the string type 6 a directory of blocks, each block
//   (number / 16 + 1) a directory of languages with no named entry, each language a data entry
//   whose block lies inside the raw data of one section and holds sixteen counted texts of UTF-16
//   units; at least one such block; and no more entries walked than the tree has room for (a tree
//   whose directories are shared cannot make the walk run long).
// A text is read from the block's first language.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tenreals::platform {

// Files larger than this are not read as message modules.
inline constexpr std::size_t kMessageModuleSizeLimit = 16u * 1024 * 1024;

// Where a sound module keeps what its texts are read through, found once by CheckMessageModule.
struct ResourceModuleLayout {
  std::uint64_t section_table = 0;  // the file offset of the first section header
  std::uint32_t section_count = 0;
  std::uint64_t tree = 0;  // the file offset of the resource tree
  std::uint64_t tree_size = 0;
  std::uint64_t string_blocks = 0;  // the string type's directory, from the tree's start
};

// A text of a module: `count` UTF-16 units, little-endian, from `units` on.
struct ModuleText {
  const unsigned char* units = nullptr;
  std::uint32_t count = 0;
};

// True when the `size` bytes at `data` are a sound module (above), with its layout.
bool CheckMessageModule(const unsigned char* data, std::size_t size, ResourceModuleLayout& layout);

// The text of `number` in a module that CheckMessageModule found sound (the same bytes and the
// layout it gave); false when the module does not hold the number's block or language. The
// walk stays inside the bytes whatever they hold.
bool FindModuleText(const unsigned char* data, std::size_t size, const ResourceModuleLayout& layout,
                    std::uint16_t number, ModuleText& text);

}  // namespace tenreals::platform
