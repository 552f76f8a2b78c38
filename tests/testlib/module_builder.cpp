/*
 * Lays out a resource-only Windows module in a string: first the resource tree with offsets worked
 * out in advance, then the headers that point to it. StringTableTree turns numbered texts into
 * such a tree, and BuildModule writes a tree by the sizes and addresses of a ModuleShape. Fields
 * go in through SetModuleField at fixed offsets into zero-filled strings, so what is not set stays
 * 0. The last three functions build on these two to make modules with one unusual trait.
 */
#include "tests/testlib/module_builder.h"

#include <deque>
#include <map>
#include <utility>

namespace tenreals::testing {

namespace {

// Rounds up to a multiple, which need not be a power of two: 0x401 becomes 0x600 for 0x200, and
// 0x400 stays. The alignment must not be 0.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

ResourceNode Directory(std::uint32_t name) {
  ResourceNode node;
  node.name = name;
  return node;
}

ResourceNode DataEntry(std::uint32_t name, std::string data) {
  ResourceNode node;
  node.name = name;
  node.directory = false;
  node.data = std::move(data);
  return node;
}

// The headers end well before this: for the 64-bit form the section header starts at 0x148 and
// takes 40 bytes. It must stay a multiple of the file alignment.
constexpr std::uint32_t kRawStart = 0x400;
constexpr std::uint32_t kFileAlignment = 0x200;

}  // namespace

std::uint32_t ModuleField(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    // Goes from the highest byte down, so the bytes 34 12 give 0x1234. Without the cast a byte
    // from 0x80 up could be sign-extended and spoil the higher bits. at() throws for a place
    // outside the string.
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

void SetModuleField(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i) {
    // Bits above `size` bytes are dropped without notice; a size over 4 would shift beyond the
    // value's width.
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
  }
}

std::string StringBlock(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                        std::uint16_t block) {
  std::string bytes;
  for (unsigned index = 0; index < 16; ++index) {
    // Blocks count from 1: block 1 holds 0 to 15, and block 4095 holds 65504 to 65519, so 65511 is
    // its entry 7.
    const unsigned number = (block - 1u) * 16u + index;
    std::string text;
    for (const auto& [n, t] : texts) {
      if (n == number) text = t;
    }
    // The count is in characters, not bytes, and each character takes two: "Hi" becomes 02 00 48
    // 00 69 00. An empty text is just its zero count, so a block is at least 32 bytes long.
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>(text.size() >> 8);
    for (const char c : text) {
      bytes += c;
      bytes += '\0';
    }
  }
  return bytes;
}

ResourceNode StringTableTree(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                             std::uint16_t language) {
  // The map serves as a sorted set: a block shared by several texts appears once, and the blocks
  // come out in ascending order.
  std::map<std::uint16_t, bool> blocks;
  for (const auto& entry : texts) blocks[static_cast<std::uint16_t>(entry.first / 16 + 1)] = true;
  // Three levels follow one another: the type, the block as its name, and the language, whose
  // entry leads to the data.
  ResourceNode type = Directory(6);
  type.entries.reserve(blocks.size());
  for (const auto& [block, unused] : blocks) {
    ResourceNode name = Directory(block);
    name.entries.push_back(DataEntry(language, StringBlock(texts, block)));
    type.entries.push_back(std::move(name));
  }
  ResourceNode root;
  root.entries.push_back(std::move(type));
  return root;
}

std::string BuildModule(const ResourceNode& root, const ModuleShape& shape, ModuleLayout* layout) {
  // The tree: every directory (breadth first), then every data entry, then the data.
  std::map<const ResourceNode*, std::uint32_t> offsets;
  std::vector<const ResourceNode*> directories;
  std::vector<const ResourceNode*> data_entries;
  // Nodes are known by their address from here on, so the tree must not be changed or copied until
  // the module is written.
  std::deque<const ResourceNode*> queue = {&root};
  std::uint32_t size = 0;
  while (!queue.empty()) {
    const ResourceNode* node = queue.front();
    queue.pop_front();
    offsets[node] = size;
    directories.push_back(node);
    // A directory takes a 16-byte header and 8 bytes per entry. With one text the three
    // directories lie at 0, 24 and 48, the data entry at 72 and its block at 88.
    size += 16 + 8 * static_cast<std::uint32_t>(node->entries.size());
    for (const ResourceNode& entry : node->entries) {
      if (entry.directory) {
        queue.push_back(&entry);
      } else {
        data_entries.push_back(&entry);
      }
    }
  }
  for (const ResourceNode* entry : data_entries) {
    offsets[entry] = size;
    size += 16;
  }
  std::map<const ResourceNode*, std::uint32_t> data_offsets;
  for (const ResourceNode* entry : data_entries) {
    data_offsets[entry] = size;
    // Padding to 4 starts the next block on a boundary; the entry itself records the unpadded
    // length.
    size = AlignUp(size + static_cast<std::uint32_t>(entry->data.size()), 4);
  }
  std::string tree(size, '\0');
  for (const ResourceNode* node : directories) {
    const std::uint32_t at = offsets[node];
    const auto count = static_cast<std::uint32_t>(node->entries.size());
    SetModuleField(tree, at + 12, 2, node->named_count);
    SetModuleField(tree, at + 14, 2, count - node->named_count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const ResourceNode& entry = node->entries[i];
      SetModuleField(tree, at + 16 + 8 * i, 4, entry.name);
      // The high bit tells a subdirectory from a data entry. Both offsets count from the start of
      // the tree.
      SetModuleField(tree, at + 20 + 8 * i, 4,
                     entry.directory ? 0x80000000u | offsets[&entry] : offsets[&entry]);
    }
  }
  for (const ResourceNode* entry : data_entries) {
    const std::uint32_t at = offsets[entry];
    // Unlike the offsets in the directories, this is an address relative to the loaded image, so
    // it has to move with the section.
    SetModuleField(tree, at, 4, shape.resource_address + data_offsets[entry]);
    SetModuleField(tree, at + 4, 4, static_cast<std::uint32_t>(entry->data.size()));
    tree.replace(data_offsets[entry], entry->data.size(), entry->data);
  }

  const std::uint32_t raw_size = AlignUp(size, kFileAlignment);
  std::string module(kRawStart + raw_size, '\0');
  module[0] = 'M';
  module[1] = 'Z';
  const std::size_t header = 0x40;
  SetModuleField(module, 0x3C, 4, header);
  // The length is given because the signature holds two zero bytes, at which a plain literal would
  // end.
  module.replace(header, 4, std::string("PE\0\0", 4));
  const std::size_t optional = header + 24;
  // Both sizes include sixteen data directories of 8 bytes: 112 + 128 is 0xF0, and 96 + 128 is
  // 0xE0.
  const std::uint32_t optional_size = shape.wide ? 0xF0 : 0xE0;
  SetModuleField(module, header + 4, 2, shape.wide ? 0x8664 : 0x14C);
  SetModuleField(module, header + 6, 2, 1);
  SetModuleField(module, header + 20, 2, optional_size);
  // An executable image and a DLL (and large addresses, or a 32-bit machine).
  SetModuleField(module, header + 22, 2, shape.wide ? 0x2022 : 0x2102);
  SetModuleField(module, optional, 2, shape.wide ? 0x20B : 0x10B);
  SetModuleField(module, optional + 2, 1, 2);
  SetModuleField(module, optional + 8, 4, raw_size);
  SetModuleField(module, optional + 20, 4, 0x1000);
  // The 64-bit form has an 8-byte image base at 24, whose upper half stays 0; the 32-bit form has
  // 4 bytes at 28.
  SetModuleField(module, optional + (shape.wide ? 24 : 28), 4, 0x10000000);
  SetModuleField(module, optional + 32, 4, shape.section_alignment);
  SetModuleField(module, optional + 36, 4, kFileAlignment);
  SetModuleField(module, optional + 40, 2, 4);
  SetModuleField(module, optional + 48, 2, 5);
  SetModuleField(module, optional + 50, 2, 2);
  // The image ends at the section alignment after the resources: address 0x1000 with 0x80 bytes
  // gives 0x2000.
  SetModuleField(module, optional + 56, 4,
                 AlignUp(shape.resource_address + size, shape.section_alignment));
  SetModuleField(module, optional + 60, 4, shape.size_of_headers);
  SetModuleField(module, optional + 68, 2, 3);
  const std::size_t count_field = optional + (shape.wide ? 108 : 92);
  SetModuleField(module, count_field, 4, 16);
  // The directories follow their count, and the resource directory is the third, hence two entries
  // of 8 bytes are skipped.
  const std::size_t resource_entry = count_field + 4 + 2 * 8;
  SetModuleField(module, resource_entry, 4, shape.resource_address);
  SetModuleField(module, resource_entry + 4, 4, size);
  const std::size_t section = optional + optional_size;
  module.replace(section, 5, ".rsrc");
  SetModuleField(module, section + 8, 4, size);
  SetModuleField(module, section + 12, 4, shape.resource_address);
  SetModuleField(module, section + 16, 4, raw_size);
  SetModuleField(module, section + 20, 4, kRawStart);
  // Initialized data, readable and writable, as the linker marks a resource section.
  SetModuleField(module, section + 36, 4, 0xC0000040u);
  // The file was sized from the rounded-up tree, so this overwrites zeros and does not lengthen
  // it.
  module.replace(kRawStart, tree.size(), tree);
  if (layout != nullptr) {
    *layout = ModuleLayout{optional, section, kRawStart,
                           data_entries.empty() ? 0 : kRawStart + offsets[data_entries.front()]};
  }
  return module;
}

std::string ModuleWithSecondTypeSix(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                                    bool wide) {
  // The low 16 bits are 6 but the whole field is not, so a reader that compares all 32 bits tells
  // it from the real type.
  ResourceNode second = Directory(0x00010006);
  second.entries.reserve(3);
  for (std::uint32_t block = 4094; block <= 4096; ++block) {
    ResourceNode name = Directory(block);
    // The count promises 0xFFFF characters and none follow. The blocks 4094 to 4096 cover the
    // numbers 65488 to 65535.
    name.entries.push_back(DataEntry(0x409, std::string("\xFF\xFF", 2)));
    second.entries.push_back(std::move(name));
  }
  // The second tree comes first, the string table's type after it.
  ResourceNode root;
  root.entries.reserve(2);
  root.entries.push_back(std::move(second));
  root.entries.push_back(std::move(StringTableTree(texts).entries.front()));
  return BuildModule(root, ModuleShape{.wide = wide});
}

std::string ModuleWithHeadersOverResources(
    const std::vector<std::pair<std::uint16_t, std::string>>& texts, bool wide,
    std::uint32_t size_of_headers) {
  // The section keeps its default address of 0x1000, so a size from there up makes the headers
  // reach over it.
  return BuildModule(StringTableTree(texts),
                     ModuleShape{.wide = wide, .size_of_headers = size_of_headers});
}

std::string ModuleWithResourcesMovedDown(
    const std::vector<std::pair<std::uint16_t, std::string>>& texts, bool wide,
    std::uint32_t address) {
  // The tree still lies at 0x400 in the file, and SizeOfHeaders stays 0x400, so an address below
  // that falls within the headers' range.
  return BuildModule(StringTableTree(texts),
                     ModuleShape{.wide = wide, .resource_address = address});
}

}  // namespace tenreals::testing
