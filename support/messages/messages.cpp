#include "support/messages/messages.h"

#include <cstdlib>
#include <cstring>

#include "support/frame/program_frame.h"
#include "support/messages/message_file.h"
#include "support/messages/message_source.h"
#include "support/messages/own_messages.h"
#include "support/platform/platform.h"

namespace tenreals {

namespace {

// The chosen source. A loaded file is held in the one block that the message source allocates,
// read once at the first fetch and kept until shut-down.
MessageSourceKind g_kind = MessageSourceKind::kNotChosen;
char* g_file_data = nullptr;
std::size_t g_file_size = 0;
char g_file_name[kCandidateCapacity] = {};

void CopyCut(char* target, std::size_t capacity, const char* text, std::size_t length) {
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

void AppendCode(const char* program_name, std::size_t keep, const char* code, char* target) {
  std::memcpy(target, program_name, keep);
  std::size_t length = keep;
  target[length++] = '.';
  for (std::size_t i = 0; i < kAbbreviationCapacity - 1 && code[i] != '\0'; ++i) {
    target[length++] = code[i];
  }
  target[length] = '\0';
}

// Loads one candidate: true when it can be read whole and is a good message file.
bool TryLoad(platform::Platform& system, const char* name) {
  std::size_t size = 0;
  if (system.GetFileSize(name, size) != 0 || size > kMessageFileSizeLimit) return false;
  char* data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (data == nullptr) return false;
  std::size_t read = 0;
  if (system.ReadWholeFile(name, data, size, read) != 0 || read > size ||
      !CheckMessageFile(data, read)) {
    std::free(data);
    return false;
  }
  g_file_data = data;
  g_file_size = read;
  CopyCut(g_file_name, sizeof g_file_name, name, std::strlen(name));
  return true;
}

void ChooseMessageSource() {
  g_kind = MessageSourceKind::kOwnTable;
  platform::Platform& system = platform::CurrentPlatform();

  platform::ModuleInfo own;
  // A cut file name names another file, perhaps in another folder: no candidate then.
  const char* program_name = ProgramOwnModule(own) && !own.path_cut ? own.path : "";
  // No platform of these programs offers a locale-override setting outside Windows.
  const char* locale_override = "";
  char abbreviation[kAbbreviationCapacity];
  AbbreviationForLocale(MessageLocaleValue(system), abbreviation);

  CandidateList candidates;
  MakeCandidates(program_name, locale_override, abbreviation, kPlatformCandidateNaming, candidates);
  for (int i = 0; i < candidates.count; ++i) {
    if (TryLoad(system, candidates.names[i])) {
      g_kind = MessageSourceKind::kFile;
      return;
    }
  }
}

void ReleaseFile() {
  std::free(g_file_data);
  g_file_data = nullptr;
  g_file_size = 0;
  g_file_name[0] = '\0';
}

}  // namespace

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
  if (buffer_size == 0) return 0;
  if (g_kind == MessageSourceKind::kNotChosen) ChooseMessageSource();
  if (g_kind == MessageSourceKind::kFile) {
    return CopyFileMessage(g_file_data, g_file_size, number, buffer, buffer_size);
  }
  const char* text = OwnMessageText(number);
  if (text == nullptr) text = "";
  const std::size_t length = std::strlen(text);
  CopyCut(buffer, buffer_size, text, length);
  return length < buffer_size - 1 ? length : buffer_size - 1;
}

void ReleaseMessageSource() {
  ReleaseFile();
  // Whatever is fetched after shut-down comes from the program's own table.
  g_kind = MessageSourceKind::kOwnTable;
}

MessageSourceKind CurrentMessageSourceKind() {
  return g_kind;
}

const char* LoadedMessageFileName() {
  return g_file_name;
}

void ResetMessageSourceForTesting() {
  ReleaseFile();
  g_kind = MessageSourceKind::kNotChosen;
}

}  // namespace tenreals
