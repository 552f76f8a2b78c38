#include "support/platform/resource_module.h"

namespace tenreals::platform {

namespace {

constexpr std::uint32_t kStringType = 6;  // RT_STRING
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDirectorySize = 16;
constexpr std::uint64_t kEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;

// The bytes of a module, read only inside their bounds; every offset is 64-bit, so that no sum
// of two 32-bit fields wraps.
class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Little-endian fields; the caller has made sure that they lie inside.
  std::uint32_t U16(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  std::uint32_t U32(std::uint64_t offset) const { return U16(offset) | (U16(offset + 2) << 16); }
  const unsigned char* At(std::uint64_t offset) const { return data_ + offset; }

 private:
  const unsigned char* data_;
  std::uint64_t size_;
};

// A directory of the resource tree: where its entries lie in the file, and how many of each kind.
struct Directory {
  std::uint64_t entries = 0;
  std::uint32_t named = 0;
  std::uint32_t ids = 0;
};

// The walk through a module's sections and resource tree, which the check and every fetch take.
class Walk {
 public:
  Walk(const Bytes& bytes, const ResourceModuleLayout& layout) : bytes_(bytes), layout_(layout) {}

  // The file offset of `length` bytes at a relative virtual address: inside the raw data of the
  // one section that holds the address.
  bool FileOffset(std::uint64_t address, std::uint64_t length, std::uint64_t& offset) const {
    for (std::uint32_t i = 0; i < layout_.section_count; ++i) {
      const std::uint64_t section = layout_.section_table + i * kSectionHeaderSize;
      if (!bytes_.Holds(section, kSectionHeaderSize)) return false;
      const std::uint64_t start = bytes_.U32(section + 12);
      const std::uint64_t raw_size = bytes_.U32(section + 16);
      const std::uint64_t raw_start = bytes_.U32(section + 20);
      if (address < start || address - start >= raw_size) continue;
      if (length > raw_size - (address - start) || !bytes_.Holds(raw_start, raw_size)) return false;
      offset = raw_start + (address - start);
      return true;
    }
    return false;
  }

  // The directory at `at` from the tree's start, header and entries inside the tree.
  bool ReadDirectory(std::uint64_t at, Directory& directory) const {
    if (at > layout_.tree_size || kDirectorySize > layout_.tree_size - at) return false;
    const std::uint64_t offset = layout_.tree + at;
    directory.named = bytes_.U16(offset + 12);
    directory.ids = bytes_.U16(offset + 14);
    const std::uint64_t length =
        kDirectorySize + (std::uint64_t{directory.named} + directory.ids) * kEntrySize;
    if (length > layout_.tree_size - at) return false;
    directory.entries = offset + kDirectorySize;
    return true;
  }

  std::uint32_t Name(const Directory& directory, std::uint64_t i) const {
    return bytes_.U32(directory.entries + i * kEntrySize);
  }
  std::uint32_t Link(const Directory& directory, std::uint64_t i) const {
    return bytes_.U32(directory.entries + i * kEntrySize + 4);
  }

  // The link of the id entry `id`; the check has made sure that the ids ascend.
  bool FindId(const Directory& directory, std::uint32_t id, std::uint32_t& link) const {
    std::uint64_t low = directory.named;
    std::uint64_t high = std::uint64_t{directory.named} + directory.ids;
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      const std::uint32_t name = Name(directory, middle);
      if (name == id) {
        link = Link(directory, middle);
        return true;
      }
      if (name < id) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return false;
  }

  // The block that a data entry (a link without the subdirectory bit) describes.
  bool DataBlock(std::uint32_t link, std::uint64_t& offset, std::uint64_t& size) const {
    if ((link & kSubdirectoryBit) != 0) return false;
    if (link > layout_.tree_size || kDataEntrySize > layout_.tree_size - link) return false;
    const std::uint64_t entry = layout_.tree + link;
    size = bytes_.U32(entry + 4);
    return FileOffset(bytes_.U32(entry), size, offset);
  }

  // The text `index` (0 to 15) of a string block; false unless it and every text before it lie
  // inside the block.
  bool TextOfBlock(std::uint64_t block, std::uint64_t size, unsigned index,
                   ModuleText& text) const {
    std::uint64_t used = 0;
    for (unsigned i = 0;; ++i) {
      if (used + 2 > size) return false;
      const std::uint32_t count = bytes_.U16(block + used);
      used += 2;
      if (2 * std::uint64_t{count} > size - used) return false;
      if (i == index) {
        text.units = bytes_.At(block + used);
        text.count = count;
        return true;
      }
      used += 2 * std::uint64_t{count};
    }
  }

 private:
  const Bytes& bytes_;
  const ResourceModuleLayout& layout_;
};

// The headers and the section table; the layout's sections and tree.
bool CheckHeaders(const Bytes& bytes, ResourceModuleLayout& layout) {
  if (!bytes.Holds(0, 0x40) || bytes.U16(0) != 0x5A4D /* MZ */) return false;
  const std::uint64_t header = bytes.U32(0x3C);
  if (!bytes.Holds(header, 24) || bytes.U32(header) != 0x00004550 /* PE\0\0 */) return false;
  const std::uint32_t section_count = bytes.U16(header + 6);
  const std::uint64_t optional = header + 24;
  const std::uint64_t optional_size = bytes.U16(header + 20);
  if (section_count == 0 || !bytes.Holds(optional, optional_size) || optional_size < 2) {
    return false;
  }
  std::uint64_t count_field = 0;
  switch (bytes.U16(optional)) {
    case 0x10B:  // 32-bit
      count_field = optional + 92;
      break;
    case 0x20B:  // 64-bit
      count_field = optional + 108;
      break;
    default:
      return false;
  }
  // The resource directory is the third entry of the data directories, which follow the count.
  const std::uint64_t resource_entry = count_field + 4 + 2 * 8;
  if (resource_entry + 8 > optional + optional_size || bytes.U32(count_field) < 3) return false;
  const std::uint64_t alignment = bytes.U32(optional + 32);
  const std::uint64_t headers_size = bytes.U32(optional + 60);
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return false;
  const std::uint64_t sections = optional + optional_size;
  if (sections + section_count * kSectionHeaderSize > headers_size ||
      !bytes.Holds(sections, section_count * kSectionHeaderSize)) {
    return false;
  }
  // Each section after the headers and after the one before it: an address names one byte.
  std::uint64_t free_from = headers_size;
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint64_t section = sections + i * kSectionHeaderSize;
    const std::uint64_t virtual_size = bytes.U32(section + 8);
    const std::uint64_t start = bytes.U32(section + 12);
    const std::uint64_t raw_size = bytes.U32(section + 16);
    const std::uint64_t raw_start = bytes.U32(section + 20);
    if (!bytes.Holds(raw_start, raw_size) || start % alignment != 0 || start < free_from) {
      return false;
    }
    free_from = start + (virtual_size > raw_size ? virtual_size : raw_size);
  }
  layout.section_table = sections;
  layout.section_count = section_count;
  const std::uint64_t tree_address = bytes.U32(resource_entry);
  layout.tree_size = bytes.U32(resource_entry + 4);
  if (tree_address == 0 || layout.tree_size == 0) return false;
  return Walk(bytes, layout).FileOffset(tree_address, layout.tree_size, layout.tree);
}

// The entries' names as the format orders them: the named ones first, then ids of 16 bits in
// ascending order, each once; `named_allowed` false: ids only.
bool EntriesInOrder(const Walk& walk, const Directory& directory, bool named_allowed) {
  if (!named_allowed && directory.named != 0) return false;
  for (std::uint32_t i = 0; i < directory.named; ++i) {
    if ((walk.Name(directory, i) & kSubdirectoryBit) == 0) return false;
  }
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < directory.ids; ++i) {
    const std::uint32_t id = walk.Name(directory, std::uint64_t{directory.named} + i);
    if (id > 0xFFFF || (i > 0 && id <= previous)) return false;
    previous = id;
  }
  return true;
}

}  // namespace

bool CheckMessageModule(const unsigned char* data, std::size_t size, ResourceModuleLayout& layout) {
  const Bytes bytes(data, size);
  layout = ResourceModuleLayout{};
  if (!CheckHeaders(bytes, layout)) return false;
  const Walk walk(bytes, layout);
  // Every entry walked takes eight bytes of its own in a tree whose parts are not shared: a walk
  // of more has met a directory twice.
  const std::uint64_t entry_budget = layout.tree_size / kEntrySize;
  std::uint64_t entries_walked = 0;
  const auto walked = [&](const Directory& directory) {
    entries_walked += std::uint64_t{directory.named} + directory.ids;
    return entries_walked <= entry_budget;
  };

  Directory types;
  if (!walk.ReadDirectory(0, types) || !walked(types) || !EntriesInOrder(walk, types, true)) {
    return false;
  }
  std::uint32_t type_link = 0;
  if (!walk.FindId(types, kStringType, type_link) || (type_link & kSubdirectoryBit) == 0) {
    return false;
  }
  layout.string_blocks = type_link & ~kSubdirectoryBit;
  Directory blocks;
  if (!walk.ReadDirectory(layout.string_blocks, blocks) || !walked(blocks) ||
      !EntriesInOrder(walk, blocks, false)) {
    return false;
  }
  std::uint64_t whole_blocks = 0;
  for (std::uint32_t i = 0; i < blocks.ids; ++i) {
    const std::uint32_t block_link = walk.Link(blocks, i);
    Directory languages;
    if ((block_link & kSubdirectoryBit) == 0 ||
        !walk.ReadDirectory(block_link & ~kSubdirectoryBit, languages) || !walked(languages) ||
        !EntriesInOrder(walk, languages, false)) {
      return false;
    }
    for (std::uint32_t j = 0; j < languages.ids; ++j) {
      std::uint64_t block = 0;
      std::uint64_t block_size = 0;
      ModuleText last;
      if (!walk.DataBlock(walk.Link(languages, j), block, block_size) ||
          !walk.TextOfBlock(block, block_size, 15, last)) {
        return false;
      }
      ++whole_blocks;
    }
  }
  return whole_blocks > 0;
}

bool FindModuleText(const unsigned char* data, std::size_t size, const ResourceModuleLayout& layout,
                    std::uint16_t number, ModuleText& text) {
  text = ModuleText{};
  const Bytes bytes(data, size);
  if (!bytes.Holds(layout.tree, layout.tree_size)) return false;
  const Walk walk(bytes, layout);
  Directory blocks;
  std::uint32_t block_link = 0;
  Directory languages;
  if (!walk.ReadDirectory(layout.string_blocks, blocks) ||
      !walk.FindId(blocks, std::uint32_t{number} / 16 + 1, block_link) ||
      (block_link & kSubdirectoryBit) == 0 ||
      !walk.ReadDirectory(block_link & ~kSubdirectoryBit, languages) || languages.ids == 0) {
    return false;
  }
  std::uint64_t block = 0;
  std::uint64_t block_size = 0;
  // The first language: the modules hold one.
  return walk.DataBlock(walk.Link(languages, languages.named), block, block_size) &&
         walk.TextOfBlock(block, block_size, number % 16, text);
}

}  // namespace tenreals::platform
