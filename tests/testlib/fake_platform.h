// A scripted platform for unit tests: any call can fail with any code, any handle can have any
// file type, input arrives in whatever chunks the test scripts, and every call and every write is
// recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/startup/program_frame.h"
#include "tests/testlib/process_state.h"

namespace tenreals::testing {

// What ExitProcess throws instead of ending the test program.
struct FakeExit {
  std::int32_t status;
};

// One scripted answer of ReadFile: bytes, or an error code.
struct ReadStep {
  std::string bytes;
  std::uint32_t error = 0;
};

// One standard handle of the fake.
struct FakeHandle {
  bool valid = true;  // false: GetStdHandle gives the invalid handle
  std::uint32_t file_type = platform::kFileTypeDisk;
  std::deque<ReadStep> reads;  // used up in order; when empty, reads give 0 bytes
  int read_calls = 0;
  std::vector<std::string> writes;           // the bytes every WriteFile call took, in order
  std::deque<std::uint32_t> write_errors;    // per call, in order; 0 lets that call succeed
  std::uint32_t every_write_error = 0;       // the code of each write once write_errors is used up
  std::optional<std::uint32_t> short_write;  // report this many bytes written (a short write)
  bool closed = false;

  // Everything written, joined.
  std::string Written() const;
  // The sizes of the write calls.
  std::vector<std::size_t> WriteSizes() const;
};

// A loaded module the fake reports for code positions.
struct FakeModule {
  std::uintptr_t base;
  std::uintptr_t size;
  std::string path;
};

// A message box the fake was asked to show.
struct FakeMessageBox {
  std::string text;
  std::string title;
  std::uint32_t style;
};

class FakePlatform final : public platform::Platform {
 public:
  FakeHandle input;
  FakeHandle output;
  FakeHandle error;

  std::int32_t keyboard_type = 0;
  std::int32_t keyboard_subtype = 0;
  bool mask_key_present = false;
  std::optional<std::vector<std::uint8_t>> mask_value;  // its bytes; more than 4 do not fit
  int mask_override_reads = 0;

  std::vector<FakeModule> modules;  // the first one is the program's own
  // The language comes from the environment, as everywhere but Windows, unless `thread_language`
  // is set (as on Windows, from the thread's locale).
  std::map<std::string, std::string> environment;
  std::optional<std::string> thread_language;
  // Long file names by full name (a name not listed is its own long form), and locale overrides
  // by long name.
  std::map<std::string, std::string> long_names;
  std::map<std::string, std::string> locale_overrides;
  platform::CandidateNaming naming = platform::CandidateNaming::kAppendWithoutDot;
  // Where the texts are kept: in text files, read by the message source through GetFileSize and
  // ReadWholeFile, as everywhere but Windows; or as Windows' resource modules, through
  // LoadMessageModule and the others (which read `files` in their turn).
  platform::MessageStore message_store = platform::MessageStore::kTextFiles;
  // Satellite message files, by full name.
  std::map<std::string, std::string> files;
  // A file of `files` whose size is given but whose reading fails with this code.
  std::map<std::string, std::uint32_t> file_errors;

  // The ANSI-to-OEM conversion, byte for byte (a byte not listed stays), and the locale facts.
  std::map<char, char> oem_bytes;
  platform::LocaleFacts locale_facts;
  std::vector<FakeMessageBox> message_boxes;
  int loaded_modules = 0;  // resource modules loaded and not yet freed
  // Whether the fetches of numbered texts (LoadOwnString, LoadModuleString) stand in `calls`; a
  // test that follows only the calls that can fail leaves them out.
  bool record_text_fetches = true;
  // One injected failure: the call recorded at index `call` of `calls` fails. A call that gives
  // a code gives `code`; GetStdHandle gives the invalid handle, GetFileType 0, the module queries
  // false and GetEnvironment no value. A WriteFile given `short_count` takes only that many bytes
  // instead (without an error).
  struct Injection {
    std::size_t call = SIZE_MAX;
    std::uint32_t code = platform::kErrorGenFailure;
    std::optional<std::uint32_t> short_count;
  };
  Injection injection;
  // The names of the calls that can be made to fail, as they stand in `calls`.
  static bool CanFail(const std::string& call);

  // One letter per WriteFile that took bytes, in order: 'o' standard output, 'e' standard error.
  std::string write_order;

  platform::FaultSink fault_sink = nullptr;
  // Every call, in order, with its main argument: "GetStdHandle -11", "GetFileType", "WriteFile",
  // "GetKeyboardType 0", "QueryOwnModule", "GetEnvironment LANG", "GetFileSize /p/k.DE", ...
  std::vector<std::string> calls;
  // The arguments of the recorded calls of one name, in order ("" for a call without one).
  std::vector<std::string> CallsOf(const std::string& name) const;

  FakeHandle& HandleFor(std::int32_t id);

  platform::Handle GetStdHandle(std::int32_t id) override;
  std::uint32_t GetFileType(platform::Handle handle) override;
  std::uint32_t ReadFile(platform::Handle handle, void* buffer, std::uint32_t size,
                         std::uint32_t& read) override;
  std::uint32_t WriteFile(platform::Handle handle, const void* buffer, std::uint32_t size,
                          std::uint32_t& written) override;
  void CloseHandle(platform::Handle handle) override;
  std::int32_t GetKeyboardType(std::int32_t which) override;
  bool ReadMaskOverride(std::uint8_t (&value)[4]) override;
  void SetFaultSink(platform::FaultSink sink) override;
  bool LastChanceFilterDeclines(const platform::FaultRecord& fault) override;
  [[noreturn]] void ExitProcess(std::int32_t status) override;
  bool QueryModule(std::uintptr_t address, platform::ModuleInfo& module) override;
  bool QueryOwnModule(platform::ModuleInfo& module) override;
  void ShowMessageBox(const char* text, const char* title, std::uint32_t style) override;
  void GetLongFileName(const char* path, char (&buffer)[261]) override;
  bool ReadLocaleOverride(const char* long_name, platform::LocaleCode& code) override;
  const char* GetEnvironment(const char* name) override;
  std::uint32_t GetFileSize(const char* path, std::size_t& size) override;
  std::uint32_t ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                              std::size_t& size) override;
  bool GetLanguageAbbreviation(platform::LocaleCode& code) override;
  platform::CandidateNaming SatelliteNaming() override;
  platform::MessageStore MessageTexts() override;
  platform::MessageModule LoadMessageModule(const char* name) override;
  std::size_t LoadModuleString(platform::MessageModule module, std::uint16_t number, char* buffer,
                               std::size_t buffer_size) override;
  void FreeMessageModule(platform::MessageModule module) override;
  std::size_t LoadOwnString(std::uint16_t number, char* buffer, std::size_t buffer_size) override;
  void ConvertToOem(char* text) override;
  void GetLocaleFacts(platform::LocaleFacts& facts) override;

 private:
  FakeHandle* Lookup(platform::Handle handle);
  // Records a call; true when it is the one to fail.
  bool Record(std::string call);
};

// Installs a fresh FakePlatform for the lifetime of the object, with the process state reset
// before and after.
class ScopedFakePlatform {
 public:
  ScopedFakePlatform();
  ~ScopedFakePlatform();
  ScopedFakePlatform(const ScopedFakePlatform&) = delete;
  ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;

  FakePlatform& operator*() { return fake_; }
  FakePlatform* operator->() { return &fake_; }

 private:
  FakePlatform fake_;
};

// Runs a program body inside the frame, as the deliverables do, on the installed fake:
// ProgramStartup(table), body, ProgramShutdown; a failure that leaves the body goes to the
// top-level failure trap. Returns the exit status that ended the "process".
std::int32_t RunFrame(const ModuleTable& table, const std::function<void()>& body);

}  // namespace tenreals::testing
