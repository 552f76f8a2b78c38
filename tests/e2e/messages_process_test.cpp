// Message files beside a real program: a copy of a built program in a temporary directory, with
// message files next to it and the message locale set in its environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/german_messages.h"
#include "tests/testlib/module_builder.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/temporary_folder.h"
#include "tests/testlib/tested_system.h"

namespace {

namespace fs = std::filesystem;

using tenreals::testing::GermanReport;
using tenreals::testing::kGermanMessageFile;
using tenreals::testing::RunResult;
using tenreals::testing::Step;

// Runs `program` with exactly the environment `environment`, standard error joined to standard
// output and the input following `script` (then ended).
RunResult RunWithEnvironment(const std::string& program, std::vector<std::string> arguments,
                             std::vector<std::string> environment, std::vector<Step> script = {}) {
  tenreals::testing::RunOptions options;
  options.arguments = std::move(arguments);
  options.clear_environment = true;
  options.environment = tenreals::testing::MessageLocaleEnvironment(std::move(environment));
  options.error = tenreals::testing::Channel::kJoinOutput;
  options.script = std::move(script);
  RunResult result = tenreals::testing::RunProgram(program, options);
  EXPECT_FALSE(result.timed_out) << program << " did not end in time\n" << result.Describe();
  EXPECT_TRUE(result.script_ok) << result.Describe();
  return result;
}

// What the probe writes for one fetch.
std::string Line(unsigned number, const std::string& text) {
  return std::to_string(number) + ":" + std::to_string(text.size()) + ":" + text + "\n";
}

const std::string kOwnFormat = "Exception %s in module %s at %p.\r\n%s%s\r\n";
const std::string kOwnInvalidInput = "Invalid numeric input";

// A temporary directory with copies of the probe or the programs and message files in it.
class MessageFilesProcessTest : public tenreals::testing::TemporaryFolderTest {};

const std::string kProbe =
    std::string(TENREALS_TEST_PROGRAM_DIR) + "/" + tenreals::testing::ProgramFile("message_probe");

const std::string kGermanFormat = "Ausnahme %s in Modul %s bei %p.\r\n%s%s\r\n";

TEST_F(MessageFilesProcessTest, ProbeChoosesTheFileBesideTheExecutable) {
  struct Case {
    const char* name;
    const char* program;  // where the copy of the probe lives, inside the temporary directory
    std::vector<std::string> environment;
    std::vector<std::pair<std::string, std::string>> files;  // names inside the directory
    std::string expected;                                    // for the fetches of 65511 and 65528
  };
  const Case cases[] = {
      {"two-letter file",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}},
       Line(65511, kGermanFormat) + Line(65528, "Ungueltige Eingabe (DE)")},
      {"three-letter file wins",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}, {"kelvarn.DEU", "65511=DEU %s\n65528=DEU\n"}},
       Line(65511, "DEU %s") + Line(65528, "DEU")},
      {"missing number gives the empty text",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", "65511=nur Format\r\n"}},
       Line(65511, "nur Format") + Line(65528, "")},
      {"malformed file passed over",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DEU", "65511=x\n65528=\\q\n"}, {"kelvarn.DE", kGermanMessageFile}},
       Line(65511, kGermanFormat) + Line(65528, "Ungueltige Eingabe (DE)")},
      {"LC_ALL=C uses the own table",
       "kelvarn",
       {"LC_ALL=C", "LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}, {"kelvarn.DEU", kGermanMessageFile}},
       Line(65511, kOwnFormat) + Line(65528, kOwnInvalidInput)},
      {"no locale uses the own table",
       "kelvarn",
       {},
       {{"kelvarn.DE", kGermanMessageFile}},
       Line(65511, kOwnFormat) + Line(65528, kOwnInvalidInput)},
      {"de_AT finds DE after DEA fails",
       "kelvarn",
       {"LC_MESSAGES=de_AT.UTF-8"},
       {{"kelvarn.DEA", "65528=a\n65528=b\n"}, {"kelvarn.DE", kGermanMessageFile}},
       Line(65511, kGermanFormat) + Line(65528, "Ungueltige Eingabe (DE)")},
      {"a program with an extension",
       "k.bin",
       {"LANG=de_DE"},
       {{"k.bin.DE", "65528=wrong\n"}, {"k.DE", kGermanMessageFile}},
       Line(65511, kGermanFormat) + Line(65528, "Ungueltige Eingabe (DE)")},
      {"a dot in the directory is not used",
       "v1.2/kelvarn",
       {"LANG=de_DE"},
       {{"v1.DE", "65528=wrong\n"}, {"v1.2/kelvarn.DE", kGermanMessageFile}},
       Line(65511, kGermanFormat) + Line(65528, "Ungueltige Eingabe (DE)")},
      {"no file beside the program",
       "kelvarn",
       {"LANG=fr_FR.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}},
       Line(65511, kOwnFormat) + Line(65528, kOwnInvalidInput)},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(kProbe, c.program);
    for (const auto& [name, content] : c.files) {
      WriteFile(name, content);
    }
    const RunResult result = RunWithEnvironment(program, {"65511", "65528"}, c.environment);
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(result.output, c.expected) << c.name;
  }
}

TEST_F(MessageFilesProcessTest, ProbeFindsTheFileBesideTheRealExecutableNotBesideALink) {
  if (!tenreals::testing::Tested().program_name_resolves_links) {
    GTEST_SKIP() << "a Windows program's file name is the name it was started by";
  }
  const std::string program = PlaceProgram(kProbe, "real/kelvarn");
  fs::create_directories(directory_ / "links");
  const fs::path link = directory_ / "links" / tenreals::testing::ProgramFile("kelvarn");
  fs::create_symlink(program, link);
  WriteFile("links/kelvarn.DE", "65528=beside the link\n");
  WriteFile("real/kelvarn.DE", "65528=beside the program\n");
  const RunResult result = RunWithEnvironment(link.string(), {"65528"}, {"LANG=de_DE"});
  EXPECT_EQ(result.output, Line(65528, "beside the program"));
}

TEST_F(MessageFilesProcessTest, ProbePassesOverAFifoOrDirectoryOfACandidateName) {
  const std::string program = PlaceProgram(kProbe, "kelvarn");
  ASSERT_EQ(mkfifo((directory_ / "kelvarn.DEU").c_str(), 0600), 0);
  fs::create_directories(directory_ / "kelvarn.DE");
  const RunResult own = RunWithEnvironment(program, {"65528"}, {"LANG=de_DE"});
  EXPECT_EQ(own.output, Line(65528, kOwnInvalidInput));
  // With a regular two-letter file beside the FIFO, that one is used.
  fs::remove(directory_ / "kelvarn.DE");
  WriteFile("kelvarn.DE", "65528=regular\n");
  const RunResult found = RunWithEnvironment(program, {"65528"}, {"LANG=de_DE"});
  EXPECT_EQ(found.output, Line(65528, "regular"));
}

TEST_F(MessageFilesProcessTest, ProbeKeepsItsChoiceWhenAFileAppearsLater) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> at_start;
    std::string first;
  };
  const Case cases[] = {
      {"own table kept", {}, kOwnInvalidInput},
      {"two-letter file kept", {{"kelvarn.DE", "65528=from DE\n"}}, "from DE"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(kProbe, "kelvarn");
    for (const auto& [name, content] : c.at_start) WriteFile(name, content);
    const RunResult result =
        RunWithEnvironment(program, {"65528", "wait", "65528"}, {"LANG=de_DE.UTF-8"},
                           {Step::WaitForBytes(1), Step::Call([&] {
                              WriteFile("kelvarn.DEU", "65528=too late\n");
                              WriteFile("kelvarn.DE", "65528=changed too late\n");
                            }),
                            Step::Write("\n")});
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(result.output, Line(65528, c.first) + Line(65528, c.first)) << c.name;
  }
}

// --- the failure report of a real program ---

const std::string kKelvarn = TENREALS_KELVARN;
// The module name a copy of kelvarn named "kelvarn" reports.
const std::string kKelvarnModule = tenreals::testing::ProgramFile("kelvarn");

// The report in the program's own texts, with any offset.
std::string OwnReport(const std::string& module) {
  return tenreals::testing::FailureReport(module, {106, "EInOutError", "Invalid numeric input"});
}
// The report in the German file's texts, with any offset.
TEST_F(MessageFilesProcessTest, MalformedNumberReportComesFromTheMessageFile) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> environment;
    std::vector<std::pair<std::string, std::string>> files;  // names inside the directory
    std::string report;
  };
  const Case cases[] = {
      {"two-letter file",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}},
       GermanReport(kKelvarnModule, "Ungueltige Eingabe (DE).")},
      {"three-letter file wins",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile},
        {"kelvarn.DEU", "65511=DEU %s %s %p.\\r\\n%s%s|\n65528=Falsche Zahl.\n"}},
       "DEU EInOutError " + kKelvarnModule + " ########.\r\nFalsche Zahl.|\r\n"},
      {"missing number leaves the second line empty",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", "65511=Ausnahme %s in Modul %s bei %p.\\r\\n%s%s\\r\\n\n"}},
       GermanReport(kKelvarnModule, "")},
      {"malformed file passed over",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DEU", "65511=x\n65511=y\n"}, {"kelvarn.DE", kGermanMessageFile}},
       GermanReport(kKelvarnModule, "Ungueltige Eingabe (DE).")},
      {"LC_ALL=C uses the own table",
       "kelvarn",
       {"LC_ALL=C", "LANG=de_DE.UTF-8"},
       {{"kelvarn.DE", kGermanMessageFile}, {"kelvarn.DEU", kGermanMessageFile}},
       OwnReport(kKelvarnModule)},
      {"de_AT finds DE after DEA fails",
       "kelvarn",
       {"LANG=de_AT.UTF-8"},
       {{"kelvarn.DEA", "65528=\\z\n"}, {"kelvarn.DE", kGermanMessageFile}},
       GermanReport(kKelvarnModule, "Ungueltige Eingabe (DE).")},
      {"a program named k.bin uses k.DE",
       "k.bin",
       {"LANG=de_DE.UTF-8"},
       {{"k.DE", kGermanMessageFile}, {"k.bin.DE", "65528=wrong\n"}},
       GermanReport("k.bin", "Ungueltige Eingabe (DE).")},
      {"no file", "kelvarn", {"LANG=de_DE.UTF-8"}, {}, OwnReport(kKelvarnModule)},
      {"an empty file is passed over",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DEU", ""}, {"kelvarn.DE", kGermanMessageFile}},
       GermanReport(kKelvarnModule, "Ungueltige Eingabe (DE).")},
      {"files of comments only are passed over",
       "kelvarn",
       {"LANG=de_DE.UTF-8"},
       {{"kelvarn.DEU", "# Deutsch\n"}, {"kelvarn.DE", "\r\n# leer\r\n"}},
       OwnReport(kKelvarnModule)},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(kKelvarn, c.program);
    for (const auto& [name, content] : c.files) WriteFile(name, content);
    // Copied in whole, not assigned member by member: GCC 12 for aarch64 sees a null pointer
    // that cannot be one inside the copy assignment of the vector of strings. The arguments are
    // named too: -Wmissing-field-initializers asks for every member without an initializer.
    const tenreals::testing::RunOptions options{
        .script = tenreals::testing::WholeInput("abc\n"),
        .clear_environment = true,
        .environment = tenreals::testing::MessageLocaleEnvironment(c.environment),
        .arguments = {}};
    const tenreals::testing::RunResult result = tenreals::testing::RunProgram(program, options);
    EXPECT_TRUE(result.exited) << c.name << "\n" << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.name;
    EXPECT_TRUE(tenreals::testing::MatchesExpectedText(c.report, result.error))
        << c.name << "\n"
        << result.Describe();
  }
}

// --- satellite files that begin like a module but are none, or not whole ---

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(fs::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::uint32_t Field(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}
void SetField32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

// Where the first string block's data entry of a module lies in its file: a walk of its headers
// and resource tree (type 6, first name, first language).
std::size_t StringBlockEntry(const std::string& module) {
  const std::size_t header = Field(module, 0x3C, 4);
  const std::size_t sections = Field(module, header + 6, 2);
  const std::size_t optional = header + 24;
  const std::size_t optional_size = Field(module, header + 20, 2);
  const bool wide = Field(module, optional, 2) == 0x20B;
  const std::uint32_t resources = Field(module, optional + (wide ? 112 : 96) + 16, 4);
  // The section holding the resources: its raw data's file offset for the tree's start.
  std::size_t tree = 0;
  for (std::size_t i = 0; i < sections; ++i) {
    const std::size_t section = optional + optional_size + 40 * i;
    const std::uint32_t start = Field(module, section + 12, 4);
    if (resources >= start && resources < start + Field(module, section + 16, 4)) {
      tree = Field(module, section + 20, 4) + (resources - start);
    }
  }
  EXPECT_NE(tree, 0u) << "no section holds the resources";
  // The first entry of a directory whose entry with id `id` (or the first, for 0) is followed.
  const auto follow = [&](std::size_t directory, std::uint32_t id) -> std::uint32_t {
    const std::size_t entries = Field(module, directory + 12, 2) + Field(module, directory + 14, 2);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t entry = directory + 16 + 8 * i;
      if (id == 0 || Field(module, entry, 4) == id) return Field(module, entry + 4, 4) & 0x7FFFFFFF;
    }
    ADD_FAILURE() << "no resource entry " << id;
    return 0;
  };
  const std::uint32_t names = follow(tree, 6);
  const std::uint32_t languages = follow(tree + names, 0);
  return tree + follow(tree + languages, 0);
}

TEST_F(MessageFilesProcessTest, AFileThatIsNoWholeModuleIsPassedOver) {
  std::mt19937 random(21);
  std::string random_bytes = "MZ";
  for (int i = 0; i < 3000; ++i) random_bytes += static_cast<char>(random() & 0xFF);
  // A module's header at a place a quarter of the address space in, far beyond the file.
  std::string far_header = std::string("MZ") + std::string(58, '\0');
  far_header += std::string("\0\0\0\x40", 4) + std::string(64, '\0');

  struct Case {
    std::string name;
    std::string three_letter;  // kelvarn.DEU's bytes
    bool two_letter;           // a good kelvarn.DE beside it
    bool loads = false;        // kelvarn.DEU itself is a good module
  };
  std::vector<Case> cases = {
      {"a module header beyond the file", far_header, false},
      {"MZ and random bytes", random_bytes, false},
      {"MZ and random bytes, the next candidate good", random_bytes, true},
  };
  if (tenreals::testing::Tested().windows) {
    // A real module, cut, and with its first string block pointing past the file's end.
    WriteFile("whole.DEU", kGermanMessageFile);
    const std::string whole = ReadBytes(directory_ / "whole.DEU");
    const std::size_t entry = StringBlockEntry(whole);
    // Inside the headers, inside the sections and in the middle of the string block's entry.
    for (const std::size_t length :
         {std::size_t{64}, std::size_t{512}, std::size_t{1024}, whole.size() / 2, entry + 8}) {
      cases.push_back(
          {"a module cut to " + std::to_string(length) + " bytes", whole.substr(0, length), false});
    }
    // The German module the build makes, whose texts run past its first page, cut there.
    const std::string shipped = ReadBytes(fs::path(kKelvarn).parent_path() / "kelvarn.DEU");
    ASSERT_GT(shipped.size(), 4096u);
    cases.push_back({"the German module cut to 4096 bytes", shipped.substr(0, 4096), false});
    std::string long_block = whole;
    SetField32(long_block, entry + 4, 0x7FFFFFF0);
    cases.push_back({"a string block longer than the file", long_block, false});
    std::string far_block = whole;
    SetField32(far_block, entry, 0x40000000);
    cases.push_back({"a string block beyond the file", far_block, false});
    cases.push_back({"a string block beyond the file, the next candidate good", far_block, true});

    // Modules that the system's loader reads otherwise than their headers and tree say, made
    // here with the German file's texts, of the shipped modules' width.
    const std::size_t shipped_optional = Field(shipped, 0x3C, 4) + 24;
    const bool wide = Field(shipped, shipped_optional, 2) == 0x20B;
    const std::vector<std::pair<std::uint16_t, std::string>> texts = {
        {65511, kGermanFormat}, {65528, "Ungueltige Eingabe (DE)"}};
    cases.push_back(
        {"a module made here, whole",
         tenreals::testing::BuildModule(tenreals::testing::StringTableTree(texts), {.wide = wide}),
         false, true});
    const std::string second_type = tenreals::testing::ModuleWithSecondTypeSix(texts, wide);
    cases.push_back({"a type 0x00010006 before the type 6", second_type, false});
    cases.push_back(
        {"a type 0x00010006 before the type 6, the next candidate good", second_type, true});
    // The headers may end where the one section begins, not beyond.
    cases.push_back({"SizeOfHeaders 0x1000, where the resources begin",
                     tenreals::testing::ModuleWithHeadersOverResources(texts, wide, 0x1000), false,
                     true});
    for (const auto& [size, name] : {std::pair{0x1001u, "0x1001"}, std::pair{0x10000u, "0x10000"},
                                     std::pair{0xFFFFFFFFu, "0xFFFFFFFF"}}) {
      cases.push_back({std::string("SizeOfHeaders ") + name + " over the resources at 0x1000",
                       tenreals::testing::ModuleWithHeadersOverResources(texts, wide, size),
                       false});
    }
    // The linker's module: three sections before the resources, which the headers then cover.
    const std::size_t optional = Field(whole, 0x3C, 4) + 24;
    const std::uint32_t resources = Field(whole, optional + (wide ? 112 : 96) + 16, 4);
    std::string headers_over = whole;
    SetField32(headers_over, optional + 60, resources);
    cases.push_back({"the linker's module, its headers up to its resources", headers_over, false});
    SetField32(headers_over, optional + 60, 0xFFFFFFFF);
    cases.push_back({"the linker's module, SizeOfHeaders 0xFFFFFFFF, the next candidate good",
                     headers_over, true});
    for (const std::uint32_t address : {0x100u, 0x200u}) {
      cases.push_back({std::string("the resource section moved down to ") +
                           (address == 0x100 ? "0x100" : "0x200, the next candidate good"),
                       tenreals::testing::ModuleWithResourcesMovedDown(texts, wide, address),
                       address == 0x200});
    }
  }
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::string program = PlaceProgram(kKelvarn, "kelvarn");
    WriteBytes(directory_ / "kelvarn.DEU", c.three_letter);
    if (c.two_letter) WriteFile("kelvarn.DE", kGermanMessageFile);
    const tenreals::testing::RunOptions options{
        .script = tenreals::testing::WholeInput("abc\n"),
        .clear_environment = true,
        .environment = tenreals::testing::MessageLocaleEnvironment({"LANG=de_DE.UTF-8"}),
        .arguments = {}};
    const RunResult result = tenreals::testing::RunProgram(program, options);
    ASSERT_TRUE(result.exited) << c.name << "\n" << result.Describe();
    EXPECT_EQ(result.exit_status, 1) << c.name << "\n" << result.Describe();
    EXPECT_EQ(result.output, std::string(tenreals::testing::kPromptLine) + "\r\n") << c.name;
    const std::string report = c.two_letter || c.loads
                                   ? GermanReport(kKelvarnModule, "Ungueltige Eingabe (DE).")
                                   : OwnReport(kKelvarnModule);
    EXPECT_TRUE(tenreals::testing::MatchesExpectedText(
        report, tenreals::testing::WithoutRunnerDiagnostics(result.error)))
        << c.name << "\n"
        << result.Describe();
  }
}

TEST_F(MessageFilesProcessTest, AProgramPathOfMoreThan260CharactersUsesTheOwnTexts) {
  if (!tenreals::testing::Tested().long_program_paths_start) {
    GTEST_SKIP() << "the tested system cannot start a program from a path of more than 260 "
                    "characters (the cut name is covered through the fake platform)";
  }
  // The program's full file name does not fit in 260 characters; its first 260 end inside the
  // long directory's name, and a file named after them lies in the parent directory.
  const std::string long_directory(240, 'D');
  const std::string program = PlaceProgram(kKelvarn, long_directory + "/kelvarn");
  const std::string system_name = tenreals::testing::SystemFileName(program);
  ASSERT_GT(system_name.size(), 260u);
  // The cut name, as a path of this machine.
  const std::string cut = tenreals::testing::HostFileName(system_name.substr(0, 260));
  ASSERT_EQ(cut.substr(0, directory_.string().size() + 1), directory_.string() + "/");
  WriteFile(cut.substr(directory_.string().size() + 1) + ".DEU", kGermanMessageFile);
  tenreals::testing::RunOptions options;
  options.clear_environment = true;
  options.environment = tenreals::testing::MessageLocaleEnvironment({"LANG=de_DE.UTF-8"});
  options.script = tenreals::testing::WholeInput("abc\n");
  const tenreals::testing::RunResult result = tenreals::testing::RunProgram(program, options);
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.exit_status, 1);
  // The report names the module by what follows the last "/" of the cut name.
  EXPECT_TRUE(tenreals::testing::MatchesExpectedText(OwnReport(tenreals::testing::ModuleName(cut)),
                                                     result.error))
      << tenreals::testing::Printable(result.error);
}

TEST_F(MessageFilesProcessTest, PindrelReadsTheFileNamedAfterItself) {
  const std::string program = PlaceProgram(TENREALS_PINDREL, "pindrel");
  WriteFile("pindrel.DE", kGermanMessageFile);
  WriteFile("kelvarn.DE", "65528=wrong\n");
  tenreals::testing::RunOptions options;
  options.clear_environment = true;
  options.environment = tenreals::testing::MessageLocaleEnvironment({"LC_MESSAGES=de_CH.UTF-8"});
  options.script = tenreals::testing::WholeInput("1e\n");
  const tenreals::testing::RunResult result = tenreals::testing::RunProgram(program, options);
  EXPECT_EQ(result.exit_status, 1) << result.Describe();
  EXPECT_TRUE(tenreals::testing::MatchesExpectedText(
      GermanReport(tenreals::testing::ProgramFile("pindrel"), "Ungueltige Eingabe (DE)."),
      result.error))
      << result.Describe();
}

TEST_F(MessageFilesProcessTest, MessageFileCreatedAfterStartUpChangesNothing) {
  // One pass of ten numbers writes more than a buffer's worth, so output arrives while the
  // program still runs; its source was chosen at start-up, before that.
  std::string pass;
  for (int i = 1; i <= 10; ++i) pass += std::to_string(i) + "\n";
  const std::string program = PlaceProgram(kKelvarn, "kelvarn");
  const RunResult result =
      RunWithEnvironment(program, {}, {"LANG=de_DE.UTF-8"},
                         {Step::Write(pass), Step::WaitForBytes(1), Step::Call([&] {
                            WriteFile("kelvarn.DEU", kGermanMessageFile);
                            WriteFile("kelvarn.DE", kGermanMessageFile);
                          }),
                          Step::Write("n\nabc\n")});
  EXPECT_EQ(result.exit_status, 1);
  const std::string report = OwnReport(kKelvarnModule);
  ASSERT_GE(result.output.size(), report.size()) << result.output;
  EXPECT_TRUE(tenreals::testing::MatchesExpectedText(
      report, std::string_view(result.output).substr(result.output.size() - report.size())))
      << result.output;
}

}  // namespace

namespace {

// Runs wine's reg in the tested programs' prefix, through the runner.
bool RunRegistryTool(std::vector<std::string> arguments) {
  // wine's own reg, which is no file of this machine: the runner is started with it as its
  // program.
  const std::vector<std::string>& runner = tenreals::testing::ProgramRunner();
  std::vector<std::string> words(runner.begin() + 1, runner.end());
  words.push_back("reg");
  for (std::string& argument : arguments) words.push_back(std::move(argument));
  // Made whole, as in the report test above: GCC 12 sees a null pointer in the member-wise
  // assignment of the vectors.
  const tenreals::testing::RunOptions options{.input = tenreals::testing::Channel::kDevNull,
                                              .script = {},
                                              .environment = {},
                                              .arguments = std::move(words),
                                              .use_runner = false};
  const tenreals::testing::RunResult result = tenreals::testing::RunProgram(runner[0], options);
  return result.exited && result.exit_status == 0;
}

// A locale override in the registry, for the program's long file name or as the key's default
// value, is tried before the thread's language. Windows only: elsewhere no machine setting gives
// an override (the fake platform covers the order of the keys and the value rules).
TEST_F(MessageFilesProcessTest, ARegistryLocaleOverrideComesBeforeTheThreadsLanguage) {
  if (!tenreals::testing::Tested().under_wine) {
    GTEST_SKIP() << "the locale override is a registry setting of Windows";
  }
  struct Case {
    const char* name;
    const char* key;
    bool named_after_program;  // else the key's default value
  };
  const Case cases[] = {
      {"maker key, value named after the program", "HKCU\\Software\\Tenreals\\Language Override",
       true},
      {"product key, default value", "HKCU\\Software\\Tenreals\\Console Support\\Language Override",
       false},
  };
  // The first key that opens is the one read, so each case starts with neither key there.
  const auto remove_keys = [&] {
    for (const auto& c : cases) RunRegistryTool({"delete", c.key, "/f"});
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    remove_keys();
    const std::string program = PlaceProgram(kProbe, "kelvarn");
    WriteFile("kelvarn.DEU", "65528=from the language\n");
    WriteFile("kelvarn.RUS", "65528=from the override\n");
    const std::string value_name = tenreals::testing::SystemFileName(program);
    std::vector<std::string> value = {c.key};
    if (c.named_after_program) {
      value.insert(value.end(), {"/v", value_name});
    } else {
      value.push_back("/ve");
    }
    std::vector<std::string> add = {"add"};
    add.insert(add.end(), value.begin(), value.end());
    add.insert(add.end(), {"/t", "REG_SZ", "/d", "RUS", "/f"});
    ASSERT_TRUE(RunRegistryTool(add)) << c.name;
    const RunResult result = RunWithEnvironment(program, {"65528"}, {"LANG=de_DE.UTF-8"});
    remove_keys();
    EXPECT_EQ(result.output, Line(65528, "from the override")) << c.name;
    // Without the override, the thread's language chooses.
    const RunResult without = RunWithEnvironment(program, {"65528"}, {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(without.output, Line(65528, "from the language")) << c.name;
  }
}

}  // namespace
