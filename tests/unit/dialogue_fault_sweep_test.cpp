// Every platform call of a whole dialogue made to fail in its turn.
//
// Each scenario runs kelvarn's or pindrel's dialogue in-process on the scripted platform, from
// start-up to the end of the process: three passes of input, one line per read, with a message
// file beside the program. A run without an injected failure gives the list of the calls the run
// makes; then, for every call N that can fail, the run is repeated with call N failing, once with
// each error code the platform can give (a call without a code fails in its one way), and for a
// write also with short counts. Every run's ending (standard output's bytes, standard error's
// bytes, the exit status and the calls made) is compared with what `RuleModel` below says. The
// model is written from the stream, frame, report and message-source rules alone: it does not
// look at what the program wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/smallest_magnitudes.h"
#include "pindrel/extremes_mean.h"
#include "support/platform/platform.h"
#include "support/startup/standard_modules.h"
#include "tests/testlib/dialogue_lines.h"
#include "tests/testlib/fake_platform.h"
#include "tests/testlib/process_harness.h"
#include "tests/testlib/run_ending.h"

namespace tenreals {
namespace {

using testing::FakePlatform;
using Injection = testing::FakePlatform::Injection;

// The error codes the platform gives, every one of them.
constexpr std::uint32_t kPlatformCodes[] = {
    platform::kErrorFileNotFound,  platform::kErrorTooManyOpenFiles, platform::kErrorAccessDenied,
    platform::kErrorInvalidHandle, platform::kErrorGenFailure,       platform::kErrorBrokenPipe,
    platform::kErrorDiskFull,      platform::kErrorFileTooLarge,     platform::kErrorNoData,
};
// Short counts for a write: nothing taken, one byte, half a block.
constexpr std::uint32_t kShortCounts[] = {0, 1, 64};

// --- the scenarios ---

enum class Program { kKelvarn, kPindrel };
enum class Ending {
  kInputEnds,    // the last pass's answer meets the end of input: a normal end
  kMalformed,    // the last number of the last pass is malformed: the failure report
  kFullAtTheEnd  // standard output's last write-out fails (disk full): the plain report
};

struct Scenario {
  const char* name;
  Program program;
  bool device;  // standard output is a character device
  // The input's chunking: 0 delivers one line per read, any other count that many bytes per
  // read, so that reads fail inside numbers and between a CR and its LF.
  std::size_t chunk;
  Ending ending;
};

const Scenario kScenarios[] = {
    {"KelvarnToAFile", Program::kKelvarn, false, 0, Ending::kInputEnds},
    {"KelvarnToATerminal", Program::kKelvarn, true, 0, Ending::kInputEnds},
    {"KelvarnMalformedToAFile", Program::kKelvarn, false, 0, Ending::kMalformed},
    {"KelvarnMalformedToATerminal", Program::kKelvarn, true, 0, Ending::kMalformed},
    {"KelvarnFileFullAtTheEnd", Program::kKelvarn, false, 0, Ending::kFullAtTheEnd},
    {"PindrelToAFile", Program::kPindrel, false, 0, Ending::kInputEnds},
    {"PindrelToATerminal", Program::kPindrel, true, 0, Ending::kInputEnds},
    {"PindrelMalformedToAFile", Program::kPindrel, false, 0, Ending::kMalformed},
    {"PindrelMalformedToATerminal", Program::kPindrel, true, 0, Ending::kMalformed},
    {"PindrelFileFullAtTheEnd", Program::kPindrel, false, 0, Ending::kFullAtTheEnd},
    {"KelvarnInThreeByteReads", Program::kKelvarn, false, 3, Ending::kInputEnds},
    {"PindrelMalformedInThreeByteReads", Program::kPindrel, false, 3, Ending::kMalformed},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

std::string ProgramPath(Program program) {
  return program == Program::kKelvarn ? "/opt/tenreals/kelvarn" : "/opt/tenreals/pindrel";
}

// The input lines, one read each. Every number is a multiple of 0.5 below 100 in magnitude, so
// that every statistic of any of its prefixes (the rest counting as 0) is exact with two
// decimals. Some lines end in CR LF, one has leading blanks, one a second number.
std::vector<std::string> InputLines(Ending ending) {
  std::vector<std::string> lines = {
      "3.5\n", "-1.5\n", "7\r\n",  "0.5\n",    "-0.5\n",  "2\n",    "-8\n",  "4.5\n",
      "1.5\n", "10\n",   "n\n",    "12.5\n",   "  -20\n", "6\n",    "9.5\n", "-3\r\n",
      "45\n",  "0.5\n",  "-7.5\n", "2.5 99\n", "30\n",    "No\r\n", "-4\n",  "4\n",
      "1\n",   "-1\n",   "8\n",    "0\n",      "16\n",    "-2\n",   "32\n",
  };
  lines.push_back(ending == Ending::kMalformed ? "1x\n" : "64\n");
  // No answer line after the last pass: the answer is the end of input.
  return lines;
}

// What each read delivers.
std::vector<std::string> InputChunks(const Scenario& scenario) {
  const std::vector<std::string> lines = InputLines(scenario.ending);
  if (scenario.chunk == 0) return lines;
  std::string all;
  for (const std::string& line : lines) all += line;
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < all.size(); at += scenario.chunk) {
    chunks.push_back(all.substr(at, scenario.chunk));
  }
  return chunks;
}

// The language of the run and the two candidate message files for it: the three-letter one
// holds nothing but comments, so it does not load, and the two-letter one does. It lacks the
// text for "Too many open files".
constexpr char kLanguage[] = "de_DE.UTF-8";
const std::map<int, std::string> kFileTexts = {
    {65511, "Ausnahme %s in Modul %s bei %p.\r\n%s%s\r\n"},
    {65521, "E/A-Fehler %d"},
    {65522, "Datei nicht gefunden"},
    {65525, "Dateizugriff verweigert"},
    {65528, "Ungueltige numerische Eingabe"},
};
constexpr char kCommentsOnly[] = "# Noch nicht uebersetzt\n\n# keine Eintraege\n";

// The program's own texts of the failures a stream can meet, and the report format.
const std::map<int, std::string> kOwnTexts = {
    {65511, "Exception %s in module %s at %p.\r\n%s%s\r\n"},
    {65521, "I/O error %d"},
    {65522, "File not found"},
    {65523, "Invalid filename"},
    {65524, "Too many open files"},
    {65525, "File access denied"},
    {65526, "Read beyond end of file"},
    {65527, "Disk full"},
    {65528, "Invalid numeric input"},
};

std::string MessageFileContent(const std::map<int, std::string>& texts) {
  std::string content = "# Fehlertexte\n";
  for (const auto& [number, text] : texts) {
    content += std::to_string(number) + "=";
    for (char c : text) {
      if (c == '\r') {
        content += "\\r";
      } else if (c == '\n') {
        content += "\\n";
      } else {
        content += c;
      }
    }
    content += "\n";
  }
  return content;
}

// --- the model ---

// What the rules say a run does: the calls it makes in order, what reaches standard output and
// standard error, and the exit status. Places are "########".
struct RunEnding {
  std::vector<std::string> calls;
  std::string output;
  std::string error;
  int status = -1;
};

class RuleModel {
 public:
  RuleModel(const Scenario& scenario, const Injection& injection,
            const std::deque<std::uint32_t>& output_write_errors)
      : scenario_(scenario), injection_(injection), output_write_errors_(output_write_errors) {
    for (const std::string& chunk : InputChunks(scenario)) chunks_.push_back(chunk);
  }

  RunEnding Run() {
    try {
      StartUp();
      try {
        Dialogue();
        ShutDown(0);
      } catch (const Failure& failure) {
        ReportAndEnd(failure.message);
      }
    } catch (const Ended&) {
    }
    return ending_;
  }

 private:
  struct Failure {
    std::string message;  // always an I/O failure, class EInOutError
  };
  struct Ended {};

  static constexpr int kEnd = 26;
  // The streams' buffers hold 128 bytes; a read asks for at most that many.
  static constexpr std::size_t kBlock = 128;

  // Records a call; true when it is the injected one.
  bool Call(const std::string& name) {
    ending_.calls.push_back(name);
    return ending_.calls.size() - 1 == injection_.call;
  }
  void Note(const std::string& name) { ending_.calls.push_back(name); }

  // --- start-up ---

  void StartUp() {
    own_module_known_ = !Call("QueryOwnModule");
    Note("SetFaultSink");
    // A Japanese keyboard of subtype 13: the mask override is read. Its value is absent, so the
    // control word stays as it is whether the read succeeds or not.
    Note("GetKeyboardType 0");
    Note("GetKeyboardType 1");
    Call("ReadMaskOverride");
    ChooseMessageSource();
    // The utilities start-up reads the double-byte facts for the report.
    Note("GetLocaleFacts");
  }

  // The locale comes from the first of LC_ALL, LC_MESSAGES and LANG that is set; only LANG is.
  // A failed query counts as a variable that is not set. The candidates are the program's path
  // with ".DEU" and ".DE"; the first that can be read whole and holds an entry is the source.
  // Before the language, the locale override for the program's long file name (none here).
  void ChooseMessageSource() {
    texts_ = &kOwnTexts;
    const std::string path = ProgramPath(scenario_.program);
    if (own_module_known_) {
      Note("GetLongFileName " + path);
      Note("ReadLocaleOverride " + path);
    }
    Note("GetLanguageAbbreviation");
    bool language = false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const bool failed = Call(std::string("GetEnvironment ") + name);
      if (!failed && std::string(name) == "LANG") {
        language = true;
        break;
      }
    }
    if (!own_module_known_ || !language) return;
    for (const char* code : {"DEU", "DE"}) {
      const std::string name = path + "." + code;
      // The message source reads each candidate file itself: its size, then the whole file.
      if (Call("GetFileSize " + name)) continue;
      if (Call("ReadWholeFile " + name)) continue;
      if (std::string(code) == "DEU") continue;  // comments only: no entry, does not load
      texts_ = &kFileTexts;
      return;
    }
  }

  std::string Text(int number) const {
    auto it = texts_->find(number);
    return it == texts_->end() ? "" : it->second;
  }

  // The I/O failure's message for a code: the I/O rows, else "I/O error %d".
  std::string IoMessage(std::int32_t code) const {
    const std::pair<int, int> rows[] = {{2, 65522},   {3, 65523},   {4, 65524},  {5, 65525},
                                        {100, 65526}, {101, 65527}, {106, 65528}};
    for (const auto& [row_code, number] : rows) {
      if (row_code == code) return Text(number);
    }
    return Fill(Text(65521), {std::to_string(code)});
  }

  // Fills %s, %d and %p of a format with the arguments in order.
  static std::string Fill(const std::string& format, const std::vector<std::string>& args) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%' && i + 1 < format.size() && next < args.size() &&
          (format[i + 1] == 's' || format[i + 1] == 'd' || format[i + 1] == 'p')) {
        text += args[next++];
        ++i;
      } else {
        text += format[i];
      }
    }
    return text;
  }

  // --- the platform's write ---

  // Hands all bytes over, a further call after a short count; a call that takes nothing fails
  // with 31. Returns 0 or the failing call's code.
  std::uint32_t WriteAll(std::string& target, bool valid_handle, std::string bytes, bool scripted) {
    while (!bytes.empty()) {
      const bool failed = Call("WriteFile");
      if (failed && !injection_.short_count) return injection_.code;
      if (!valid_handle) return platform::kErrorInvalidHandle;
      if (scripted && !output_write_errors_.empty()) {
        const std::uint32_t code = output_write_errors_.front();
        output_write_errors_.pop_front();
        if (code != 0) return code;
      }
      std::size_t taken = bytes.size();
      if (failed) taken = std::min<std::size_t>(taken, *injection_.short_count);
      target += bytes.substr(0, taken);
      if (taken == 0) return platform::kErrorGenFailure;
      bytes.erase(0, taken);
    }
    return 0;
  }

  // --- standard output ---

  bool OpenOutput() {
    if (output_open_) return true;
    const bool no_handle = Call("GetStdHandle -11") || output_released_;
    if (no_handle) {
      pending_ = 105;
      return false;
    }
    if (Call("GetFileType")) {
      // A handle of unknown kind is released; it stays unusable.
      Note("CloseHandle");
      output_released_ = true;
      pending_ = 105;
      return false;
    }
    output_open_ = true;
    return true;
  }

  // Writes out the buffer; after a failure its bytes are gone all the same.
  bool WriteOut() {
    if (buffer_.empty()) return true;
    const std::uint32_t code = WriteAll(ending_.output, true, buffer_, true);
    buffer_.clear();
    if (code != 0) {
      pending_ = static_cast<std::int32_t>(code);
      return false;
    }
    return true;
  }

  void PutRun(std::string bytes) {
    if (!OpenOutput()) return;
    for (;;) {
      const std::size_t room = kBlock - buffer_.size();
      if (bytes.size() < room) {
        buffer_ += bytes;
        return;
      }
      buffer_ += bytes.substr(0, room);
      bytes.erase(0, room);
      if (!WriteOut()) return;  // the rest of the run is dropped
    }
  }

  void PutChar(char c) {
    if (!OpenOutput()) return;
    if (buffer_.size() == kBlock && !WriteOut()) return;
    buffer_ += c;
  }

  void PutLineEnd() {
    PutRun("\r\n");
    if (output_open_ && scenario_.device) WriteOut();
  }

  // A number in a field of 5 columns with 2 decimals. The formatted text carries its blanks, so
  // the field is one run.
  void PutField(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", value);
    PutRun(text);
  }

  // --- standard input ---

  int TakeChar() {
    if (!input_open_) {
      if (Call("GetStdHandle -10")) {
        pending_ = 104;
        return kEnd;
      }
      input_open_ = true;
    }
    for (;;) {
      if (position_ < input_.size()) {
        const int c = static_cast<unsigned char>(input_[position_]);
        if (c == kEnd) return kEnd;
        ++position_;
        return c;
      }
      position_ = 0;
      input_.clear();
      if (Call("ReadFile")) {
        if (injection_.code != platform::kErrorBrokenPipe) {
          // Nothing was read; the next TakeChar reads again.
          pending_ = static_cast<std::int32_t>(injection_.code);
          return kEnd;
        }
      } else if (!chunks_.empty()) {
        input_ = chunks_.front().substr(0, kBlock);
        chunks_.front().erase(0, input_.size());
        if (chunks_.front().empty()) chunks_.pop_front();
        continue;
      }
      // The end of input, or a closed pipe: sticky.
      input_ = std::string(1, static_cast<char>(kEnd));
      return kEnd;
    }
  }

  void PutBack() {
    if (position_ > 0) --position_;
  }

  bool SkipBlanks() {
    for (;;) {
      const int c = TakeChar();
      if (c > ' ') {
        PutBack();
        return false;
      }
      if (c == kEnd) return true;
    }
  }

  void DiscardLine() {
    for (;;) {
      int c = TakeChar();
      if (c == '\n' || c == kEnd) return;
      if (c != '\r') continue;
      c = TakeChar();
      if (c == '\n' || c == kEnd) return;
      PutBack();
    }
  }

  // The numbers of these scenarios are decimals without an exponent, or what a failed read
  // leaves of one: a sign, digits, a "." and digits, where the digits may be missing on either
  // side (a lone "." or "-." is zero). A sign alone, and anything else, is malformed.
  double ReadReal() {
    if (SkipBlanks()) return 0;
    std::string token;
    while (token.size() < 64) {
      const int c = TakeChar();
      if (c == kEnd) break;
      if (c <= ' ') {
        PutBack();
        break;
      }
      token += static_cast<char>(c);
    }
    const std::size_t sign = token[0] == '-' || token[0] == '+' ? 1 : 0;
    const std::size_t point = token.find('.');
    bool good = token.size() > sign;
    for (std::size_t i = sign; i < token.size(); ++i) {
      if (!(std::isdigit(static_cast<unsigned char>(token[i])) || i == point)) good = false;
    }
    if (!good) {
      pending_ = 106;
      return 0;
    }
    const double magnitude = token.find_first_of("0123456789") == std::string::npos
                                 ? 0.0
                                 : std::strtod(token.c_str() + sign, nullptr);
    return token[0] == '-' ? -magnitude : magnitude;
  }

  // The check after every statement: a pending code becomes an I/O failure, which takes it.
  void CheckIo() {
    if (pending_ == 0) return;
    const std::int32_t code = pending_;
    pending_ = 0;
    throw Failure{IoMessage(code)};
  }

  // --- the dialogue ---

  // The lines are the table's (tests/testlib/dialogue_lines.h), written piece by piece as the
  // programs write them: the prompt as three runs around its count, a result line's literal text
  // as runs, a lone character between two fields as a character, each field as one run.
  void Dialogue() {
    const std::string_view prompt = testing::kPromptLine;
    const std::size_t count = prompt.find("10");
    for (;;) {
      PutRun(std::string(prompt.substr(0, count)));
      PutRun("10");
      PutRun(std::string(prompt.substr(count + 2)));
      PutLineEnd();
      CheckIo();
      double elements[10];
      for (double& element : elements) {
        element = ReadReal();
        DiscardLine();
        CheckIo();
      }
      const bool pindrel = scenario_.program == Program::kPindrel;
      const std::vector<double> values =
          pindrel ? PindrelFields(elements) : KelvarnFields(elements);
      std::size_t next = 0;
      for (const testing::ResultLine& line : testing::ResultLines(pindrel)) {
        PutResultLine(line.pattern, values, next);
        CheckIo();
      }
      EXPECT_EQ(next, values.size()) << "the fields computed are not those the lines show";
      PutRun(std::string(testing::kQuestionLine));
      PutLineEnd();
      CheckIo();
      int answer = TakeChar();
      DiscardLine();
      CheckIo();
      if (answer >= 'A' && answer <= 'Z') answer += 'a' - 'A';
      if (answer != 'n') return;
    }
  }

  void PutResultLine(std::string_view pattern, const std::vector<double>& values,
                     std::size_t& next) {
    for (std::size_t p = 0; p < pattern.size();) {
      if (pattern[p] == '#') {
        if (next < values.size()) {
          PutField(values[next]);
        } else {
          ADD_FAILURE() << "no value for a field of \"" << pattern << "\"";
        }
        ++next;
        ++p;
        continue;
      }
      const std::size_t end = std::min(pattern.find('#', p), pattern.size());
      const std::string_view literal = pattern.substr(p, end - p);
      const bool between_fields = p > 0 && end < pattern.size();
      if (literal.size() == 1 && between_fields) {
        PutChar(literal[0]);
      } else {
        PutRun(std::string(literal));
      }
      p = end;
    }
    PutLineEnd();
  }

  // The values of kelvarn's fields, line by line: the two smallest magnitudes, then both again
  // and their sum.
  static std::vector<double> KelvarnFields(const double (&elements)[10]) {
    double smallest = std::fabs(elements[0]);
    for (double e : elements) smallest = std::min(smallest, std::fabs(e));
    std::optional<double> second;
    for (double e : elements) {
      if (std::fabs(e) != smallest && (!second || std::fabs(e) < *second)) second = std::fabs(e);
    }
    const double other = second.value_or(smallest);
    return {smallest, other, smallest, other, smallest + other};
  }

  // pindrel's: the largest, the smallest, their mean.
  static std::vector<double> PindrelFields(const double (&elements)[10]) {
    double largest = elements[0];
    double smallest = elements[0];
    for (double e : elements) {
      if (e > largest) largest = e;
      if (e < smallest) smallest = e;
    }
    return {largest, smallest, (largest + smallest) / 2};
  }

  // --- the ends ---

  // The failure report: its text (the place's module asked for), standard output written out,
  // the check (a failed write-out becomes the failure reported instead), then the text and
  // CR LF on standard error, results ignored; status 1.
  void ReportAndEnd(std::string message) {
    const std::string module = testing::ModuleName(ProgramPath(scenario_.program));
    for (;;) {
      Call("QueryModule");  // when it fails, the report names the program's own module
      const std::string end_mark = !message.empty() && message.back() != '.' ? "." : "";
      const std::string text =
          Fill(Text(65511),
               {"EInOutError", module, std::string(testing::kPlaceDigits), message, end_mark});
      if (output_open_ && !WriteOut()) {
        message = IoMessage(pending_);
        pending_ = 0;
        continue;
      }
      Note("ConvertToOem");
      const bool valid = !Call("GetStdHandle -12");
      WriteAll(ending_.error, valid, text, false);
      WriteAll(ending_.error, valid, "\r\n", false);
      ShutDown(1);
    }
  }

  // The shut-down: standard output written out; at a normal end a failed write-out makes the
  // run a plain run-time error with the write's code (255 for a code whose low byte is 0), whose
  // report is tried on standard output.
  void ShutDown(int status) {
    if (output_open_ && !WriteOut() && status == 0) {
      status = (pending_ & 0xFF) != 0 ? (pending_ & 0xFF) : 255;
      Call("QueryModule");
      const bool valid = !Call("GetStdHandle -11") && !output_released_;
      char text[40];
      std::snprintf(text, sizeof text, "Runtime error %3d at ", status);
      WriteAll(ending_.output, valid, text + std::string(testing::kPlaceDigits), true);
      WriteAll(ending_.output, valid, "\r\n", true);
    }
    // A satellite file that was loaded is released (by the message source, with no call).
    Note("SetFaultSink");
    Note("ExitProcess " + std::to_string(status));
    ending_.status = status;
    throw Ended{};
  }

  const Scenario& scenario_;
  const Injection injection_;
  std::deque<std::uint32_t> output_write_errors_;
  std::deque<std::string> chunks_;
  RunEnding ending_;

  bool own_module_known_ = false;
  const std::map<int, std::string>* texts_ = &kOwnTexts;
  std::int32_t pending_ = 0;
  bool output_open_ = false;
  bool output_released_ = false;
  std::string buffer_;
  bool input_open_ = false;
  std::string input_;
  std::size_t position_ = 0;
};

// --- the program ---

RunEnding RunProgram(const Scenario& scenario, const Injection& injection,
                     const std::deque<std::uint32_t>& output_write_errors) {
  testing::ScopedFakePlatform fake;
  const std::string path = ProgramPath(scenario.program);
  fake->modules = {testing::FakeModule{0, UINTPTR_MAX, path}};
  fake->keyboard_type = 7;
  fake->keyboard_subtype = 13 << 8;
  fake->mask_key_present = true;
  fake->environment["LANG"] = kLanguage;
  fake->files[path + ".DEU"] = kCommentsOnly;
  fake->files[path + ".DE"] = MessageFileContent(kFileTexts);
  for (const std::string& chunk : InputChunks(scenario)) {
    fake->input.reads.push_back(testing::ReadStep{chunk});
  }
  fake->output.file_type = scenario.device ? platform::kFileTypeChar : platform::kFileTypeDisk;
  fake->output.write_errors = output_write_errors;
  fake->injection = injection;
  fake->record_text_fetches = false;
  void (*dialogue)() = scenario.program == Program::kKelvarn
                           ? &kelvarn::RunSmallestMagnitudesDialogue
                           : &pindrel::RunExtremesMeanDialogue;
  RunEnding ending;
  ending.status = testing::RunFrame(StandardModuleTable(), dialogue);
  ending.calls = fake->calls;
  ending.output = fake->output.Written();
  ending.error = fake->error.Written();
  return ending;
}

std::string Describe(const Injection& injection, const std::string& call) {
  std::string text = "call " + std::to_string(injection.call) + " (" + call + ") ";
  if (injection.short_count) return text + "taking " + std::to_string(*injection.short_count);
  return text + "failing with " + std::to_string(injection.code);
}

// Empty when the program's run ended as the model says; otherwise what differs.
std::string Difference(const RunEnding& expected, const RunEnding& actual) {
  if (actual.status != expected.status) {
    return "status " + std::to_string(actual.status) + ", expected " +
           std::to_string(expected.status);
  }
  if (!testing::MatchesExpectedText(expected.output, actual.output)) {
    return "stdout \"" + testing::Printable(actual.output) + "\", expected \"" +
           testing::Printable(expected.output) + "\"";
  }
  if (!testing::MatchesExpectedText(expected.error, actual.error)) {
    return "stderr \"" + testing::Printable(actual.error) + "\", expected \"" +
           testing::Printable(expected.error) + "\"";
  }
  if (actual.calls != expected.calls) {
    std::size_t i = 0;
    while (i < actual.calls.size() && i < expected.calls.size() &&
           actual.calls[i] == expected.calls[i]) {
      ++i;
    }
    return "call " + std::to_string(i) + " is \"" +
           (i < actual.calls.size() ? actual.calls[i] : "(none)") + "\", expected \"" +
           (i < expected.calls.size() ? expected.calls[i] : "(none)") + "\"";
  }
  return "";
}

class DialogueFaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(DialogueFaultSweep, EveryFailingCallEndsTheRunAsTheRulesSay) {
  const Scenario& scenario = GetParam();

  // Where standard output's last write-out fails, the script fails that one write: the model's
  // count of writes in a run that succeeds says which one it is.
  std::deque<std::uint32_t> write_errors;
  if (scenario.ending == Ending::kFullAtTheEnd) {
    const RunEnding untouched = RuleModel(scenario, Injection{}, {}).Run();
    const auto writes = std::count(untouched.calls.begin(), untouched.calls.end(), "WriteFile");
    ASSERT_GT(writes, 1);
    write_errors.assign(static_cast<std::size_t>(writes - 1), 0);
    write_errors.push_back(platform::kErrorDiskFull);
  }

  const RunEnding expected_baseline = RuleModel(scenario, Injection{}, write_errors).Run();
  const RunEnding baseline = RunProgram(scenario, Injection{}, write_errors);
  ASSERT_EQ(Difference(expected_baseline, baseline), "") << "without an injected failure";

  // Every way each failing call can fail.
  std::vector<Injection> injections;
  for (std::size_t n = 0; n < baseline.calls.size(); ++n) {
    const std::string& call = baseline.calls[n];
    if (!FakePlatform::CanFail(call)) continue;
    const std::string name = call.substr(0, call.find(' '));
    const bool gives_code = name == "ReadFile" || name == "WriteFile" || name == "GetFileSize" ||
                            name == "ReadWholeFile";
    if (!gives_code) {
      injections.push_back(Injection{n, 0, std::nullopt});
      continue;
    }
    for (std::uint32_t code : kPlatformCodes)
      injections.push_back(Injection{n, code, std::nullopt});
    if (name == "WriteFile") {
      for (std::uint32_t count : kShortCounts) injections.push_back(Injection{n, 0, count});
    }
  }

  // Every kind of call the run makes is failed: start-up, message source, both streams and,
  // where a report is made, the report's own calls.
  std::set<std::string> failed;
  for (const Injection& injection : injections) failed.insert(baseline.calls[injection.call]);
  std::vector<std::string> kinds = {"QueryOwnModule",
                                    "ReadMaskOverride",
                                    "GetEnvironment LANG",
                                    "GetFileSize " + ProgramPath(scenario.program) + ".DE",
                                    "ReadWholeFile " + ProgramPath(scenario.program) + ".DE",
                                    "GetStdHandle -11",
                                    "GetFileType",
                                    "GetStdHandle -10",
                                    "ReadFile",
                                    "WriteFile"};
  if (scenario.ending != Ending::kInputEnds) kinds.push_back("QueryModule");
  if (scenario.ending == Ending::kMalformed) kinds.push_back("GetStdHandle -12");
  for (const std::string& kind : kinds) EXPECT_EQ(failed.count(kind), 1u) << kind;

  int red = 0;
  for (const Injection& injection : injections) {
    const RunEnding expected = RuleModel(scenario, injection, write_errors).Run();
    const RunEnding actual = RunProgram(scenario, injection, write_errors);
    const std::string difference = Difference(expected, actual);
    if (difference.empty()) continue;
    if (++red <= 5) {
      ADD_FAILURE() << Describe(injection, baseline.calls[injection.call]) << ": " << difference;
    }
  }
  std::printf("%s: %zu calls, %zu injected runs, %d ended otherwise than the rules say\n",
              scenario.name, baseline.calls.size(), injections.size(), red);
  EXPECT_EQ(red, 0) << "of " << injections.size() << " injected runs";
}

INSTANTIATE_TEST_SUITE_P(Dialogues, DialogueFaultSweep, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& scenario) {
                           return std::string(scenario.param.name);
                         });

}  // namespace
}  // namespace tenreals
