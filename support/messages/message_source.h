// The message source: the program's own table, or a satellite message source beside the program
// chosen once at the first fetch. Internal to the message texts; tests look inside through the
// state.
#pragma once

#include <cstddef>

#include "support/platform/platform.h"

namespace tenreals {

// A candidate file name: the program's full file name (at most 260 characters), a "." and a code
// of at most four characters, and a NUL byte.
inline constexpr std::size_t kCandidateCapacity = 260 + 1 + 4 + 1;
inline constexpr std::size_t kProgramNameLimit = 260;

using platform::CandidateNaming;

struct CandidateList {
  char names[3][kCandidateCapacity] = {};
  int count = 0;
};

// The satellite message sources to try, in order: the locale override, the language
// abbreviation, its first two characters (each only when not empty). No candidate when the
// program name is empty or longer than kProgramNameLimit, when both codes are empty, or when the
// name's "." is its first character.
void MakeCandidates(const char* program_name, const char* locale_override, const char* abbreviation,
                    CandidateNaming naming, CandidateList& list);

// --- process-wide state ---

enum class MessageSourceKind { kNotChosen, kOwnTable, kFile };

struct MessageSourceState {
  // Where fetches are answered from now.
  MessageSourceKind kind = MessageSourceKind::kNotChosen;
  // Where the platform keeps the texts, as it said when the source was chosen: a loaded source
  // goes back the way it came.
  platform::MessageStore store = platform::MessageStore::kTextFiles;
  platform::MessageModule module = platform::kNoMessageModule;
  // The file name of the loaded satellite message source; empty unless one is loaded.
  char file_name[kCandidateCapacity] = {};
};
// A loaded satellite source belongs to the platform that loaded it: ReleaseMessageSource gives
// it back before the state starts over.
extern MessageSourceState ProcessMessageSource;

}  // namespace tenreals
