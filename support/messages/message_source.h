// The message source: the program's own table, or a satellite message file beside the program
// chosen once at the first fetch. Internal to the message texts; the parts marked for tests exist
// only so that the tests can look inside and start over.
#pragma once

#include <cstddef>

#include "support/messages/locale_names.h"

namespace tenreals {

// A candidate file name: the program's full file name (at most 260 characters), a "." and a code
// of at most four characters, and a NUL byte.
inline constexpr std::size_t kCandidateCapacity = 260 + 1 + 4 + 1;
inline constexpr std::size_t kProgramNameLimit = 260;

// How the file name of a candidate is formed from the program's full file name.
enum class CandidateNaming {
  // Linux: the last path component's last "." is replaced with "." and the code; a last
  // component without "." gets "." and the code appended. A "." in a directory name never counts.
  kAppendWithoutDot,
  // Windows: everything after the last "." of the whole name, which may lie in a directory name,
  // is replaced by the code; without a "." there is no candidate.
  kReplaceAfterLastDot,
};

#ifdef _WIN32
inline constexpr CandidateNaming kPlatformCandidateNaming = CandidateNaming::kReplaceAfterLastDot;
#else
inline constexpr CandidateNaming kPlatformCandidateNaming = CandidateNaming::kAppendWithoutDot;
#endif

struct CandidateList {
  char names[3][kCandidateCapacity] = {};
  int count = 0;
};

// The satellite message files to try, in order: the locale override, the language abbreviation,
// its first two characters (each only when not empty). No candidate when the program name is
// empty or longer than kProgramNameLimit, when both codes are empty, or when the name's "." is
// its first character.
void MakeCandidates(const char* program_name, const char* locale_override, const char* abbreviation,
                    CandidateNaming naming, CandidateList& list);

// Files larger than this are not loaded as message files.
inline constexpr std::size_t kMessageFileSizeLimit = 16u * 1024 * 1024;

// --- for tests only ---

enum class MessageSourceKind { kNotChosen, kOwnTable, kFile };

// Where fetches are answered from now.
MessageSourceKind CurrentMessageSourceKind();
// The file name of the loaded satellite message file; empty unless one is loaded.
const char* LoadedMessageFileName();
// Releases a loaded file and forgets the choice, so that the next fetch chooses again.
void ResetMessageSourceForTesting();

}  // namespace tenreals
