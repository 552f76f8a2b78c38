// The platform layer: the one place where the support library meets the operating system.
//
// Everything the programs ask of the system goes through `Platform`. The library holds one
// current implementation (POSIX with Linux, Win32 or WASI, chosen at build time); tests install a
// scripted fake with `SetPlatform` to make any call fail, give any file type, deliver input in any
// chunking and record every write. No other file of the project includes an operating-system
// header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tenreals::platform {

// A system handle. On POSIX it is a file descriptor.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// The ids of the three standard handles.
inline constexpr std::int32_t kStdInputId = -10;
inline constexpr std::int32_t kStdOutputId = -11;
inline constexpr std::int32_t kStdErrorId = -12;

// What `GetFileType` answers.
inline constexpr std::uint32_t kFileTypeUnknown = 0;
inline constexpr std::uint32_t kFileTypeDisk = 1;
inline constexpr std::uint32_t kFileTypeChar = 2;
inline constexpr std::uint32_t kFileTypePipe = 3;

// System error codes, numbered as on Windows on every platform, so that one failure reads the
// same everywhere. The POSIX layer maps each errno to one of these (see error_codes.h).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorFileTooLarge = 223;
inline constexpr std::uint32_t kErrorNoData = 232;

// Platform fault codes, as the Windows structured faults number them.
inline constexpr std::uint32_t kStatusBreakpoint = 0x80000003u;
inline constexpr std::uint32_t kStatusAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kStatusIllegalInstruction = 0xC000001Du;
inline constexpr std::uint32_t kStatusArrayBoundsExceeded = 0xC000008Cu;
inline constexpr std::uint32_t kStatusFloatDenormalOperand = 0xC000008Du;
inline constexpr std::uint32_t kStatusFloatDivideByZero = 0xC000008Eu;
inline constexpr std::uint32_t kStatusFloatInexactResult = 0xC000008Fu;
inline constexpr std::uint32_t kStatusFloatInvalidOperation = 0xC0000090u;
inline constexpr std::uint32_t kStatusFloatOverflow = 0xC0000091u;
inline constexpr std::uint32_t kStatusFloatStackCheck = 0xC0000092u;
inline constexpr std::uint32_t kStatusFloatUnderflow = 0xC0000093u;
inline constexpr std::uint32_t kStatusIntegerDivideByZero = 0xC0000094u;
inline constexpr std::uint32_t kStatusIntegerOverflow = 0xC0000095u;
inline constexpr std::uint32_t kStatusPrivilegedInstruction = 0xC0000096u;
inline constexpr std::uint32_t kStatusStackOverflow = 0xC00000FDu;
inline constexpr std::uint32_t kStatusControlCExit = 0xC000013Au;
// A C++ exception that is not a failure of this system reached the top.
inline constexpr std::uint32_t kStatusForeignException = 0xE0000001u;

// A fault as the platform reports it: its code, the code position at which it happened and its
// parameters (for an access violation: parameter 0 is 0 for a read and 1 for a write, parameter 1
// the address accessed).
struct FaultRecord {
  std::uint32_t code = 0;
  std::uintptr_t position = 0;
  std::uint32_t parameter_count = 0;
  std::uintptr_t parameters[2] = {0, 0};
};

// Receives a processor fault. It runs on the faulting thread, possibly on an alternate stack, and
// never returns.
using FaultSink = void (*)(const FaultRecord& fault);

// The loaded module (the program itself, or a shared library) that holds a code position.
struct ModuleInfo {
  std::uintptr_t base = 0;  // where the module's image starts in memory (on Windows its handle)
  char path[261] = {};      // its full file name, cut to 260 characters
  bool path_cut = false;    // the full file name did not fit: `path` names another file
};

// A locale code: up to four characters and a NUL byte.
inline constexpr std::size_t kCodeCapacity = 5;
using LocaleCode = char[kCodeCapacity];

// How the file name of a candidate satellite message source is formed from the program's full
// file name.
enum class CandidateNaming {
  // Linux: the last path component's last "." is replaced with "." and the code; a last
  // component without "." gets "." and the code appended. A "." in a directory name never counts.
  kAppendWithoutDot,
  // Windows: everything after the last "." of the whole name, which may lie in a directory name,
  // is replaced by the code; without a "." there is no candidate.
  kReplaceAfterLastDot,
};

// A loaded satellite message source: a resource-only module on Windows, a checked message file
// held in memory elsewhere. 0 is none.
using MessageModule = std::uintptr_t;
inline constexpr MessageModule kNoMessageModule = 0;

// Where a system keeps its message texts.
enum class MessageStore {
  // Satellite message files (docs/message-files.md), read whole, and the table compiled into the
  // program: what the message source does itself.
  kTextFiles,
  // Windows: resource-only modules and the program's own string table, through the system.
  kResourceModules,
};

// What the report needs of the user's locale: whether the system uses a double-byte character
// set and, if so, the lead-byte ranges of its ANSI code page (pairs, first..last, up to five).
struct LocaleFacts {
  bool double_byte = false;
  std::uint8_t lead_byte_ranges[10] = {};
  int range_count = 0;
  bool IsLeadByte(unsigned char byte) const;
};

// The styles of a message box.
inline constexpr std::uint32_t kMessageBoxOk = 0x0000;
inline constexpr std::uint32_t kMessageBoxIconError = 0x0010;
inline constexpr std::uint32_t kMessageBoxTaskModal = 0x2000;

// What the system's code allows, as constants for the layers above, which test for no system
// themselves.
#if defined(__wasm__)
// Under WebAssembly the code lies out of the program's reach: a processor fault (an access
// violation, an integer division by zero) ends the instance in the host, and no code of the
// program runs after it; a function cannot take its return address.
inline constexpr bool kFaultsCanBeCaught = false;
inline constexpr bool kPlacesAreCallerSites = true;
#else
// A processor fault can reach a fault sink; a place is a return address.
inline constexpr bool kFaultsCanBeCaught = true;
inline constexpr bool kPlacesAreCallerSites = false;
#endif
// The place macros (support/base/place.h) lie below this layer and take their form from the
// build's definition TENREALS_CALLER_SITE_PLACES, which support/CMakeLists.txt sets with the
// platform's sources. Both must tell the same.
#if defined(TENREALS_CALLER_SITE_PLACES)
static_assert(kPlacesAreCallerSites,
              "TENREALS_CALLER_SITE_PLACES set for a system with return addresses");
#else
static_assert(!kPlacesAreCallerSites,
              "TENREALS_CALLER_SITE_PLACES not set for a system of caller sites");
#endif

// Whether a byte separates the components of a path on this system ("/"; on Windows "\" and "/").
bool IsPathSeparator(char c);

// The one interface to the operating system. It has two halves:
//
// - the system calls, which every system writes (pure: a port cannot forget one);
// - the host conventions that only Windows gives a meaning to (a keyboard test, the registry's
//   overrides, message boxes, code pages, short and long file names, resource modules). Each has
//   its default behaviour here, written once (platform.cpp): what a system without that
//   convention does. Only the Win32 layer overrides them.
//
// A new system implements the first half and SystemPlatform(); see docs/platform.md, "Adding a
// system".
class Platform {
 public:
  virtual ~Platform() = default;

  // ===== The system calls =====

  // --- standard handles and their streams ---
  // The handle for a standard id, or kInvalidHandle.
  virtual Handle GetStdHandle(std::int32_t id) = 0;
  // One of the kFileType* values.
  virtual std::uint32_t GetFileType(Handle handle) = 0;
  // Reads up to `size` bytes. Returns 0 and the count read (0 at end of input), or an error code.
  virtual std::uint32_t ReadFile(Handle handle, void* buffer, std::uint32_t size,
                                 std::uint32_t& read) = 0;
  // Writes `size` bytes in one call. Returns 0 and the count written, or an error code. The
  // count may be short; WriteAll below writes the rest.
  virtual std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t size,
                                  std::uint32_t& written) = 0;
  // Releases a handle.
  virtual void CloseHandle(Handle handle) = 0;

  // --- faults and the end of the process ---
  // Routes the processor's faults (access violation, stack overflow, illegal instruction,
  // integer division by zero) to `sink`; nullptr restores the system's default handling. A
  // system whose faults never reach the program (kFaultsCanBeCaught false) does nothing.
  virtual void SetFaultSink(FaultSink sink) = 0;
  // Ends the process with this status. Does not return.
  [[noreturn]] virtual void ExitProcess(std::int32_t status) = 0;

  // --- modules ---
  // The module that holds `address`; false when no module holds it.
  virtual bool QueryModule(std::uintptr_t address, ModuleInfo& module) = 0;
  // The running program's own module, with its full file name.
  virtual bool QueryOwnModule(ModuleInfo& module) = 0;

  // --- the environment and whole files (what the message source reads by default) ---
  // The value of an environment variable, or nullptr when it is not set. The text stays valid
  // until the next call.
  virtual const char* GetEnvironment(const char* name) = 0;
  // The size of a file in bytes. Returns 0, or an error code (kErrorFileNotFound and so on).
  virtual std::uint32_t GetFileSize(const char* path, std::size_t& size) = 0;
  // Reads a whole regular file into `buffer`. Returns 0 and its size, or an error code; a file
  // larger than `capacity` fails with kErrorFileTooLarge, one that is no regular file with
  // kErrorAccessDenied. The file is opened and closed within the call.
  virtual std::uint32_t ReadWholeFile(const char* path, char* buffer, std::size_t capacity,
                                      std::size_t& size) = 0;

  // ===== The host conventions that only Windows gives a meaning to: each has its default =====

  // --- the machine settings read at start-up ---
  // The keyboard type (which 0) or subtype (which 1); 0 where the system cannot tell, so that
  // the mask override is never read.
  virtual std::int32_t GetKeyboardType(std::int32_t which);
  // Opens the run-time settings key and reads the value "FPUMaskValue" into `value` (at most 4
  // bytes; a longer or missing value leaves it unchanged). False when the key cannot be opened;
  // by default there is no key.
  virtual bool ReadMaskOverride(std::uint8_t (&value)[4]);

  // --- the end of a failure ---
  // The platform's last-chance filter: true when it declines, leaving the failure to the system.
  // By default there is no filter, and the trap never declines.
  virtual bool LastChanceFilterDeclines(const FaultRecord& fault);
  // Shows a text in a message box (a program that is not a console program); by default nothing
  // is shown.
  virtual void ShowMessageBox(const char* text, const char* title, std::uint32_t style);

  // --- file names and the message locale ---
  // The long form of a full file name into `buffer` (at most 260 characters and a NUL byte); by
  // default, and where the system cannot tell it, the name as it is.
  virtual void GetLongFileName(const char* path, char (&buffer)[261]);
  // The locale override that the machine's settings give for a program's long file name; false
  // (and the empty code) when there is none, as by default.
  virtual bool ReadLocaleOverride(const char* long_name, LocaleCode& code);
  // The three-letter abbreviation of the language of the running thread's locale (the empty code
  // when the system cannot tell it). False when the system has no locale of its own, as by
  // default: the message source then takes the language from the environment.
  virtual bool GetLanguageAbbreviation(LocaleCode& code);
  // How this system names a candidate satellite message source; by default kAppendWithoutDot.
  virtual CandidateNaming SatelliteNaming();

  // --- message texts as resources ---
  // Where this system keeps the message texts. By default in text files: the message source
  // reads a satellite message file with ReadWholeFile and takes the program's own texts from the
  // table compiled into it, and the four calls below are never made.
  virtual MessageStore MessageTexts();
  // kResourceModules: loads a candidate satellite message source for its texts only;
  // kNoMessageModule when it is missing or unusable.
  virtual MessageModule LoadMessageModule(const char* name);
  // kResourceModules: copies the text of `number` from a loaded source into `buffer`, cut to
  // buffer_size - 1 bytes and ended with a NUL byte, and returns its length; 0 when the source
  // does not hold it. buffer_size is at least 1.
  virtual std::size_t LoadModuleString(MessageModule module, std::uint16_t number, char* buffer,
                                       std::size_t buffer_size);
  // kResourceModules: releases a loaded satellite message source.
  virtual void FreeMessageModule(MessageModule module);
  // kResourceModules: the same as LoadModuleString, from the program's own resources.
  virtual std::size_t LoadOwnString(std::uint16_t number, char* buffer, std::size_t buffer_size);

  // --- code pages ---
  // Converts a NUL-ended text, in place, from the ANSI to the OEM code page; by default there is
  // one code page, and the text stays as it is.
  virtual void ConvertToOem(char* text);
  // The double-byte facts of the user's locale; by default no double-byte character set.
  virtual void GetLocaleFacts(LocaleFacts& facts);
};

// Hands all `size` bytes to `handle`: one WriteFile, and after a short count further ones for
// the rest, until every byte is taken or a call fails. Returns 0, or the code of the call that
// failed; a call that takes nothing and reports no error counts as failing with
// kErrorGenFailure. Every write of the library goes through here, on every platform.
std::uint32_t WriteAll(Platform& system, Handle handle, const void* buffer, std::uint32_t size);

// The system's own implementation.
Platform& SystemPlatform();

namespace detail {
// The implementation installed; nullptr until the first use, or after SetPlatform(nullptr).
extern Platform* current_platform;
// Installs the system's own implementation and returns it.
Platform& InstallSystemPlatform();
}  // namespace detail

// The platform the library uses now. Every system call asks for it: once one is installed, it is
// a load.
inline Platform& CurrentPlatform() {
  Platform* current = detail::current_platform;
  if (current == nullptr) [[unlikely]]
    return detail::InstallSystemPlatform();
  return *current;
}
// Installs another implementation (tests); nullptr restores the system's own.
void SetPlatform(Platform* platform);

}  // namespace tenreals::platform
