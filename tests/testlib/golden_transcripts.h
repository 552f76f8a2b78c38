// One case of the golden transcripts (tests/fixtures/<program>/<case>/), for the process tests
// that need a program's bytes for an input without writing the dialogue's lines again: the
// worked example of a pass is the case "transcript" (the ten numbers and the answer "y").
// The process tests are built with TENREALS_FIXTURE_DIR, the fixtures' folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tenreals::testing {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::string bytes;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return bytes;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, count);
  std::fclose(stream);
  return bytes;
}

// The bytes of `file` ("input" or "stdout") of `program`'s case `name`; empty when it is missing.
inline std::string ReadFixture(const std::string& program, const std::string& name,
                               const std::string& file) {
  return ReadBytes(std::string(TENREALS_FIXTURE_DIR) + "/" + program + "/" + name + "/" + file);
}

// The lines of `text`, each with its line end, a last one without.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

}  // namespace tenreals::testing
