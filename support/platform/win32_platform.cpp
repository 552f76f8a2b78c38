// The Win32 implementation of the platform layer: handles and streams, machine settings,
// modules and file names, message texts, code pages and the end of the process. The faults are in
// win32_faults.cpp.
#include "support/platform/win32_platform.h"

#include <cstdlib>
#include <cstring>

#include "support/platform/resource_module.h"

namespace tenreals::platform {

namespace {

HANDLE ToSystem(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The run-time settings key of the support library, and the keys that may hold a locale override,
// in the order they are tried.
constexpr const char kSettingsKey[] = "Software\\Tenreals\\Console Support";
struct OverrideKey {
  HKEY root;
  const char* path;
};
const OverrideKey kOverrideKeys[] = {
    {HKEY_CURRENT_USER, "Software\\Tenreals\\Language Override"},
    {HKEY_LOCAL_MACHINE, "Software\\Tenreals\\Language Override"},
    {HKEY_CURRENT_USER, "Software\\Tenreals\\Console Support\\Language Override"},
};
// Querying values, enumerating and watching sub-keys, and the rights to delete the key and to
// change its permissions and owner.
constexpr REGSAM kOverrideAccess = 0xF0019;

// Reads at most `size` bytes of a value; false when it is missing or longer.
bool QueryValue(HKEY key, const char* name, BYTE* data, DWORD size, DWORD& length) {
  length = size;
  return RegQueryValueExA(key, name, nullptr, nullptr, data, &length) == ERROR_SUCCESS;
}

using LongPathNameFunction = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);

// GetLongPathNameA where kernel32 offers it.
LongPathNameFunction FindLongPathName() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  FARPROC found = GetProcAddress(kernel, "GetLongPathNameA");
  return reinterpret_cast<LongPathNameFunction>(reinterpret_cast<void (*)()>(found));
}

// The length of the part of a full name that stays as it is: "C:\" of a drive, or
// "\\server\share\" of a network path; 0 when the name is neither.
std::size_t RootLength(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= 3 && path[1] == ':' && path[2] == '\\') return 3;
  if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
    int separators = 0;
    for (std::size_t i = 2; i < length; ++i) {
      if (path[i] == '\\' && ++separators == 2) return i + 1;
    }
  }
  return 0;
}

// The long name from FindFirstFileA, component by component; false if any step fails.
bool LongNameByComponents(const char* path, char (&buffer)[261]) {
  const std::size_t root = RootLength(path);
  if (root == 0) return false;
  char result[MAX_PATH + 1];
  std::memcpy(result, path, root);
  std::size_t length = root;
  const char* rest = path + root;
  while (*rest != '\0') {
    const char* end = std::strchr(rest, '\\');
    const std::size_t component =
        end != nullptr ? static_cast<std::size_t>(end - rest) : std::strlen(rest);
    // The name so far with the short component, asked for its long name.
    char query[MAX_PATH + 1];
    if (length + component >= sizeof query) return false;
    std::memcpy(query, result, length);
    std::memcpy(query + length, rest, component);
    query[length + component] = '\0';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(query, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    const std::size_t name_length = std::strlen(found.cFileName);
    if (length + name_length + 1 >= sizeof result) return false;
    std::memcpy(result + length, found.cFileName, name_length);
    length += name_length;
    if (end == nullptr) break;
    result[length++] = '\\';
    rest = end + 1;
  }
  if (length >= sizeof buffer) return false;
  result[length] = '\0';
  std::memcpy(buffer, result, length + 1);
  return true;
}

// A module's full file name into module.path, at most 260 characters; a longer one is cut, and
// says so. False when the system gives no name.
bool ModuleFileName(HMODULE holder, ModuleInfo& module) {
  // The buffer holds 261 characters: a name of 260 fits with its NUL byte, and a count of 261
  // (the whole buffer) tells one that was cut.
  const DWORD length = GetModuleFileNameA(holder, module.path, sizeof module.path);
  module.path[sizeof module.path - 1] = '\0';
  module.path_cut = length >= sizeof module.path;
  if (length == 0) module.path[0] = '\0';
  return length != 0;
}

// --- satellite message modules ---
//
// The system's loader and LoadStringA read a module by rules of their own (how an id is
// compared, which bytes an address names when the headers or sections overlap), and trust
// its headers: a check beforehand could only guess at those rules, and a module it passed could
// still be read otherwise. So the system never reads a satellite module: it is read whole into
// memory once, the walk of resource_module.h decides whether it is sound, and every text is read
// from those same bytes by that same walk.

// A loaded module: its size and layout, then its bytes, in one block.
struct LoadedModule {
  std::size_t size;
  ResourceModuleLayout layout;
  unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

// Reads a whole file of at most kMessageModuleSizeLimit bytes into a new block, through the
// layer's own whole-file calls (which read only a disk file); nullptr when it is empty, larger,
// or cannot be read whole.
LoadedModule* ReadWholeModule(Platform& system, const char* name) {
  std::size_t length = 0;
  if (system.GetFileSize(name, length) != 0 || length == 0 || length > kMessageModuleSizeLimit) {
    return nullptr;
  }
  auto* module = static_cast<LoadedModule*>(std::malloc(sizeof(LoadedModule) + length));
  if (module == nullptr) return nullptr;
  std::size_t read = 0;
  if (system.ReadWholeFile(name, reinterpret_cast<char*>(module->Data()), length, read) != 0 ||
      read != length) {
    std::free(module);
    return nullptr;
  }
  module->size = length;
  return module;
}

// A text of a module as the ANSI code page writes it, cut at a whole character to fit
// buffer_size - 1 bytes, as LoadStringA gives a text of the program's own table.
std::size_t CopyModuleText(const ModuleText& text, char* buffer, std::size_t buffer_size) {
  std::size_t length = 0;
  std::uint32_t i = 0;
  const auto unit = [&](std::uint32_t at) {
    return static_cast<wchar_t>(text.units[2 * at] | (text.units[2 * at + 1] << 8));
  };
  while (i < text.count) {
    wchar_t units[2] = {unit(i), 0};
    int unit_count = 1;
    if (units[0] >= 0xD800 && units[0] < 0xDC00 && i + 1 < text.count) {
      units[1] = unit(i + 1);
      if (units[1] >= 0xDC00 && units[1] < 0xE000) unit_count = 2;
    }
    char piece[8];
    int piece_length = 1;
    // Every ANSI code page of Windows writes ASCII as it is.
    if (units[0] < 0x80) {
      piece[0] = static_cast<char>(units[0]);
    } else {
      piece_length =
          WideCharToMultiByte(CP_ACP, 0, units, unit_count, piece, sizeof piece, nullptr, nullptr);
      if (piece_length <= 0) {
        piece[0] = '?';
        piece_length = 1;
      }
    }
    if (static_cast<std::size_t>(piece_length) > buffer_size - 1 - length) break;
    std::memcpy(buffer + length, piece, static_cast<std::size_t>(piece_length));
    length += static_cast<std::size_t>(piece_length);
    i += static_cast<std::uint32_t>(unit_count);
  }
  buffer[length] = '\0';
  return length;
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

Handle Win32Platform::GetStdHandle(std::int32_t id) {
  HANDLE handle = ::GetStdHandle(static_cast<DWORD>(id));
  // Only a failure is the invalid handle. A process without a standard handle gets NULL, which
  // the streams use like any other handle: its reads and writes fail with the system's code.
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return reinterpret_cast<Handle>(handle);
}

std::uint32_t Win32Platform::GetFileType(Handle handle) {
  return ::GetFileType(ToSystem(handle)) & ~static_cast<DWORD>(FILE_TYPE_REMOTE);
}

std::uint32_t Win32Platform::ReadFile(Handle handle, void* buffer, std::uint32_t size,
                                      std::uint32_t& read_count) {
  DWORD count = 0;
  const BOOL done = ::ReadFile(ToSystem(handle), buffer, size, &count, nullptr);
  read_count = count;
  // The end of a pipe is ERROR_BROKEN_PIPE (109), which the stream takes as the end of input.
  return done ? 0 : GetLastError();
}

std::uint32_t Win32Platform::WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                                       std::uint32_t& written) {
  DWORD count = 0;
  const BOOL done = ::WriteFile(ToSystem(handle), buffer, size, &count, nullptr);
  written = count;
  return done ? 0 : GetLastError();
}

void Win32Platform::CloseHandle(Handle handle) {
  ::CloseHandle(ToSystem(handle));
}

std::int32_t Win32Platform::GetKeyboardType(std::int32_t which) {
  return ::GetKeyboardType(which);
}

bool Win32Platform::ReadMaskOverride(std::uint8_t (&value)[4]) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  // A value that cannot be read into four bytes leaves the buffer as it was filled.
  BYTE data[4];
  DWORD length = 0;
  if (QueryValue(key, "FPUMaskValue", data, sizeof data, length)) {
    std::memcpy(value, data, length);
  }
  RegCloseKey(key);
  return true;
}

void Win32Platform::ExitProcess(std::int32_t status) {
  ::ExitProcess(static_cast<UINT>(status));
}

void Win32Platform::ShowMessageBox(const char* text, const char* title, std::uint32_t style) {
  MessageBoxA(nullptr, text, title, style);
}

bool Win32Platform::QueryModule(std::uintptr_t address, ModuleInfo& module) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0 ||
      region.State != MEM_COMMIT) {
    return false;
  }
  HMODULE holder = static_cast<HMODULE>(region.AllocationBase);
  if (!ModuleFileName(holder, module)) return false;
  module.base = reinterpret_cast<std::uintptr_t>(holder);
  return true;
}

bool Win32Platform::QueryOwnModule(ModuleInfo& module) {
  HMODULE own = GetModuleHandleA(nullptr);
  if (own == nullptr) return false;
  module.base = reinterpret_cast<std::uintptr_t>(own);
  ModuleFileName(own, module);
  return true;
}

void Win32Platform::GetLongFileName(const char* path, char (&buffer)[261]) {
  if (LongPathNameFunction long_path_name = FindLongPathName()) {
    const DWORD length = long_path_name(path, buffer, sizeof buffer);
    if (length > 0 && length < sizeof buffer) return;
  }
  if (LongNameByComponents(path, buffer)) return;
  // Any step failed: the name stays as it was given.
  std::strncpy(buffer, path, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
}

bool Win32Platform::ReadLocaleOverride(const char* long_name, LocaleCode& code) {
  code[0] = '\0';
  HKEY key = nullptr;
  bool opened = false;
  for (const OverrideKey& candidate : kOverrideKeys) {
    if (RegOpenKeyExA(candidate.root, candidate.path, 0, kOverrideAccess, &key) == ERROR_SUCCESS) {
      opened = true;
      break;
    }
  }
  if (!opened) return false;
  // At most five bytes: four characters and a NUL byte; a longer value counts as absent.
  char value[kCodeCapacity] = {};
  DWORD length = 0;
  const bool found =
      QueryValue(key, long_name, reinterpret_cast<BYTE*>(value), sizeof value, length) ||
      QueryValue(key, nullptr, reinterpret_cast<BYTE*>(value), sizeof value, length);
  RegCloseKey(key);
  if (!found) return false;
  std::size_t kept = 0;
  while (kept < length && kept < kCodeCapacity - 1 && value[kept] != '\0') {
    code[kept] = value[kept];
    ++kept;
  }
  code[kept] = '\0';
  return true;
}

// The thread's locale decides, never the environment.
bool Win32Platform::GetLanguageAbbreviation(LocaleCode& code) {
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SABBREVLANGNAME, code, kCodeCapacity) == 0) {
    code[0] = '\0';
  }
  return true;
}

CandidateNaming Win32Platform::SatelliteNaming() {
  return CandidateNaming::kReplaceAfterLastDot;
}

MessageStore Win32Platform::MessageTexts() {
  return MessageStore::kResourceModules;
}

MessageModule Win32Platform::LoadMessageModule(const char* name) {
  // A file that is no module, a module cut short or one whose texts cannot all be read does not
  // load; nor does one without a string table, which holds no text, as a message file without
  // entries does not load.
  LoadedModule* module = ReadWholeModule(*this, name);
  if (module == nullptr) return kNoMessageModule;
  if (!CheckMessageModule(module->Data(), module->size, module->layout)) {
    std::free(module);
    return kNoMessageModule;
  }
  return reinterpret_cast<MessageModule>(module);
}

std::size_t Win32Platform::LoadModuleString(MessageModule module, std::uint16_t number,
                                            char* buffer, std::size_t buffer_size) {
  auto* loaded = reinterpret_cast<LoadedModule*>(module);
  ModuleText text;
  if (!FindModuleText(loaded->Data(), loaded->size, loaded->layout, number, text)) {
    buffer[0] = '\0';
    return 0;
  }
  return CopyModuleText(text, buffer, buffer_size);
}

void Win32Platform::FreeMessageModule(MessageModule module) {
  std::free(reinterpret_cast<LoadedModule*>(module));
}

std::size_t Win32Platform::LoadOwnString(std::uint16_t number, char* buffer,
                                         std::size_t buffer_size) {
  // The program's own image, which the system loaded to run it.
  const int length =
      LoadStringA(GetModuleHandleA(nullptr), number, buffer, static_cast<int>(buffer_size));
  if (length <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(length);
}

void Win32Platform::ConvertToOem(char* text) {
  CharToOemA(text, text);
}

void Win32Platform::GetLocaleFacts(LocaleFacts& facts) {
  facts = LocaleFacts{};
  facts.double_byte = GetSystemMetrics(SM_DBCSENABLED) != 0;
  if (!facts.double_byte) return;
  // The ANSI code page of the user's locale, else the system's.
  char number[8] = {};
  UINT code_page = 0;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number) > 0) {
    for (const char* p = number; *p >= '0' && *p <= '9'; ++p) {
      code_page = code_page * 10 + static_cast<UINT>(*p - '0');
    }
  }
  if (code_page == 0) code_page = GetACP();
  CPINFO info;
  if (!GetCPInfo(code_page, &info)) return;
  for (int i = 0; i + 1 < MAX_LEADBYTES && facts.range_count < 5; i += 2) {
    if (info.LeadByte[i] == 0 && info.LeadByte[i + 1] == 0) break;
    facts.lead_byte_ranges[2 * facts.range_count] = info.LeadByte[i];
    facts.lead_byte_ranges[2 * facts.range_count + 1] = info.LeadByte[i + 1];
    ++facts.range_count;
  }
}

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace tenreals::platform
