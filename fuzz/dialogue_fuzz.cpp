// Fuzzes a whole program: kelvarn's or pindrel's dialogue from start-up to the end of the process,
// in-process on the scripted platform, with the fuzz input as standard input.
//
// The input: byte 0 chooses the program (bit 0: pindrel); then chunks, each a length byte L
// followed by up to L + 1 bytes, one read each. The run is made twice, with standard output a
// file and a terminal, which must not change what is written. What must always hold:
//   - the run ends normally (status 0, nothing on standard error) or with one failure report on
//     standard error and status 1, for a malformed number, an overflow or an invalid operation;
//   - standard output is the dialogue's lines in order (tests/testlib/dialogue_lines.h), each
//     ended by CR LF, with every number in its field of 5 columns and 2 decimals; a normal end
//     comes after the question, a failure only where one can arise (after the prompt, or before
//     a result line whose value can fail: kelvarn's sum, pindrel's mean);
//   - nothing reaches standard output after the report.
// The sanitizers report the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/smallest_magnitudes.h"
#include "pindrel/extremes_mean.h"
#include "support/startup/standard_modules.h"
#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "dialogue_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void Check(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

constexpr char kKelvarnPath[] = "/usr/bin/kelvarn";
constexpr char kPindrelPath[] = "/usr/bin/pindrel";

struct Ending {
  int status;
  std::string output;
  std::string error;
  std::string write_order;
};

Ending Run(bool pindrel, bool terminal, const std::vector<std::string>& chunks) {
  testing::ScopedFakePlatform fake;
  fake->modules = {testing::FakeModule{0, UINTPTR_MAX, pindrel ? kPindrelPath : kKelvarnPath}};
  for (const std::string& chunk : chunks) fake->input.reads.push_back(testing::ReadStep{chunk});
  fake->output.file_type = terminal ? platform::kFileTypeChar : platform::kFileTypeDisk;
  void (*dialogue)() =
      pindrel ? &pindrel::RunExtremesMeanDialogue : &kelvarn::RunSmallestMagnitudesDialogue;
  Ending ending;
  ending.status = testing::RunFrame(StandardModuleTable(), dialogue);
  ending.output = fake->output.Written();
  ending.error = fake->error.Written();
  ending.write_order = fake->write_order;
  return ending;
}

// Checks that standard output is the dialogue's lines in order (tests/testlib/dialogue_lines.h)
// and returns where it ended.
testing::DialoguePlace CheckLines(bool pindrel, const std::string& output) {
  std::vector<testing::WalkedLine> lines;
  const std::string problem = testing::WalkDialogue(pindrel, output, lines);
  Check(problem.empty(), "a line out of order or malformed", problem);
  if (!pindrel) {
    // kelvarn's lines show magnitudes and their sum: never negative; and the sum's line shows
    // the magnitudes of the line before.
    const std::span<const testing::ResultLine> results = testing::ResultLines(false);
    const std::vector<std::string_view>* magnitudes = nullptr;
    for (const testing::WalkedLine& line : lines) {
      if (line.place.kind != testing::DialoguePlace::kResult) continue;
      const std::string_view pattern = results[line.place.result].pattern;
      for (std::string_view field : line.fields) {
        Check(field.find('-') == std::string_view::npos, "a negative magnitude or sum",
              std::string(pattern));
      }
      if (pattern == testing::kKelvarnMagnitudes.pattern) magnitudes = &line.fields;
      if (pattern == testing::kKelvarnSum.pattern) {
        Check(magnitudes != nullptr && line.fields[0] == (*magnitudes)[0] &&
                  line.fields[1] == (*magnitudes)[1],
              "the sum's line shows other magnitudes than the line before");
      }
    }
  }
  return testing::PlaceAfter(lines);
}

std::string Report(const char* path, std::string_view failure_class, std::string_view message) {
  std::string_view module(path);
  module.remove_prefix(module.rfind('/') + 1);
  return "Exception " + std::string(failure_class) + " in module " + std::string(module) +
         " at ########.\r\n" + std::string(message) + ".\r\n\r\n";
}

// The report with its place's eight upper-case hexadecimal digits in the place of "########".
bool IsReport(const std::string& expected, const std::string& actual) {
  if (expected.size() != actual.size()) return false;
  const std::size_t place = expected.find("########");
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (i >= place && i < place + 8) {
      const char c = actual[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    } else if (actual[i] != expected[i]) {
      return false;
    }
  }
  return true;
}

void CheckEnding(bool pindrel, const Ending& ending) {
  const testing::DialoguePlace after = CheckLines(pindrel, ending.output);
  const char* path = pindrel ? kPindrelPath : kKelvarnPath;
  if (ending.status == 0) {
    Check(ending.error.empty(), "a normal end with text on standard error", ending.error);
    Check(after.kind == testing::DialoguePlace::kQuestion, "a normal end before the question",
          ending.output);
    Check(ending.write_order.find('e') == std::string::npos, "a write to standard error");
    return;
  }
  Check(ending.status == 1, "an ending other than a normal end or a failure report",
        std::to_string(ending.status));
  // The report: two writes to standard error, the last writes of the run.
  Check(ending.write_order.size() >= 2 &&
            ending.write_order.compare(ending.write_order.size() - 2, 2, "ee") == 0 &&
            ending.write_order.find('e') == ending.write_order.size() - 2,
        "standard output written after the report, or the report not in two writes",
        ending.write_order);
  const bool malformed =
      IsReport(Report(path, "EInOutError", "Invalid numeric input"), ending.error);
  const bool overflow =
      IsReport(Report(path, "EOverflow", "Floating point overflow"), ending.error);
  const bool invalid =
      IsReport(Report(path, "EInvalidOp", "Invalid floating point operation"), ending.error);
  Check(malformed || overflow || invalid, "not a report of the failures the dialogue can meet",
        ending.error);
  // Where each can arise: reading a number (after the prompt), or the value of the next result
  // line (kelvarn's sum after its first line, pindrel's mean after its minimum).
  const bool reading = after.kind == testing::DialoguePlace::kPrompt && (malformed || overflow);
  const std::string_view next = testing::FailureAfter(pindrel, after);
  const bool value = (next == "EOverflow" && overflow) || (next == "EInvalidOp" && invalid);
  Check(reading || value, "a failure where none can arise", ending.output + ending.error);
}

}  // namespace
}  // namespace tenreals

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tenreals;
  if (size == 0) return 0;
  const bool pindrel = (data[0] & 1) != 0;
  std::vector<std::string> chunks;
  for (std::size_t at = 1; at < size;) {
    const std::size_t length = std::size_t{data[at]} + 1;
    ++at;
    const std::size_t taken = length < size - at ? length : size - at;
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), taken);
    at += taken;
  }
  const Ending to_file = Run(pindrel, false, chunks);
  CheckEnding(pindrel, to_file);
  const Ending to_terminal = Run(pindrel, true, chunks);
  Check(to_terminal.status == to_file.status && to_terminal.output == to_file.output &&
            to_terminal.error == to_file.error,
        "a terminal's run differs from a file's", to_terminal.output);
  return 0;
}
