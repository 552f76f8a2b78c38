// What a program gets from whoever starts it, on every system and through every runner: its
// own name whatever arguments follow it, the user's locale variables whatever their values, a
// message file that is a link, and an end as its report says when many runs end at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/german_messages.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"
#include "tests/testlib/temporary_folder.h"
#include "tests/testlib/tested_system.h"

namespace tenreals::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPrompt = std::string(kPromptLine) + "\r\n";

std::string OwnReport(const std::string& module) {
  return FailureReport(module, {106, "EInOutError", "Invalid numeric input"});
}

// A temporary folder with a copy of kelvarn in it.
class StartProcessTest : public TemporaryFolderTest {
 protected:
  // Copies kelvarn to `folder` (inside the temporary folder) under its own name.
  std::string PlaceKelvarn(const std::string& folder = "") {
    return PlaceProgram(TENREALS_KELVARN, folder.empty() ? "kelvarn" : folder + "/kelvarn");
  }
};

// kelvarn on a malformed number, with exactly `environment` (given as on Linux) and `arguments`.
RunResult RunOnMalformedNumber(const std::string& program, std::vector<std::string> environment,
                               std::vector<std::string> arguments = {}) {
  RunOptions options;
  options.clear_environment = true;
  options.environment = MessageLocaleEnvironment(std::move(environment));
  options.arguments = std::move(arguments);
  options.script = WholeInput("abc\n");
  return RunProgram(program, options);
}

void ExpectReport(const RunResult& result, const std::string& report, const std::string& name) {
  ASSERT_TRUE(result.exited) << name << "\n" << result.Describe();
  EXPECT_EQ(result.exit_status, 1) << name << "\n" << result.Describe();
  EXPECT_EQ(result.output, kPrompt) << name << "\n" << result.Describe();
  EXPECT_TRUE(MatchesExpectedText(report, WithoutRunnerDiagnostics(result.error)))
      << name << "\n"
      << result.Describe();
}

// The programs take no arguments, but a list of any length may follow their name: the name, and
// with it the report's module and the message file beside the program, stays.
TEST_F(StartProcessTest, ALongArgumentListKeepsTheProgramsName) {
  std::vector<std::string> sixty_four;
  for (int i = 1; i <= 64; ++i) sixty_four.push_back(std::to_string(i));
  std::vector<std::string> two_hundred;
  for (int i = 1; i <= 200; ++i) two_hundred.push_back("argument-" + std::to_string(i));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no arguments", {}},           {"64 arguments after the name", sixty_four},
      {"200 arguments", two_hundred}, {"one argument of 5000 bytes", {std::string(5000, 'a')}},
      {"an empty argument", {""}},
  };
  const std::string program = PlaceKelvarn();
  WriteFile("kelvarn.DE", kGermanMessageFile);
  for (const auto& c : cases) {
    ExpectReport(RunOnMalformedNumber(program, {"LANG=de_DE.UTF-8"}, c.arguments),
                 GermanReport(ProgramFile("kelvarn")), c.name);
  }
}

// Every value of the locale variables reaches the program as the user set it, also one that the
// runner itself could not take as its own locale (node ends with a crash on a language of twelve
// letters or more, before any script runs). The cases marked `own_reading` follow the programs'
// own reading of the environment; a Windows program gets its thread's language from the system
// instead (under wine from LC_ALL alone, as MessageLocaleEnvironment gives it), which takes a
// value it cannot use as no language at all.
TEST_F(StartProcessTest, TheLocaleVariablesReachTheProgramWhateverTheirValues) {
  const std::string long_word(20, 'x');
  const struct {
    const char* name;
    std::vector<std::string> environment;
    bool german;
    bool own_reading;
  } cases[] = {
      {"a language of 20 letters in LANG", {"LANG=" + long_word}, false, false},
      {"a language of 20 letters in LC_ALL",
       {"LC_ALL=" + long_word, "LANG=de_DE.UTF-8"},
       false,
       false},
      {"a language of 20 letters in LC_MESSAGES",
       {"LC_MESSAGES=" + long_word, "LANG=de_DE"},
       false,
       false},
      {"a language of 12 letters", {"LANG=" + std::string(12, 'q') + ".UTF-8"}, false, false},
      {"German with a territory of 20 letters", {"LANG=de_" + long_word + ".UTF-8"}, true, true},
      {"an empty LC_ALL before LANG", {"LC_ALL=", "LANG=de_DE.UTF-8"}, true, true},
      {"German in LC_MESSAGES alone", {"LC_MESSAGES=de_DE.UTF-8"}, true, false},
  };
  const std::string program = PlaceKelvarn();
  WriteFile("kelvarn.DE", kGermanMessageFile);
  for (const auto& c : cases) {
    if (c.own_reading && Tested().windows) continue;
    const std::string module = ProgramFile("kelvarn");
    ExpectReport(RunOnMalformedNumber(program, c.environment),
                 c.german ? GermanReport(module) : OwnReport(module), c.name);
  }
}

// A message file beside the program may be a symbolic link. One to a file in the same folder is
// read everywhere; one to a file outside the program's folder is read where the program may reach
// the whole file system, and passed over under node, where it reaches its own folder only.
TEST_F(StartProcessTest, AMessageFileThatIsALinkIsReadWhereTheProgramMayReachItsTarget) {
  const std::string program = PlaceKelvarn("bin");
  WriteFile("bin/german.txt", kGermanMessageFile);
  WriteFile("elsewhere/german.txt", kGermanMessageFile);
  const std::string module = ProgramFile("kelvarn");
  const std::string outside =
      Tested().message_links_leave_the_folder ? GermanReport(module) : OwnReport(module);
  const struct {
    const char* name;
    fs::path target;
    std::string report;
  } cases[] = {
      {"a link to a file beside it", "german.txt", GermanReport(module)},
      {"an absolute link to a file beside it", directory_ / "bin/german.txt", GermanReport(module)},
      {"a link to a file in another folder", "../elsewhere/german.txt", outside},
      {"an absolute link to a file in another folder", directory_ / "elsewhere/german.txt",
       outside},
  };
  for (const auto& c : cases) {
    const fs::path link = directory_ / "bin/kelvarn.DE";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    ExpectReport(RunOnMalformedNumber(program, {"LANG=de_DE.UTF-8"}), c.report, c.name);
  }
}

// Runs that end at the same time on a busy machine each end with their whole report and their
// status, with the shipped German file read at start-up and without. (The node runner once ended
// such runs with a crash of node itself, status 139, after the program's complete output: node's
// exit ran while its compiler threads still worked on the functions that reading the whole file
// had made hot; a file of two entries was too little work to show it.)
TEST_F(StartProcessTest, ManyRunsEndingAtOnceEndAsTheirReportsSay) {
  if (Tested().under_wine) {
    GTEST_SKIP() << "wine now and then fails to start one of many programs started at once "
                    "(\"ShellExecuteEx failed\"), which would be all this test could see";
  }
  const std::string program = PlaceKelvarn();
  fs::copy_file(fs::path(TENREALS_KELVARN).parent_path() / "kelvarn.DEU",
                directory_ / "kelvarn.DEU");
  const std::string module = ProgramFile("kelvarn");
  const std::string german_report = "Ausnahme EInOutError in Modul " + module +
                                    " bei ########.\r\nUngueltige numerische Eingabe.\r\n\r\n";
  constexpr int kParallel = 8;
  constexpr int kRunsEach = 12;
  std::vector<std::vector<std::string>> failures(kParallel);
  std::vector<std::thread> threads;
  for (int t = 0; t < kParallel; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRunsEach; ++i) {
        // Every other run reads the message file.
        const bool german = (t + i) % 2 == 0;
        const RunResult result =
            RunOnMalformedNumber(program, {german ? "LANG=de_DE.UTF-8" : "LANG=C"});
        const std::string report = german ? german_report : OwnReport(module);
        if (!result.exited || result.exit_status != 1 || result.output != kPrompt ||
            !MatchesExpectedText(report, WithoutRunnerDiagnostics(result.error))) {
          failures[static_cast<std::size_t>(t)].push_back(result.Describe());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::size_t failed = 0;
  for (const auto& list : failures) {
    failed += list.size();
    for (const std::string& description : list) ADD_FAILURE() << description;
  }
  EXPECT_EQ(failed, 0u) << "of " << kParallel * kRunsEach << " runs";
}

}  // namespace
}  // namespace tenreals::testing
