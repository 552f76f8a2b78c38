/*
 * Gives each test a fresh directory under /tmp, whose path the helpers build their targets on.
 */
#include "tests/testlib/temporary_folder.h"

#include <stdlib.h>

#include <system_error>

#include "tests/testlib/tested_system.h"

namespace tenreals::testing {

namespace fs = std::filesystem;

void TemporaryFolderTest::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/tenreals-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  directory_ = pattern;
}

void TemporaryFolderTest::TearDown() {
  // Still empty if mkdtemp failed, as the assertion leaves SetUp before the assignment.
  if (directory_.empty()) return;
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::string TemporaryFolderTest::PlaceProgram(const std::string& source, const std::string& name) {
  const std::string file = fs::path(name).filename().string();
  // Only the last component is searched for a dot, so "a.b/kelvarn" still goes through
  // ProgramFile.
  const fs::path target =
      directory_ / (file.find('.') == std::string::npos ? ProgramFile(name) : name);
  fs::create_directories(target.parent_path());
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return target.string();
}

void TemporaryFolderTest::WriteFile(const std::string& name, const std::string& content) {
  const fs::path target = directory_ / name;
  fs::create_directories(target.parent_path());
  WriteMessageFile(target.string(), content);
}

}  // namespace tenreals::testing
