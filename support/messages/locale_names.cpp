/*
 * Turns a locale value from the environment into the short code that names a satellite message
 * file. MessageLocaleValue picks the value; AbbreviationForLocale cuts it into language and
 * territory, checks both and looks them up in a constant table. An exact pair wins, then the
 * language's first row, and a language outside the table gets a code built from its own letters.
 */
#include "support/messages/locale_names.h"

#include <cstring>

namespace tenreals {

// Row order matters: fr_LU has no row and takes FRA because fr with FR stands first among the fr
// rows.
const LocaleAbbreviation kLocaleAbbreviations[] = {
    {"en", "US", "ENU"}, {"en", "GB", "ENG"}, {"en", "AU", "ENA"}, {"en", "CA", "ENC"},
    {"en", "NZ", "ENZ"}, {"en", "IE", "ENI"}, {"de", "DE", "DEU"}, {"de", "AT", "DEA"},
    {"de", "CH", "DES"}, {"de", "LU", "DEL"}, {"fr", "FR", "FRA"}, {"fr", "BE", "FRB"},
    {"fr", "CA", "FRC"}, {"fr", "CH", "FRS"}, {"es", "ES", "ESN"}, {"es", "MX", "ESM"},
    {"it", "IT", "ITA"}, {"pt", "BR", "PTB"}, {"pt", "PT", "PTG"}, {"nl", "NL", "NLD"},
    {"nl", "BE", "NLB"}, {"ru", "RU", "RUS"}, {"uk", "UA", "UKR"}, {"be", "BY", "BEL"},
    {"pl", "PL", "PLK"}, {"cs", "CZ", "CSY"}, {"sk", "SK", "SKY"}, {"hu", "HU", "HUN"},
    {"ro", "RO", "ROM"}, {"bg", "BG", "BGR"}, {"el", "GR", "ELL"}, {"tr", "TR", "TRK"},
    {"sv", "SE", "SVE"}, {"da", "DK", "DAN"}, {"fi", "FI", "FIN"}, {"nb", "NO", "NOR"},
    {"ja", "JP", "JPN"}, {"ko", "KR", "KOR"}, {"zh", "CN", "CHS"}, {"zh", "TW", "CHT"},
    {"he", "IL", "HEB"}, {"ar", "SA", "ARA"},
};

const std::size_t kLocaleAbbreviationCount =
    sizeof kLocaleAbbreviations / sizeof kLocaleAbbreviations[0];

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char ToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool AllLetters(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (!IsAsciiLetter(text[i])) return false;
  }
  return true;
}

// The length is compared first because a is a slice without a NUL of its own; memcmp then stays
// within both texts.
bool SameText(const char* a, std::size_t length, const char* b) {
  return std::strlen(b) == length && std::memcmp(a, b, length) == 0;
}

}  // namespace

void AbbreviationForLocale(const char* value, char (&abbreviation)[kAbbreviationCapacity]) {
  abbreviation[0] = '\0';
  if (value == nullptr) return;
  // The name proper ends where the codeset or the modifier begins.
  const std::size_t name_length = std::strcspn(value, ".@");
  if (SameText(value, name_length, "C") || SameText(value, name_length, "POSIX")) return;
  // The search stops at the end of the name proper, so an underscore in a codeset or modifier does
  // not start a territory.
  const char* underscore = static_cast<const char*>(std::memchr(value, '_', name_length));
  const std::size_t language_length =
      underscore == nullptr ? name_length : static_cast<std::size_t>(underscore - value);
  const char* territory = underscore == nullptr ? value + name_length : underscore + 1;
  const std::size_t territory_length =
      underscore == nullptr ? 0 : name_length - language_length - 1;
  if (language_length < 2 || language_length > 3 || !AllLetters(value, language_length)) return;
  if (!AllLetters(territory, territory_length)) return;
  // A trailing underscore, as in "de_", passes AllLetters with zero letters and is turned away
  // here.
  if (underscore != nullptr && territory_length == 0) return;

  char language[4] = {};
  for (std::size_t i = 0; i < language_length; ++i) language[i] = ToLower(value[i]);
  const LocaleAbbreviation* first_of_language = nullptr;
  for (std::size_t i = 0; i < kLocaleAbbreviationCount; ++i) {
    const LocaleAbbreviation& entry = kLocaleAbbreviations[i];
    if (std::strcmp(entry.language, language) != 0) continue;
    if (first_of_language == nullptr) first_of_language = &entry;
    // Equal lengths keep j inside entry.territory. A bare "de" has territory length 0, matches no
    // row exactly and ends at the first de row, DEU.
    bool same_territory = std::strlen(entry.territory) == territory_length;
    for (std::size_t j = 0; same_territory && j < territory_length; ++j) {
      same_territory = ToUpper(territory[j]) == entry.territory[j];
    }
    if (same_territory) {
      std::strcpy(abbreviation, entry.abbreviation);
      return;
    }
  }
  if (first_of_language != nullptr) {
    std::strcpy(abbreviation, first_of_language->abbreviation);
    return;
  }
  // An unlisted language: ca_ES gives CAE, while ca alone gives CA, ended by the NUL at index 2.
  abbreviation[0] = ToUpper(language[0]);
  abbreviation[1] = ToUpper(language[1]);
  abbreviation[2] = territory_length > 0 ? ToUpper(territory[0]) : '\0';
  abbreviation[3] = '\0';
}

const char* MessageLocaleValue(EnvironmentLookup lookup, void* context) {
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : kNames) {
    const char* value = lookup(name, context);
    // An empty variable counts as unset, so an empty LC_ALL leaves the choice to the next name.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

}  // namespace tenreals
