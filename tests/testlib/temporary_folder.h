// A test fixture with a temporary folder of its own, made before each test and removed with all
// it holds after it: copies of programs and message files placed in it run as a user's would.
// For the process tests (it makes the folder with the host's mkdtemp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tenreals::testing {

class TemporaryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the program `source` into the folder under `name` (which may hold folders); a name
  // without "." gets the tested system's suffix for programs. Returns the copy's path.
  std::string PlaceProgram(const std::string& source, const std::string& name);
  // A message file in the folder, made from its text as the tested system takes it.
  void WriteFile(const std::string& name, const std::string& content);

  std::filesystem::path directory_;
};

}  // namespace tenreals::testing
