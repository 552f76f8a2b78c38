// Fuzzes the reader of Linux message files (the seeds: the German and Russian translations).
// Whatever the bytes, the check ends; the load through a reader of the file gives what the
// check says; and from a good file every fetch ends its text with a NUL byte inside the buffer,
// a fetch into a shorter buffer giving the start of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "support/messages/message_file.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "message_file_fuzz: %s\n", what);
    std::abort();
  }
}

void CheckFetches(const char* data, std::size_t size, platform::MessageModule loaded,
                  std::uint16_t number) {
  static char full[1024];
  static char loaded_text[1024];
  static char shorter[1024];
  const std::size_t length = CopyFileMessage(data, size, number, full, sizeof full);
  Check(length < sizeof full && full[length] == '\0', "a text without its NUL byte");
  const std::size_t loaded_length =
      LoadedFileMessage(loaded, number, loaded_text, sizeof loaded_text);
  Check(loaded_length == length && std::memcmp(full, loaded_text, length) == 0,
        "the loaded file gives another text");
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{256}}) {
    const std::size_t cut = CopyFileMessage(data, size, number, shorter, capacity);
    Check(cut < capacity && shorter[cut] == '\0', "a cut text without its NUL byte");
    Check(cut == (length < capacity - 1 ? length : capacity - 1) &&
              std::memcmp(shorter, full, cut) == 0,
          "a cut text is not the start of the whole one");
  }
}

}  // namespace
}  // namespace tenreals

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tenreals;
  const char* data = reinterpret_cast<const char*>(bytes);
  const bool good = CheckMessageFile(data, size);
  // The fuzzer's bytes as the one file there is.
  testing::FakePlatform system;
  system.files["fuzz"] = std::string(data, size);
  const platform::MessageModule loaded = LoadMessageFile("fuzz", system);
  Check((loaded != platform::kNoMessageModule) == good, "the load and the check disagree");
  if (!good) return 0;
  for (std::uint32_t number = 65488; number <= 65535; ++number) {
    CheckFetches(data, size, loaded, static_cast<std::uint16_t>(number));
  }
  for (std::size_t i = 0; i + 1 < size && i < 64; i += 8) {
    CheckFetches(data, size, loaded, static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  FreeMessageFile(loaded);
  return 0;
}
