/*
 * Answers the platform interface out of scripted fields, so that the runtime under test reads,
 * writes, looks up modules and exits without touching the system. The calls that can fail pass
 * through Record, which logs them in `calls` and compares their index there with the injected one;
 * the others append to the same log directly or leave no entry. Handle values are mapped back to
 * the three FakeHandle objects, whose queues decide what a read or write gives. ScopedFakePlatform
 * puts a fake in place between two resets of the process state, and RunFrame then runs a program
 * body on it and turns the exit exception back into a status.
 */
#include "tests/testlib/fake_platform.h"

#include <cstring>
#include <utility>

#include "support/messages/message_file.h"
#include "support/messages/message_source.h"
#include "support/messages/own_messages.h"
#include "support/runtime/console_stream.h"
#include "support/x87/float_unit.h"

namespace tenreals::testing {

namespace {
// GetStdHandle gives these out and Lookup maps them back, so the three must differ from one
// another and from the platform's invalid handle.
constexpr platform::Handle kInputHandle = 100;
constexpr platform::Handle kOutputHandle = 101;
constexpr platform::Handle kErrorHandle = 102;
}  // namespace

std::string FakeHandle::Written() const {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

std::vector<std::size_t> FakeHandle::WriteSizes() const {
  std::vector<std::size_t> sizes;
  for (const std::string& w : writes) sizes.push_back(w.size());
  return sizes;
}

// The name must match the whole entry or be followed by a space, so a name that merely begins
// another one is not taken for it. "GetFileSize /p/k.DE" yields "/p/k.DE".
std::vector<std::string> FakePlatform::CallsOf(const std::string& name) const {
  std::vector<std::string> arguments;
  for (const std::string& call : calls) {
    if (call == name) {
      arguments.emplace_back();
    } else if (call.size() > name.size() && call.compare(0, name.size(), name) == 0 &&
               call[name.size()] == ' ') {
      arguments.push_back(call.substr(name.size() + 1));
    }
  }
  return arguments;
}

// An id that is neither input nor output falls through to the error handle, so GetStdHandle must
// reject unknown ids before it comes here.
FakeHandle& FakePlatform::HandleFor(std::int32_t id) {
  if (id == platform::kStdInputId) return input;
  if (id == platform::kStdOutputId) return output;
  return error;
}

// The index is taken after the push, so the first call has index 0. Entries that other methods
// append directly count too: an injection aimed at one of those has no effect.
bool FakePlatform::Record(std::string call) {
  calls.push_back(std::move(call));
  return injection.call == calls.size() - 1;
}

// The list must name the same calls that go through Record; a method that starts or stops using
// Record has to be added or removed here. An entry without a space is compared whole, since find
// then gives npos.
bool FakePlatform::CanFail(const std::string& call) {
  const std::string name = call.substr(0, call.find(' '));
  for (const char* failing :
       {"GetStdHandle", "GetFileType", "ReadFile", "WriteFile", "ReadMaskOverride", "QueryModule",
        "QueryOwnModule", "GetEnvironment", "GetFileSize", "ReadWholeFile"}) {
    if (name == failing) return true;
  }
  return false;
}

FakeHandle* FakePlatform::Lookup(platform::Handle handle) {
  if (handle == kInputHandle) return &input;
  if (handle == kOutputHandle) return &output;
  if (handle == kErrorHandle) return &error;
  return nullptr;
}

platform::Handle FakePlatform::GetStdHandle(std::int32_t id) {
  const bool fail = Record("GetStdHandle " + std::to_string(id));
  if (fail) return platform::kInvalidHandle;
  if (id != platform::kStdInputId && id != platform::kStdOutputId && id != platform::kStdErrorId) {
    return platform::kInvalidHandle;
  }
  FakeHandle& h = HandleFor(id);
  // A handle closed through CloseHandle cannot be fetched again, just as one scripted as invalid
  // cannot.
  if (!h.valid || h.closed) return platform::kInvalidHandle;
  if (id == platform::kStdInputId) return kInputHandle;
  return id == platform::kStdOutputId ? kOutputHandle : kErrorHandle;
}

std::uint32_t FakePlatform::GetFileType(platform::Handle handle) {
  if (Record("GetFileType")) return platform::kFileTypeUnknown;
  FakeHandle* h = Lookup(handle);
  return h != nullptr ? h->file_type : platform::kFileTypeUnknown;
}

std::uint32_t FakePlatform::ReadFile(platform::Handle handle, void* buffer, std::uint32_t size,
                                     std::uint32_t& read) {
  const bool fail = Record("ReadFile");
  // The count is cleared before the first return, so a failed read reports 0 bytes instead of the
  // caller's old value.
  read = 0;
  if (fail) return injection.code;
  FakeHandle* h = Lookup(handle);
  if (h == nullptr || h->closed) return platform::kErrorInvalidHandle;
  ++h->read_calls;
  // A used-up script reads as end of input: success with 0 bytes, as often as it is asked.
  if (h->reads.empty()) return 0;
  ReadStep& step = h->reads.front();
  // An error step is used up by one call and its bytes are ignored; the next read goes on with the
  // step after it.
  if (step.error != 0) {
    const std::uint32_t code = step.error;
    h->reads.pop_front();
    return code;
  }
  // A chunk larger than the request is handed over in parts, as a pipe would.
  const std::size_t n = step.bytes.size() < size ? step.bytes.size() : size;
  std::memcpy(buffer, step.bytes.data(), n);
  read = static_cast<std::uint32_t>(n);
  // What was handed over leaves the step, and the rest waits for the next call: a chunk of 10
  // bytes read 4 at a time gives 4, 4 and 2. A step scripted with no bytes and no error gives one
  // read of 0 bytes and is then dropped.
  step.bytes.erase(0, n);
  if (step.bytes.empty()) h->reads.pop_front();
  return 0;
}

std::uint32_t FakePlatform::WriteFile(platform::Handle handle, const void* buffer,
                                      std::uint32_t size, std::uint32_t& written) {
  const bool fail = Record("WriteFile");
  written = 0;
  // An injected error returns before the handle's own script is touched, so no entry of
  // write_errors is used up. An injected short count goes on, because the bytes it takes must
  // still be stored.
  if (fail && !injection.short_count) return injection.code;
  FakeHandle* h = Lookup(handle);
  if (h == nullptr || h->closed) return platform::kErrorInvalidHandle;
  std::uint32_t code = h->every_write_error;
  // A queued code replaces every_write_error for its call, even when it is 0; that is how one
  // write can succeed on a handle that otherwise fails.
  if (!h->write_errors.empty()) {
    code = h->write_errors.front();
    h->write_errors.pop_front();
  }
  if (code != 0) return code;
  std::uint32_t taken = h->short_write && *h->short_write < size ? *h->short_write : size;
  // The smaller limit wins: for 10 bytes with short_write 6 and an injected short_count of 4, 4
  // are taken.
  if (fail && *injection.short_count < taken) taken = *injection.short_count;
  // A write that takes nothing succeeds but leaves no trace in writes or write_order; it shows in
  // `calls` alone.
  if (taken > 0) {
    h->writes.emplace_back(static_cast<const char*>(buffer), taken);
    write_order += h == &error ? 'e' : 'o';
  }
  written = taken;
  return 0;
}

void FakePlatform::CloseHandle(platform::Handle handle) {
  calls.push_back("CloseHandle");
  if (FakeHandle* h = Lookup(handle)) h->closed = true;
}

std::int32_t FakePlatform::GetKeyboardType(std::int32_t which) {
  calls.push_back("GetKeyboardType " + std::to_string(which));
  return which == 0 ? keyboard_type : which == 1 ? keyboard_subtype : 0;
}

bool FakePlatform::ReadMaskOverride(std::uint8_t (&value)[4]) {
  const bool fail = Record("ReadMaskOverride");
  ++mask_override_reads;
  if (fail || !mask_key_present) return false;
  // A value of more than 4 bytes leaves the caller's buffer as it was, and a shorter one fills
  // just its first bytes. The result is true in both cases, as it is for a key without a value.
  if (mask_value && mask_value->size() <= 4) {
    std::memcpy(value, mask_value->data(), mask_value->size());
  }
  return true;
}

void FakePlatform::SetFaultSink(platform::FaultSink sink) {
  calls.push_back("SetFaultSink");
  fault_sink = sink;
}

bool FakePlatform::LastChanceFilterDeclines(const platform::FaultRecord&) {
  calls.push_back("LastChanceFilterDeclines");
  return false;
}

void FakePlatform::ExitProcess(std::int32_t status) {
  calls.push_back("ExitProcess " + std::to_string(status));
  // The exception must travel up to RunFrame or the test itself; a noexcept function on its way
  // would end the test program.
  throw FakeExit{status};
}

bool FakePlatform::QueryModule(std::uintptr_t address, platform::ModuleInfo& module) {
  if (Record("QueryModule")) return false;
  for (const FakeModule& m : modules) {
    // Subtracting the base first avoids an overflow of base + size near the top of the address
    // space. The end is exclusive: with base 0x1000 and size 0x100, 0x10FF is inside and 0x1100 is
    // not.
    if (address >= m.base && address - m.base < m.size) {
      module.base = m.base;
      std::strncpy(module.path, m.path.c_str(), sizeof module.path - 1);
      // strncpy writes no terminator when the path fills the space, so the last byte is set by
      // hand; path_cut then tells that characters were lost.
      module.path[sizeof module.path - 1] = '\0';
      module.path_cut = m.path.size() > sizeof module.path - 1;
      return true;
    }
  }
  return false;
}

bool FakePlatform::QueryOwnModule(platform::ModuleInfo& module) {
  // Record stands first so that the call is logged even when there are no modules.
  if (Record("QueryOwnModule") || modules.empty()) return false;
  module.base = modules.front().base;
  std::strncpy(module.path, modules.front().path.c_str(), sizeof module.path - 1);
  module.path[sizeof module.path - 1] = '\0';
  module.path_cut = modules.front().path.size() > sizeof module.path - 1;
  return true;
}

const char* FakePlatform::GetEnvironment(const char* name) {
  if (Record(std::string("GetEnvironment ") + name)) return nullptr;
  auto it = environment.find(name);
  // The pointer leads into the map's own string and holds until that entry is changed or removed.
  // A variable set to the empty text gives "", not null.
  return it == environment.end() ? nullptr : it->second.c_str();
}

void FakePlatform::ShowMessageBox(const char* text, const char* title, std::uint32_t style) {
  calls.push_back("ShowMessageBox");
  message_boxes.push_back({text, title, style});
}

void FakePlatform::GetLongFileName(const char* path, char (&buffer)[261]) {
  calls.push_back(std::string("GetLongFileName ") + path);
  auto it = long_names.find(path);
  // The conditional makes a temporary string in both cases; binding it to the reference keeps it
  // alive until the copy is done.
  const std::string& name = it == long_names.end() ? std::string(path) : it->second;
  std::strncpy(buffer, name.c_str(), sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
}

bool FakePlatform::ReadLocaleOverride(const char* long_name, platform::LocaleCode& code) {
  calls.push_back(std::string("ReadLocaleOverride ") + long_name);
  // Cleared before the lookup, so that a false result leaves an empty code.
  code[0] = '\0';
  auto it = locale_overrides.find(long_name);
  if (it == locale_overrides.end()) return false;
  std::strncpy(code, it->second.c_str(), sizeof code - 1);
  code[sizeof code - 1] = '\0';
  return true;
}

bool FakePlatform::GetLanguageAbbreviation(platform::LocaleCode& code) {
  calls.push_back("GetLanguageAbbreviation");
  code[0] = '\0';
  if (!thread_language) return false;
  std::strncpy(code, thread_language->c_str(), sizeof code - 1);
  code[sizeof code - 1] = '\0';
  return true;
}

platform::CandidateNaming FakePlatform::SatelliteNaming() {
  return naming;
}

platform::MessageStore FakePlatform::MessageTexts() {
  return message_store;
}

// As resource modules, the fake holds message files: the texts of `files`, read and checked as
// everywhere, through the fake's own file calls.
platform::MessageModule FakePlatform::LoadMessageModule(const char* name) {
  calls.push_back(std::string("LoadMessageModule ") + name);
  const platform::MessageModule module = LoadMessageFile(name, *this);
  // A failed load is not counted, so the count goes back to 0 when the successful loads have been
  // freed.
  if (module != platform::kNoMessageModule) ++loaded_modules;
  return module;
}

std::size_t FakePlatform::LoadModuleString(platform::MessageModule module, std::uint16_t number,
                                           char* buffer, std::size_t buffer_size) {
  // Leaving these entries out shifts the index of the calls after them, so an injection index
  // holds for one setting of record_text_fetches.
  if (record_text_fetches) calls.push_back("LoadModuleString " + std::to_string(number));
  return LoadedFileMessage(module, number, buffer, buffer_size);
}

void FakePlatform::FreeMessageModule(platform::MessageModule module) {
  calls.push_back("FreeMessageModule");
  --loaded_modules;
  FreeMessageFile(module);
}

std::size_t FakePlatform::LoadOwnString(std::uint16_t number, char* buffer,
                                        std::size_t buffer_size) {
  if (record_text_fetches) calls.push_back("LoadOwnString " + std::to_string(number));
  return CopyOwnMessage(number, buffer, buffer_size);
}

void FakePlatform::ConvertToOem(char* text) {
  calls.push_back("ConvertToOem");
  for (char* p = text; *p != '\0'; ++p) {
    auto it = oem_bytes.find(*p);
    if (it != oem_bytes.end()) *p = it->second;
  }
}

void FakePlatform::GetLocaleFacts(platform::LocaleFacts& facts) {
  calls.push_back("GetLocaleFacts");
  facts = locale_facts;
}

std::uint32_t FakePlatform::GetFileSize(const char* path, std::size_t& size) {
  // On failure `size` is left as the caller had it, unlike in ReadWholeFile. A code in file_errors
  // plays no part here, so the size can be given and the read still fail.
  if (Record(std::string("GetFileSize ") + path)) return injection.code;
  auto it = files.find(path);
  if (it == files.end()) return platform::kErrorFileNotFound;
  size = it->second.size();
  return 0;
}

std::uint32_t FakePlatform::ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                                          std::size_t& size) {
  const bool fail = Record(std::string("ReadWholeFile ") + path);
  size = 0;
  if (fail) return injection.code;
  auto it = files.find(path);
  if (it == files.end()) return platform::kErrorFileNotFound;
  auto failed = file_errors.find(path);
  // This is reached for paths in `files` alone: a path listed only in file_errors is reported as
  // not found.
  if (failed != file_errors.end()) return failed->second;
  // A file that does not fit is refused whole; nothing is copied and the size stays 0.
  if (it->second.size() > capacity) return platform::kErrorFileTooLarge;
  std::memcpy(buffer, it->second.data(), it->second.size());
  size = it->second.size();
  return 0;
}

ScopedFakePlatform::ScopedFakePlatform() {
  // The reset comes first, so the fake starts without state an earlier test left behind.
  ResetProcessState();
  platform::SetPlatform(&fake_);
}

ScopedFakePlatform::~ScopedFakePlatform() {
  // A satellite source the fake loaded goes back to the fake.
  ResetProcessState();
  // The body of the destructor runs before fake_ is destroyed, so the platform pointer is
  // withdrawn while the object still exists.
  platform::SetPlatform(nullptr);
}

std::int32_t RunFrame(const ModuleTable& table, const std::function<void()>& body) {
  try {
    // Two try blocks are needed: HandleTrappedFailure runs inside the inner handler and ends in
    // ExitProcess, and an exception thrown there is not seen by other handlers of the same try.
    // The outer block catches FakeExit from there as well as from the body or the shutdown.
    try {
      ConsoleProgram = true;
      ProgramStartup(table);
      body();
      ProgramShutdown();
    } catch (const RaisedFailure& raised) {
      HandleTrappedFailure(raised);
    }
  } catch (const FakeExit& exit) {
    return exit.status;
  }
  return -1;  // not reached: every path ends in ExitProcess
}

}  // namespace tenreals::testing
