// The platform interface: what a system that writes only the system calls gets for the host
// conventions, and the system's own whole-file reads and environment, on every system.
#include "support/platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tenreals::platform {
namespace {

// A system that writes the system calls and nothing else, as a new port starts: that it can be
// made at all shows that nothing else is left to write.
class SystemCallsOnly final : public Platform {
 public:
  Handle GetStdHandle(std::int32_t) override { return kInvalidHandle; }
  std::uint32_t GetFileType(Handle) override { return kFileTypeUnknown; }
  std::uint32_t ReadFile(Handle, void*, std::uint32_t, std::uint32_t& read) override {
    read = 0;
    return 0;
  }
  std::uint32_t WriteFile(Handle, const void*, std::uint32_t size,
                          std::uint32_t& written) override {
    written = size;
    return 0;
  }
  void CloseHandle(Handle) override {}
  void SetFaultSink(FaultSink) override {}
  [[noreturn]] void ExitProcess(std::int32_t) override { std::abort(); }
  bool QueryModule(std::uintptr_t, ModuleInfo&) override { return false; }
  bool QueryOwnModule(ModuleInfo&) override { return false; }
  const char* GetEnvironment(const char*) override { return nullptr; }
  std::uint32_t GetFileSize(const char*, std::size_t&) override { return kErrorFileNotFound; }
  std::uint32_t ReadWholeFile(const char*, char*, std::size_t, std::size_t& size) override {
    size = 0;
    return kErrorFileNotFound;
  }
};

TEST(PlatformDefaultsTest, ASystemThatWritesOnlyTheSystemCallsBehavesAsOneWithoutTheConventions) {
  SystemCallsOnly system;

  // No keyboard test passes, so the mask override is never read; nor is there a key to read.
  EXPECT_EQ(system.GetKeyboardType(0), 0);
  EXPECT_EQ(system.GetKeyboardType(1), 0);
  std::uint8_t mask[4] = {1, 2, 3, 4};
  EXPECT_FALSE(system.ReadMaskOverride(mask));
  EXPECT_EQ(std::vector<std::uint8_t>(mask, mask + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));

  // The trap never declines; a message box shows nothing and changes nothing.
  EXPECT_FALSE(system.LastChanceFilterDeclines(FaultRecord{kStatusAccessViolation, 0, 0, {}}));
  system.ShowMessageBox("text", "title", kMessageBoxOk);

  // A file name is its own long form, cut to 260 characters.
  char long_name[261];
  std::memset(long_name, 'x', sizeof long_name);
  system.GetLongFileName("/opt/tenreals/kelvarn", long_name);
  EXPECT_STREQ(long_name, "/opt/tenreals/kelvarn");
  const std::string very_long(300, 'a');
  system.GetLongFileName(very_long.c_str(), long_name);
  EXPECT_EQ(std::string(long_name), very_long.substr(0, 260));

  // No locale override and no locale of the system's own: the environment decides the language.
  LocaleCode code = {'X', 'X', 'X', 'X', '\0'};
  EXPECT_FALSE(system.ReadLocaleOverride("/opt/tenreals/kelvarn", code));
  EXPECT_STREQ(code, "");
  std::strcpy(code, "XXX");
  EXPECT_FALSE(system.GetLanguageAbbreviation(code));
  EXPECT_STREQ(code, "");

  // Message texts in text files named by appending the code; the resource calls give nothing.
  EXPECT_EQ(system.SatelliteNaming(), CandidateNaming::kAppendWithoutDot);
  EXPECT_EQ(system.MessageTexts(), MessageStore::kTextFiles);
  EXPECT_EQ(system.LoadMessageModule("/opt/tenreals/kelvarn.DEU"), kNoMessageModule);
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(system.LoadModuleString(1, 65528, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(system.LoadOwnString(65528, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  system.FreeMessageModule(kNoMessageModule);

  // One code page, no double-byte character set.
  char report[] = "Ausnahme \xc4 in kelvarn";
  system.ConvertToOem(report);
  EXPECT_STREQ(report, "Ausnahme \xc4 in kelvarn");
  LocaleFacts facts;
  facts.double_byte = true;
  facts.range_count = 1;
  facts.lead_byte_ranges[0] = 0x81;
  facts.lead_byte_ranges[1] = 0xFE;
  system.GetLocaleFacts(facts);
  EXPECT_FALSE(facts.double_byte);
  EXPECT_EQ(facts.range_count, 0);
  EXPECT_FALSE(facts.IsLeadByte(0x81));
}

// The system's own file calls, on a shipped file of the source tree (readable on every system the
// tests run on: under wine through its drive of the root, under node through the preopened tree).
class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream file(path_, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << path_;
    std::ostringstream content;
    content << file.rdbuf();
    content_ = content.str();
    ASSERT_GT(content_.size(), 1u);
  }

  const std::string path_ = std::string(TENREALS_TRANSLATION_DIR) + "/DEU.txt";
  std::string content_;
};

TEST_F(SystemFilesTest, AWholeFileIsReadWithinItsCapacityAndNoFurther) {
  Platform& system = SystemPlatform();
  std::size_t size = 0;
  ASSERT_EQ(system.GetFileSize(path_.c_str(), size), 0u);
  EXPECT_EQ(size, content_.size());

  struct Case {
    std::size_t capacity;
    std::uint32_t code;
  };
  const Case cases[] = {
      {content_.size(), 0},                       // exactly the file
      {content_.size() + 100, 0},                 // room to spare
      {content_.size() - 1, kErrorFileTooLarge},  // one byte short
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.capacity + 1, '\x7f');
    std::size_t read = 12345;
    EXPECT_EQ(system.ReadWholeFile(path_.c_str(), buffer.data(), c.capacity, read), c.code)
        << c.capacity;
    if (c.code == 0) {
      EXPECT_EQ(std::string(buffer.data(), read), content_) << c.capacity;
    }
    // Nothing is written past the capacity.
    EXPECT_EQ(buffer[c.capacity], '\x7f') << c.capacity;
  }
}

TEST_F(SystemFilesTest, WhatIsNoRegularFileIsNotRead) {
  Platform& system = SystemPlatform();
  const std::string missing = std::string(TENREALS_TRANSLATION_DIR) + "/no such file.txt";
  std::size_t size = 7;
  EXPECT_EQ(system.GetFileSize(missing.c_str(), size), kErrorFileNotFound);
  char buffer[16];
  std::size_t read = 7;
  EXPECT_EQ(system.ReadWholeFile(missing.c_str(), buffer, sizeof buffer, read), kErrorFileNotFound);
  EXPECT_EQ(read, 0u);
  // A folder of that name fails; nothing is read from it.
  read = 7;
  EXPECT_NE(system.ReadWholeFile(TENREALS_TRANSLATION_DIR, buffer, sizeof buffer, read), 0u);
  EXPECT_EQ(read, 0u);
}

TEST(SystemEnvironmentTest, AVariableReadsAsTheProgramSeesIt) {
  Platform& system = SystemPlatform();
  EXPECT_EQ(system.GetEnvironment("TENREALS_A_VARIABLE_NOBODY_SETS"), nullptr);
  const char* path = std::getenv("PATH");
  const char* seen = system.GetEnvironment("PATH");
  if (path == nullptr) {
    EXPECT_EQ(seen, nullptr);
  } else {
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, path);
  }
}

}  // namespace
}  // namespace tenreals::platform
