// The Win32 implementation of the platform layer: handles and streams, machine settings,
// modules and file names, message texts, code pages and the end of the process. The faults are in
// win32_faults.cpp.
#include "support/platform/win32_platform.h"

#include <cstring>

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

// --- what a satellite module must be before the system loads it ---
//
// The system's loader and LoadStringA trust a module's headers: a file that merely begins like a
// module, or a module cut short, makes them read past the file's end, which ends the run or is
// recovered from only inside the loader. So a candidate is read first, as a mapped file, and
// loaded only when everything LoadStringA walks lies inside it: the headers, the section that
// holds each resource structure, the resource directory down to every string block of every
// language, and the sixteen counted texts of each block.

// The bytes of a mapped file, read only inside their bounds.
class FileBytes {
 public:
  FileBytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Little-endian fields; the caller has made sure that they lie inside.
  std::uint32_t U16(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  std::uint32_t U32(std::uint64_t offset) const { return U16(offset) | (U16(offset + 2) << 16); }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

constexpr std::uint32_t kResourceStringType = 6;  // RT_STRING
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

class ModuleCheck {
 public:
  explicit ModuleCheck(const FileBytes& file) : file_(file) {}

  // True when the file is a module with at least one string block, all of them whole.
  bool Sound() {
    if (!file_.Holds(0, 0x40) || file_.U16(0) != 0x5A4D /* MZ */) return false;
    const std::uint64_t header = file_.U32(0x3C);
    if (!file_.Holds(header, 24) || file_.U32(header) != 0x00004550 /* PE\0\0 */) return false;
    section_count_ = file_.U16(header + 6);
    const std::uint64_t optional = header + 24;
    const std::uint64_t optional_size = file_.U16(header + 20);
    if (!file_.Holds(optional, optional_size) || optional_size < 2) return false;
    std::uint64_t directories = 0;
    std::uint64_t count_field = 0;
    switch (file_.U16(optional)) {
      case 0x10B:  // 32-bit
        count_field = optional + 92;
        directories = optional + 96;
        break;
      case 0x20B:  // 64-bit
        count_field = optional + 108;
        directories = optional + 112;
        break;
      default:
        return false;
    }
    // The resource directory is the third entry of the data directories.
    const std::uint64_t resource_entry = directories + 2 * 8;
    if (resource_entry + 8 > optional + optional_size || file_.U32(count_field) < 3) return false;
    sections_ = optional + optional_size;
    if (!file_.Holds(sections_, std::uint64_t{section_count_} * 40)) return false;
    resource_start_ = file_.U32(resource_entry);
    resource_size_ = file_.U32(resource_entry + 4);
    if (resource_start_ == 0 || resource_size_ == 0) return false;

    // The types: the string type's names (the block numbers), each with its languages.
    std::uint32_t types = 0;
    std::uint64_t type_entries = 0;
    if (!Directory(0, types, type_entries)) return false;
    std::uint32_t blocks = 0;
    for (std::uint32_t i = 0; i < types; ++i) {
      const std::uint64_t entry = type_entries + std::uint64_t{i} * 8;
      if (file_.U32(entry) != kResourceStringType) continue;
      if (!StringType(file_.U32(entry + 4), blocks)) return false;
    }
    return blocks > 0;
  }

 private:
  // The file offset of `length` bytes at a relative virtual address; false unless they lie
  // inside the raw data of one section, and that raw data inside the file.
  bool FileOffset(std::uint64_t address, std::uint64_t length, std::uint64_t& offset) const {
    for (std::uint32_t i = 0; i < section_count_; ++i) {
      const std::uint64_t section = sections_ + std::uint64_t{i} * 40;
      const std::uint64_t start = file_.U32(section + 12);
      const std::uint64_t raw_size = file_.U32(section + 16);
      const std::uint64_t raw_start = file_.U32(section + 20);
      if (address < start || address - start >= raw_size) continue;
      if (length > raw_size - (address - start) || !file_.Holds(raw_start, raw_size)) return false;
      offset = raw_start + (address - start);
      return true;
    }
    return false;
  }

  // A directory of the resource tree at `at` (from the tree's start): its entries, all inside.
  bool Directory(std::uint64_t at, std::uint32_t& entries, std::uint64_t& first) const {
    std::uint64_t offset = 0;
    if (at + 16 > resource_size_ || !FileOffset(resource_start_ + at, 16, offset)) return false;
    entries = file_.U16(offset + 12) + file_.U16(offset + 14);
    const std::uint64_t length = 16 + std::uint64_t{entries} * 8;
    if (at + length > resource_size_ || !FileOffset(resource_start_ + at, length, offset)) {
      return false;
    }
    first = offset + 16;
    return true;
  }

  // The names of the string type: every one a directory of languages, every language a whole
  // string block.
  bool StringType(std::uint32_t link, std::uint32_t& blocks) const {
    if ((link & kSubdirectoryBit) == 0) return false;
    std::uint32_t names = 0;
    std::uint64_t name_entries = 0;
    if (!Directory(link & ~kSubdirectoryBit, names, name_entries)) return false;
    for (std::uint32_t i = 0; i < names; ++i) {
      const std::uint32_t name_link = file_.U32(name_entries + std::uint64_t{i} * 8 + 4);
      if ((name_link & kSubdirectoryBit) == 0) return false;
      std::uint32_t languages = 0;
      std::uint64_t language_entries = 0;
      if (!Directory(name_link & ~kSubdirectoryBit, languages, language_entries)) return false;
      for (std::uint32_t j = 0; j < languages; ++j) {
        const std::uint32_t data_link = file_.U32(language_entries + std::uint64_t{j} * 8 + 4);
        if ((data_link & kSubdirectoryBit) != 0 || !StringBlock(data_link)) return false;
        ++blocks;
      }
    }
    return true;
  }

  // A data entry of the tree and the block it describes: sixteen texts, each a 16-bit count of
  // UTF-16 units and those units, all inside the block.
  bool StringBlock(std::uint32_t at) const {
    std::uint64_t entry = 0;
    if (at + std::uint64_t{16} > resource_size_ || !FileOffset(resource_start_ + at, 16, entry)) {
      return false;
    }
    const std::uint64_t size = file_.U32(entry + 4);
    std::uint64_t block = 0;
    if (!FileOffset(file_.U32(entry), size, block)) return false;
    std::uint64_t used = 0;
    for (int text = 0; text < 16; ++text) {
      if (used + 2 > size) return false;
      used += 2 + 2 * std::uint64_t{file_.U16(block + used)};
      if (used > size) return false;
    }
    return true;
  }

  const FileBytes& file_;
  std::uint32_t section_count_ = 0;
  std::uint64_t sections_ = 0;
  std::uint64_t resource_start_ = 0;
  std::uint64_t resource_size_ = 0;
};

// Whether the file of that name is a module whose string tables LoadStringA can read whole.
bool SoundMessageModule(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool sound = false;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
      static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
    // An empty file cannot be mapped; it is no module either.
    if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        const FileBytes bytes(static_cast<const unsigned char*>(view),
                              static_cast<std::size_t>(size.QuadPart));
        sound = ModuleCheck(bytes).Sound();
        UnmapViewOfFile(view);
      }
      ::CloseHandle(mapping);
    }
  }
  ::CloseHandle(file);
  return sound;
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
  // A file that is no module, a module cut short or one whose texts lie outside it does not
  // load; nor does one without a string table, which holds no text, as a message file without
  // entries does not load.
  if (!SoundMessageModule(name)) return kNoMessageModule;
  // For its resources only: no code of it runs.
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return kNoMessageModule;
  return reinterpret_cast<MessageModule>(module);
}

std::size_t Win32Platform::LoadModuleString(MessageModule module, std::uint16_t number,
                                            char* buffer, std::size_t buffer_size) {
  const int length = LoadStringA(reinterpret_cast<HINSTANCE>(module), number, buffer,
                                 static_cast<int>(buffer_size));
  if (length <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(length);
}

void Win32Platform::FreeMessageModule(MessageModule module) {
  FreeLibrary(reinterpret_cast<HMODULE>(module));
}

std::size_t Win32Platform::LoadOwnString(std::uint16_t number, char* buffer,
                                         std::size_t buffer_size) {
  return LoadModuleString(reinterpret_cast<MessageModule>(GetModuleHandleA(nullptr)), number,
                          buffer, buffer_size);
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
