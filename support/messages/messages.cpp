/*
 * Answers message fetches by number from one source, chosen at the first fetch and kept in
 * ProcessMessageSource. The choice builds candidate file names from the program's name and the
 * locale codes and takes the first that loads; when none does, the program's own table answers.
 * The recorded store decides whether text files or the platform's modules serve both fetches and
 * release. After ReleaseMessageSource fetches still work, from the own table.
 */
#include "support/messages/messages.h"

#include <cstring>

#include "support/messages/locale_names.h"
#include "support/messages/message_file.h"
#include "support/messages/message_source.h"
#include "support/messages/own_messages.h"
#include "support/platform/platform.h"
#include "support/runtime/run_time.h"

namespace tenreals {

MessageSourceState ProcessMessageSource;

namespace {

// The capacity must be at least 1: with 0 the subtraction would wrap round and the cut would not
// happen.
void CopyCut(char* target, std::size_t capacity, const char* text, std::size_t length) {
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// With keep at most 260, the dot, up to four code characters and the NUL byte just fill
// kCandidateCapacity. The caller guarantees that bound; nothing is checked here.
void AppendCode(const char* program_name, std::size_t keep, const char* code, char* target) {
  std::memcpy(target, program_name, keep);
  std::size_t length = keep;
  target[length++] = '.';
  for (std::size_t i = 0; i < platform::kCodeCapacity - 1 && code[i] != '\0'; ++i) {
    target[length++] = code[i];
  }
  target[length] = '\0';
}

// Fits the platform's environment access to the EnvironmentLookup signature; the context pointer
// must be the Platform itself.
const char* LookUpEnvironment(const char* name, void* system) {
  return static_cast<platform::Platform*>(system)->GetEnvironment(name);
}

// The kind becomes kOwnTable before anything is tried, so each path that loads no file already
// leaves a finished choice, and later fetches do not search again.
void ChooseMessageSource() {
  ProcessMessageSource.kind = MessageSourceKind::kOwnTable;
  platform::Platform& system = platform::CurrentPlatform();
  ProcessMessageSource.store = system.MessageTexts();

  // The names below take more than a kilobyte: they live in static storage, since start-up runs
  // this when the stack may be small. It runs once.
  static platform::ModuleInfo own;
  // A cut file name names another file, perhaps in another folder: no candidate then.
  const char* program_name = ProgramOwnModule(own) && !own.path_cut ? own.path : "";
  platform::LocaleCode locale_override = {};
  if (program_name[0] != '\0') {
    static char long_name[sizeof own.path];
    system.GetLongFileName(program_name, long_name);
    // After a failed read the buffer's content is not relied on: an empty override adds no
    // candidate.
    if (!system.ReadLocaleOverride(long_name, locale_override)) locale_override[0] = '\0';
    locale_override[platform::kCodeCapacity - 1] = '\0';
  }
  // The thread's locale where the system has one (Windows), else the environment's.
  platform::LocaleCode abbreviation = {};
  if (!system.GetLanguageAbbreviation(abbreviation)) {
    AbbreviationForLocale(MessageLocaleValue(LookUpEnvironment, &system), abbreviation);
  }
  abbreviation[platform::kCodeCapacity - 1] = '\0';

  static CandidateList candidates;
  MakeCandidates(program_name, locale_override, abbreviation, system.SatelliteNaming(), candidates);
  // A text file that is missing or malformed gives kNoMessageModule, so the search moves on to the
  // next, less specific name.
  for (int i = 0; i < candidates.count; ++i) {
    ProcessMessageSource.module = ProcessMessageSource.store == platform::MessageStore::kTextFiles
                                      ? LoadMessageFile(candidates.names[i], system)
                                      : system.LoadMessageModule(candidates.names[i]);
    if (ProcessMessageSource.module != platform::kNoMessageModule) {
      CopyCut(ProcessMessageSource.file_name, sizeof ProcessMessageSource.file_name,
              candidates.names[i], std::strlen(candidates.names[i]));
      ProcessMessageSource.kind = MessageSourceKind::kFile;
      return;
    }
  }
}

// Gives the module back by the way it was loaded, then clears the handle, so a second call frees
// nothing.
void ReleaseFile() {
  if (ProcessMessageSource.module != platform::kNoMessageModule) {
    if (ProcessMessageSource.store == platform::MessageStore::kTextFiles) {
      FreeMessageFile(ProcessMessageSource.module);
    } else {
      platform::CurrentPlatform().FreeMessageModule(ProcessMessageSource.module);
    }
  }
  ProcessMessageSource.module = platform::kNoMessageModule;
  ProcessMessageSource.file_name[0] = '\0';
}

}  // namespace

// For "/opt/tr.bin" with no override and the abbreviation DEU, keep is 7 and the list is
// "/opt/tr.DEU", then "/opt/tr.DE". One override and two abbreviation names at most fill the three
// places.
void MakeCandidates(const char* program_name, const char* locale_override, const char* abbreviation,
                    CandidateNaming naming, CandidateList& list) {
  list.count = 0;
  std::size_t length = 0;
  while (length <= kProgramNameLimit && program_name[length] != '\0') ++length;
  // A name longer than the limit did not fit its buffer: whatever is built from it names another
  // file.
  if (length == 0 || length > kProgramNameLimit) return;
  if (locale_override[0] == '\0' && abbreviation[0] == '\0') return;

  // How much of the program name each candidate keeps before its "." and code.
  std::size_t keep = 0;
  // The value length stands for "no dot found", since a real dot lies at a smaller index.
  std::size_t last_dot = length;
  for (std::size_t i = length; i > 0; --i) {
    if (program_name[i - 1] == '.') {
      last_dot = i - 1;
      break;
    }
  }
  if (naming == CandidateNaming::kAppendWithoutDot) {
    std::size_t component = 0;
    for (std::size_t i = length; i > 0; --i) {
      if (program_name[i - 1] == '/') {
        component = i;
        break;
      }
    }
    // A dot in a folder name is no extension: in "/opt/app.d/prog" the last dot is at 8 and the
    // last component starts at 11, so the whole name is kept and the code is appended.
    if (last_dot == length || last_dot < component) {
      keep = length;
    } else {
      if (last_dot == 0) return;
      keep = last_dot;
    }
  } else {
    if (last_dot == length || last_dot == 0) return;
    keep = last_dot;
  }

  if (locale_override[0] != '\0') {
    AppendCode(program_name, keep, locale_override, list.names[list.count++]);
  }
  if (abbreviation[0] != '\0') {
    AppendCode(program_name, keep, abbreviation, list.names[list.count++]);
    const char two[3] = {abbreviation[0], abbreviation[1], '\0'};
    AppendCode(program_name, keep, two, list.names[list.count++]);
  }
}

std::size_t FetchMessage(std::uint16_t number, char* buffer, std::size_t buffer_size) {
  // Leaves before the source is chosen; the copying below needs room for at least the NUL byte.
  if (buffer_size == 0) return 0;
  if (ProcessMessageSource.kind == MessageSourceKind::kNotChosen) ChooseMessageSource();
  const bool text_files = ProcessMessageSource.store == platform::MessageStore::kTextFiles;
  if (ProcessMessageSource.kind == MessageSourceKind::kFile) {
    return text_files ? LoadedFileMessage(ProcessMessageSource.module, number, buffer, buffer_size)
                      : platform::CurrentPlatform().LoadModuleString(ProcessMessageSource.module,
                                                                     number, buffer, buffer_size);
  }
  // The own table: compiled in, or the program's own resources.
  return text_files ? CopyOwnMessage(number, buffer, buffer_size)
                    : platform::CurrentPlatform().LoadOwnString(number, buffer, buffer_size);
}

void ReleaseMessageSource() {
  ReleaseFile();
  // Whatever is fetched after shut-down comes from the program's own table.
  ProcessMessageSource.kind = MessageSourceKind::kOwnTable;
}

}  // namespace tenreals
