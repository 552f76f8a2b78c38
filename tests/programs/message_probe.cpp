// A probe for the message source: for each argument that is a message number it writes
// "NUMBER:LENGTH:" and the fetched text, then LF, to standard output. The argument "wait" reads
// one line of standard input first, so that a test can change files while the source is chosen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/messages/messages.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "wait") == 0) {
      std::fflush(stdout);
      for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
      }
      continue;
    }
    const auto number = static_cast<std::uint16_t>(std::strtoul(argv[i], nullptr, 10));
    char text[tenreals::kMessageBufferSize];
    const std::size_t length = tenreals::FetchMessage(number, text);
    std::printf("%u:%zu:", static_cast<unsigned>(number), length);
    std::fwrite(text, 1, length, stdout);
    std::putchar('\n');
  }
  std::fflush(stdout);
  tenreals::ReleaseMessageSource();
  return 0;
}
