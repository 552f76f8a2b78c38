// A probe for the message source: for each argument that is a message number it writes
// "NUMBER:LENGTH:" and the fetched text, then LF, to standard output. The argument "wait" reads
// one line of standard input first, so that a test can change files while the source is chosen.
// It reads and writes through the platform layer, so that its bytes are the same on every system
// (no text-mode translation of line ends).
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/messages/messages.h"
#include "support/platform/platform.h"

namespace {

void Write(const std::string& bytes) {
  tenreals::platform::Platform& system = tenreals::platform::CurrentPlatform();
  tenreals::platform::WriteAll(system, system.GetStdHandle(tenreals::platform::kStdOutputId),
                               bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Reads standard input up to and including the next LF, or to its end.
void SkipLine() {
  tenreals::platform::Platform& system = tenreals::platform::CurrentPlatform();
  const tenreals::platform::Handle input = system.GetStdHandle(tenreals::platform::kStdInputId);
  for (;;) {
    char c = 0;
    std::uint32_t count = 0;
    if (system.ReadFile(input, &c, 1, count) != 0 || count == 0 || c == '\n') return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "wait") == 0) {
      Write(output);
      output.clear();
      SkipLine();
      continue;
    }
    const auto number = static_cast<std::uint16_t>(std::strtoul(argv[i], nullptr, 10));
    char text[tenreals::kMessageBufferSize];
    const std::size_t length = tenreals::FetchMessage(number, text);
    output += std::to_string(number) + ":" + std::to_string(length) + ":";
    output.append(text, length);
    output += '\n';
  }
  Write(output);
  tenreals::ReleaseMessageSource();
  return 0;
}
