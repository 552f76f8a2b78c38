// The language abbreviation of the message locale: the three-letter code under which a satellite
// message file is looked for. Locale names map to the abbreviation that Windows gives the same
// locale, so that one set of message file names serves every platform.
#pragma once

#include <cstddef>

namespace tenreals {

// Up to four characters and a NUL byte.
inline constexpr std::size_t kAbbreviationCapacity = 5;

// The texts lie in the entry itself, so that the table holds no pointer for start-up to relocate.
struct LocaleAbbreviation {
  char language[4];   // lower case, as in a locale name: "de"
  char territory[3];  // upper case: "AT"
  char abbreviation[kAbbreviationCapacity];
};

// The known locales. A language's first entry is the one a language alone, or with a territory
// not listed, takes.
extern const LocaleAbbreviation kLocaleAbbreviations[];
extern const std::size_t kLocaleAbbreviationCount;

// The abbreviation for a locale value such as "de_DE.UTF-8@euro" (codeset and modifier do not
// count). "C", "POSIX", an empty value, and a value whose language or territory is not made of
// ASCII letters give the empty abbreviation; so does a language of other than two or three
// letters. A language that is not listed gives its first two letters upper-cased followed by the
// territory's first letter, or those two letters alone.
void AbbreviationForLocale(const char* value, char (&abbreviation)[kAbbreviationCapacity]);

// The locale value that chooses the message language: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, or nullptr.
using EnvironmentLookup = const char* (*)(const char* name, void* context);
const char* MessageLocaleValue(EnvironmentLookup lookup, void* context);

}  // namespace tenreals
