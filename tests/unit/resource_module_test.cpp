// The reader of Windows satellite message modules, over bytes: which modules are sound, and the
// texts read from them by the walk that checked them. Runs on every system.
#include "support/platform/resource_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/testlib/module_builder.h"

namespace tenreals {
namespace {

using platform::CheckMessageModule;
using platform::FindModuleText;
using platform::ModuleText;
using platform::ResourceModuleLayout;
using testing::BuildModule;
using testing::ModuleField;
using testing::ModuleShape;
using testing::ResourceNode;
using testing::SetModuleField;
using testing::StringTableTree;
using Texts = std::vector<std::pair<std::uint16_t, std::string>>;

// Sixteen consecutive numbers share a block, and block ids are number / 16 + 1: 65511 and 65512
// fall in block 4095, 65528 in block 4096 and 7 in block 1. Tests below rely on these three
// blocks, so a new text can change which numbers count as absent.
const Texts kTexts = {{65511, "Ausnahme %s in Modul %s bei %p."},
                      {65512, "Anwendungsfehler"},
                      {65528, "Ungueltige Eingabe"},
                      {7, "sieben"}};

// The pointer is a view into the string, so the string has to outlive it and stay unmodified.
const unsigned char* Data(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// The layout is dropped here: this helper answers only whether the module passes, while Text keeps
// the layout for the lookup.
bool Sound(const std::string& module) {
  ResourceModuleLayout layout;
  return CheckMessageModule(Data(module), module.size(), layout);
}

// The text of `number` (its units below 256 as bytes), or "<none>" when the module has none.
std::string Text(const std::string& module, std::uint16_t number) {
  ResourceModuleLayout layout;
  // The check comes first because it fills the layout that the lookup takes. It is an EXPECT and
  // not an ASSERT since a fatal assertion can't be used in a function that returns a value.
  EXPECT_TRUE(CheckMessageModule(Data(module), module.size(), layout));
  ModuleText text;
  if (!FindModuleText(Data(module), module.size(), layout, number, text)) return "<none>";
  // The text found is a view into the module's own bytes, so both its ends have to lie inside the
  // module. A unit takes two bytes, hence twice the count.
  EXPECT_GE(text.units, Data(module));
  EXPECT_LE(text.units + 2 * std::size_t{text.count}, Data(module) + module.size());
  std::string bytes;
  for (std::uint32_t i = 0; i < text.count; ++i) {
    // Units are little-endian, so the byte at 2 * i + 1 is the high one. It must be zero for the
    // low byte alone to stand for the unit.
    EXPECT_EQ(text.units[2 * i + 1], 0);
    bytes += static_cast<char>(text.units[2 * i]);
  }
  return bytes;
}

// Both widths are read because the optional header differs between 32-bit and 64-bit modules,
// which moves the data directories. Numbers 65513, 65535 and 8 lie in the blocks 4095, 4096 and 1
// that the texts create; 16 belongs to block 2 and 65487 to block 4093, which don't exist.
TEST(ResourceModuleTest, ReadsTheTextsOfASoundModuleOfEitherWidth) {
  for (const bool wide : {true, false}) {
    const std::string module = BuildModule(StringTableTree(kTexts), ModuleShape{.wide = wide});
    ASSERT_TRUE(Sound(module)) << wide;
    for (const auto& [number, text] : kTexts) EXPECT_EQ(Text(module, number), text) << number;
    // A number of a block the module holds is the empty text; one of another block none.
    EXPECT_EQ(Text(module, 65513), "");
    EXPECT_EQ(Text(module, 65535), "");
    EXPECT_EQ(Text(module, 8), "");
    EXPECT_EQ(Text(module, 16), "<none>");
    EXPECT_EQ(Text(module, 65487), "<none>");
  }
}

TEST(ResourceModuleTest, ABlockInTwoLanguagesGivesTheFirst) {
  ResourceNode root = StringTableTree({{65528, "zuerst"}});
  ResourceNode& block = root.entries[0].entries[0];
  ResourceNode second = block.entries[0];
  // Languages are ids in ascending order too, so the second one is appended with a higher id to
  // keep the module sound.
  second.name = 0x419;
  second.data = testing::StringBlock({{65528, "danach"}}, 4096);
  block.entries.push_back(second);
  EXPECT_EQ(Text(BuildModule(root), 65528), "zuerst");
}

// A sound module changed one way each: whether it stays sound.
TEST(ResourceModuleTest, ModulesThatCanBeReadInMoreThanOneWayAreNotSound) {
  // Each module is built by a function, so it is made only when its case runs.
  struct Case {
    const char* name;
    std::function<std::string()> make;
    bool sound;
  };
  const auto tree = [] { return StringTableTree(kTexts); };
  // Changes the tree before it is laid out, so the builder writes consistent offsets and sizes
  // around the change. The inner lambda captures by copy because `change` refers to a temporary
  // that is gone by the time the case runs.
  const auto with_tree = [&](const std::function<void(ResourceNode&)>& change) {
    return [=] {
      ResourceNode root = tree();
      change(root);
      return BuildModule(root);
    };
  };
  // Changes the finished bytes instead, for fields that the builder would otherwise fill in
  // consistently. The layout it returns gives the file offsets at which to patch.
  const auto with_bytes =
      [&](const std::function<void(std::string&, const testing::ModuleLayout&)>& change) {
        return [=] {
          testing::ModuleLayout layout;
          std::string module = BuildModule(tree(), {}, &layout);
          change(module, layout);
          return module;
        };
      };
  const Case cases[] = {
      // The three a check before the system's loader let through.
      {"a type 0x00010006 before the type 6",
       [] { return testing::ModuleWithSecondTypeSix(kTexts, true); }, false},
      {"a type 0x00010006 before the type 6, 32-bit",
       [] { return testing::ModuleWithSecondTypeSix(kTexts, false); }, false},
      {"SizeOfHeaders where the resources begin",
       [] { return testing::ModuleWithHeadersOverResources(kTexts, true, 0x1000); }, true},
      {"SizeOfHeaders one beyond",
       [] { return testing::ModuleWithHeadersOverResources(kTexts, true, 0x1001); }, false},
      {"SizeOfHeaders 0x10000",
       [] { return testing::ModuleWithHeadersOverResources(kTexts, false, 0x10000); }, false},
      {"SizeOfHeaders 0xFFFFFFFF",
       [] { return testing::ModuleWithHeadersOverResources(kTexts, true, 0xFFFFFFFF); }, false},
      {"the resources moved down to 0x100",
       [] { return testing::ModuleWithResourcesMovedDown(kTexts, true, 0x100); }, false},
      {"the resources moved down to 0x200",
       [] { return testing::ModuleWithResourcesMovedDown(kTexts, false, 0x200); }, false},
      {"the resources at 0x2000, aligned",
       [] { return testing::ModuleWithResourcesMovedDown(kTexts, true, 0x2000); }, true},
      {"the resources at 0x1200, not a multiple of SectionAlignment",
       [] { return testing::ModuleWithResourcesMovedDown(kTexts, true, 0x1200); }, false},
      {"SectionAlignment 0x200, the resources at 0x400",
       [] {
         // 0x400 is a multiple of 0x200, so an address below 0x1000 is accepted when the alignment
         // allows it.
         return BuildModule(StringTableTree(kTexts),
                            ModuleShape{.section_alignment = 0x200, .resource_address = 0x400});
       },
       true},
      {"SectionAlignment 0x300, no power of two",
       [] {
         // 0x1800 is 8 * 0x300, so the address is aligned and only the alignment value itself can
         // be refused.
         return BuildModule(StringTableTree(kTexts),
                            ModuleShape{.section_alignment = 0x300, .resource_address = 0x1800});
       },
       false},
      // Entries out of the order the format gives them.
      {"two blocks in descending order", with_tree([](ResourceNode& root) {
         std::swap(root.entries[0].entries[0], root.entries[0].entries[1]);
       }),
       false},
      {"a block twice", with_tree([](ResourceNode& root) {
         // Equal ids are refused as well as descending ones: the order has to be strictly
         // ascending, or a lookup could settle on either block.
         root.entries[0].entries[1].name = root.entries[0].entries[0].name;
       }),
       false},
      {"a block id of 32 bits",
       with_tree([](ResourceNode& root) { root.entries[0].entries.back().name += 0x10000; }),
       false},
      {"another type, named, before the type 6", with_tree([](ResourceNode& root) {
         ResourceNode named = root.entries[0];
         // The high bit marks an entry as named, the other bits being the offset of its name.
         // Named entries precede the ids and are counted separately, so the count is raised along
         // with the insertion.
         named.name = 0x80000000u;
         root.entries.insert(root.entries.begin(), named);
         root.named_count = 1;
       }),
       true},
      {"a named entry counted as an id", with_tree([](ResourceNode& root) {
         // The same tree as in the case before, but with the named count left as it was, so the
         // entry's high bit contradicts the directory's header.
         ResourceNode named = root.entries[0];
         named.name = 0x80000000u;
         root.entries.insert(root.entries.begin(), named);
       }),
       false},
      {"an id entry counted as named", with_tree([](ResourceNode& root) { root.named_count = 1; }),
       false},
      {"a named language", with_tree([](ResourceNode& root) {
         root.entries[0].entries[0].entries[0].name = 0x80000000u;
         root.entries[0].entries[0].named_count = 1;
       }),
       false},
      {"no type 6", with_tree([](ResourceNode& root) { root.entries[0].name = 5; }), false},
      {"a type 6 that is a data entry", with_tree([](ResourceNode& root) {
         // A leaf takes the place of the type's directory, so there are no blocks beneath it to
         // walk.
         ResourceNode data = root.entries[0].entries[0].entries[0];
         data.name = 6;
         root.entries[0] = data;
       }),
       false},
      {"a block whose language is a directory", with_tree([](ResourceNode& root) {
         // This adds a fourth level, where the tree should end in data after type, block and
         // language.
         const ResourceNode other = root.entries[0].entries[1].entries[0];
         ResourceNode& language = root.entries[0].entries[0].entries[0];
         language.directory = true;
         language.entries = {other};
       }),
       false},
      {"a string block one byte short",
       with_tree([](ResourceNode& root) { root.entries[0].entries[0].entries[0].data.pop_back(); }),
       false},
      {"a string block with a byte to spare",
       with_tree([](ResourceNode& root) { root.entries[0].entries[0].entries[0].data += '\0'; }),
       true},
      // Headers and sections.
      {"no section", with_bytes([](std::string& m, const testing::ModuleLayout&) {
         // The section count is two bytes, 6 bytes past the offset stored at 0x3C: after the
         // 4-byte signature and the 2-byte machine field.
         SetModuleField(m, ModuleField(m, 0x3C, 4) + 6, 2, 0);
       }),
       false},
      {"the section's raw data past the file's end",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // Offset 16 in a section header is the size of its raw data; one more byte already
         // reaches beyond the file.
         SetModuleField(m, l.section + 16, 4, ModuleField(m, l.section + 16, 4) + 1);
       }),
       false},
      {"the resource directory past the section's raw data",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // In the 64-bit optional header the data directories start at 112, 8 bytes each, so 16
         // further on is the third, the resources. Its second half is the size, set here to one
         // byte more than the section holds.
         const std::size_t entry = l.optional_header + 112 + 16;
         SetModuleField(m, entry + 4, 4, ModuleField(m, l.section + 16, 4) + 1);
       }),
       false},
      {"a string block's address in no section",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // A data entry starts with the address of its data, and 0x800 lies below the section,
         // which begins at 0x1000.
         SetModuleField(m, l.data_entries, 4, 0x800);
       }),
       false},
      {"a string block's address past its section's raw data",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // The block would start 8 bytes before the end of the raw data, but its sixteen length
         // words alone need 32.
         SetModuleField(m, l.data_entries, 4, 0x1000 + ModuleField(m, l.section + 16, 4) - 8);
       }),
       false},
      {"two sections over the same addresses",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // Section headers are 40 bytes each. The second is a copy of the first, so an address
         // would belong to both.
         SetModuleField(m, ModuleField(m, 0x3C, 4) + 6, 2, 2);
         m.replace(l.section + 40, 40, m.substr(l.section, 40));
       }),
       false},
      {"the section table past the file's end",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // 0xFFFF headers of 40 bytes need 2,621,400 bytes.
         SetModuleField(m, ModuleField(m, 0x3C, 4) + 6, 2, 0xFFFF);
         SetModuleField(m, l.optional_header + 60, 4, 0xFFFFFFFF);
       }),
       false},
      {"the section table past SizeOfHeaders",
       with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // One header needs 40 bytes, so headers that end at 39 cut off its last byte.
         SetModuleField(m, l.optional_header + 60, 4, static_cast<std::uint32_t>(l.section + 39));
       }),
       false},
      {"neither magic", with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         SetModuleField(m, l.optional_header, 2, 0x107);
       }),
       false},
      {"e_lfanew past the file", with_bytes([](std::string& m, const testing::ModuleLayout&) {
         // The offset itself is still inside the file, but only 4 bytes follow it, enough for the
         // signature and nothing after.
         SetModuleField(m, 0x3C, 4, static_cast<std::uint32_t>(m.size() - 4));
       }),
       false},
      {"two data directories only", with_bytes([](std::string& m, const testing::ModuleLayout& l) {
         // The resources are the third directory, so a count of two leaves them out although their
         // entry's bytes are still there.
         SetModuleField(m, l.optional_header + 108, 4, 2);
       }),
       false},
  };
  for (const Case& c : cases) {
    const std::string module = c.make();
    EXPECT_EQ(Sound(module), c.sound) << c.name;
    // Passing the check isn't enough: a sound module must also still give the right text, for
    // example with a named type placed before type 6.
    if (c.sound) {
      EXPECT_EQ(Text(module, 65528), "Ungueltige Eingabe") << c.name;
    }
  }
}

TEST(ResourceModuleTest, EveryPrefixOfASoundModuleIsNotSound) {
  for (const bool wide : {true, false}) {
    const std::string module = BuildModule(StringTableTree(kTexts), ModuleShape{.wide = wide});
    ASSERT_TRUE(Sound(module));
    // Starts at the empty module and stops one byte short of the whole, which was just asserted to
    // be sound.
    for (std::size_t length = 0; length < module.size(); ++length) {
      // A copy of its own size, so that a read past its end is one past an allocation.
      const std::string prefix = module.substr(0, length);
      EXPECT_FALSE(Sound(prefix)) << length;
    }
  }
}

// Directories shared by many entries would make a walk of every block long: the walk stops once
// it has met more entries than the tree has room for.
TEST(ResourceModuleTest, ATreeWhoseDirectoriesAreSharedIsNotSound) {
  ResourceNode root = StringTableTree({{0, "x"}});
  ResourceNode& blocks = root.entries[0];
  const ResourceNode one_language = blocks.entries[0];
  // Block 1 in 200 languages, blocks 2 to 64 in one each.
  for (std::uint32_t language = 2; language <= 200; ++language) {
    ResourceNode data = one_language.entries[0];
    data.name = 0x409 + language;
    blocks.entries[0].entries.push_back(data);
  }
  for (std::uint32_t id = 2; id <= 64; ++id) {
    ResourceNode block = one_language;
    block.name = id;
    blocks.entries.push_back(block);
  }
  // The module is asserted to be sound before any link is changed, so the later refusal comes from
  // the sharing alone.
  testing::ModuleLayout layout;
  std::string module = BuildModule(root, {}, &layout);
  ASSERT_TRUE(Sound(module));
  // Every block's link now leads to the first block's 200 languages: 12,800 entries to walk in
  // a tree of about 18 KiB, with room for fewer than 2,400.
  const std::size_t block_entries =
      layout.tree + (ModuleField(module, layout.tree + 20, 4) & 0x7FFFFFFFu) + 16;
  const std::uint32_t first = ModuleField(module, block_entries + 4, 4);
  // Only the links change, with their directory bit copied along; the block ids stay ascending, so
  // the order gives no reason for a refusal.
  for (std::size_t i = 1; i < 64; ++i) SetModuleField(module, block_entries + 8 * i + 4, 4, first);
  // A directory entry takes 8 bytes, so the section's size divided by 8 bounds the entries it can
  // hold. This confirms that the walk would exceed that bound.
  EXPECT_LT(ModuleField(module, layout.section + 8, 4) / 8, 64u * 200);
  EXPECT_FALSE(Sound(module));
}

}  // namespace
}  // namespace tenreals
