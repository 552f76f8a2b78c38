// Message texts by number: the own table, the message file format, the locale abbreviation, the
// candidate file names and the choice of the message source through a scripted platform.
#include "support/messages/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/messages/locale_names.h"
#include "support/messages/message_file.h"
#include "support/messages/message_source.h"
#include "support/messages/own_messages.h"
#include "support/platform/platform.h"
#include "tests/testlib/fake_platform.h"

namespace tenreals {
namespace {

// Fetches through the process-wide source, so the first call in a test also chooses that source.
// The filler is not NUL, hence the terminator must come from FetchMessage. The size must be at
// least 1, since the length is expected to be below it.
std::string Fetch(std::uint16_t number, std::size_t size = kMessageBufferSize) {
  std::vector<char> buffer(size, '\x7f');
  const std::size_t length = FetchMessage(number, buffer.data(), size);
  EXPECT_LT(length, size);
  EXPECT_EQ(buffer[length], '\0') << "number " << number;
  // Equal lengths also show that no NUL lies inside the text.
  EXPECT_EQ(std::strlen(buffer.data()), length) << "number " << number;
  return std::string(buffer.data(), length);
}

// The program's path as the fake reports it.
constexpr const char kProgram[] = "/usr/local/bin/kelvarn";

// Gives each test a fake platform with one module, the program. No locale and no message files are
// set here; a test that wants a file as source must set both before its first Fetch, because the
// choice is then kept.
class MessageSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { fake->modules = {testing::FakeModule{0x400000, 0x100000, kProgram}}; }
  // Looks at the calls still in the log when the test ends. Calls that a test clears earlier
  // escape this check unless the test runs it by hand before clearing.
  void TearDown() override { ExpectOnlyMessageSourceCalls(); }

  // The message source asks the platform for the program's module and names, the locale, and for
  // its texts, and for nothing else.
  void ExpectOnlyMessageSourceCalls() {
    for (const std::string& call : fake->calls) {
      // A log entry is the call's name, a blank and its argument. For an entry without a blank,
      // find returns npos and substr keeps the whole entry.
      const std::string name = call.substr(0, call.find(' '));
      static const std::set<std::string> kExpected = {
          "QueryOwnModule",   "GetLongFileName",   "ReadLocaleOverride", "GetLanguageAbbreviation",
          "GetEnvironment",   "LoadMessageModule", "GetFileSize",        "ReadWholeFile",
          "LoadModuleString", "LoadOwnString",     "FreeMessageModule"};
      EXPECT_TRUE(kExpected.count(name) == 1)
          << "the message source made an unexpected call: " << call;
    }
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the call log is still
  // there for the final check.
  testing::ScopedFakePlatform fake;
};

// --- the program's own table ---

TEST_F(MessageSourceTest, OwnTableHoldsEveryTextTheFailuresFetch) {
  // Kinds 1 to 24, the I/O rows, the access-violation texts, the report format and its title.
  const std::uint16_t needed[] = {
      65520, 65504, 65529, 65530, 65531, 65532, 65533, 65534, 65535, 65505, 65507, 65510, 65509,
      65508, 65488, 65489, 65515, 65518, 65490, 65519, 65492, 65491, 65493, 65494, 65522, 65523,
      65524, 65525, 65526, 65527, 65528, 65521, 65497, 65506, 65516, 65517, 65511, 65512};
  for (std::uint16_t number : needed) {
    // The table is asked directly as well as through Fetch, because Fetch alone cannot tell a
    // number that is not there from one with an empty text.
    EXPECT_NE(OwnMessageText(number), nullptr) << number;
    EXPECT_FALSE(Fetch(number).empty()) << number;
  }
  // The 38 numbers above are distinct and each was found, so equal counts mean that the table
  // holds these and no others. A text added to the table must be added to the list too.
  EXPECT_EQ(kOwnMessageCount, sizeof needed / sizeof needed[0]);
}

TEST_F(MessageSourceTest, OwnTableTextsAreExactBytes) {
  struct Case {
    std::uint16_t number;
    std::string text;
  };
  // Texts come back unformatted, with their directives in place, since filling them in is a
  // separate step. The report format is spelled with the bytes 0x0D 0x0A to pin its line ends as
  // CR LF.
  const Case cases[] = {
      {65511, std::string("Exception %s in module %s at %p.") + '\x0d' + '\x0a' + "%s%s" + '\x0d' +
                  '\x0a'},
      {65528, "Invalid numeric input"},
      {65521, "I/O error %d"},
      {65491, "External exception %x"},
      {65497, "Access violation at address %p in module '%s'. %s of address %p"},
      {65506, "Access violation at address %p. %s of address %p"},
      {65512, "Application Error"},
      {65516, "Read"},
      {65517, "Write"},
      {65534, "Floating point overflow"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fetch(c.number), c.text) << c.number;
}

TEST_F(MessageSourceTest, NumbersOutsideTheOwnTableGiveTheEmptyText) {
  // 65456 to 65487 would be month and day names; 65495 and 65513 are not used; 0 and 1000 lie
  // below the table.
  for (std::uint16_t number : {0, 1000, 65456, 65487, 65495, 65496, 65513, 65514}) {
    // The lookup answers null for an unknown number, while FetchMessage turns the same case into a
    // terminated text of length 0.
    EXPECT_EQ(OwnMessageText(number), nullptr) << number;
    EXPECT_EQ(Fetch(number), "") << number;
  }
}

TEST_F(MessageSourceTest, OwnTableTextIsCutToTheBuffer) {
  struct Case {
    std::size_t size;
    std::string text;
  };
  // The text has 21 characters, so 22 bytes is the smallest size that holds it whole with its NUL.
  // At 21 the last "t" is lost, and at 1 there is room for the NUL alone.
  const Case cases[] = {{1, ""},
                        {2, "I"},
                        {8, "Invalid"},
                        {21, "Invalid numeric inpu"},
                        {22, "Invalid numeric input"},
                        {23, "Invalid numeric input"}};
  for (const auto& c : cases) EXPECT_EQ(Fetch(65528, c.size), c.text) << c.size;
}

// --- the message file format ---

struct LineCase {
  const char* name;
  std::string line;
  MessageLineKind kind;
  // The number and the text are compared for entries alone; in the ignored and malformed cases 0
  // and "" merely fill the fields.
  std::uint16_t number;
  std::string text;  // decoded
};

TEST(MessageFileLineTest, ClassifiesAndDecodesLines) {
  using K = MessageLineKind;
  // An entry is one to five decimal digits, at most 65535, directly followed by "=". The first "="
  // splits the line, so "1=a=b" has the text "a=b". The digit limit holds for leading zeros too:
  // "00042" is 42, but "000001" is malformed. A "#" starts a comment in the first column only. The
  // escapes are r, n, t and the backslash in lower case, and x with exactly two hex digits, so
  // "\x414" gives "A" and then "4".
  const LineCase cases[] = {
      {"plain entry", "65528=Ungueltige Zahl", K::kEntry, 65528, "Ungueltige Zahl"},
      {"number zero, empty text", "0=", K::kEntry, 0, ""},
      {"leading zeros", "00042=x", K::kEntry, 42, "x"},
      {"largest number", "65535=max", K::kEntry, 65535, "max"},
      {"one digit", "7=seven", K::kEntry, 7, "seven"},
      {"text keeps later =", "1=a=b", K::kEntry, 1, "a=b"},
      {"text keeps blanks", "1=  two  ", K::kEntry, 1, "  two  "},
      {"text keeps #", "1=#x", K::kEntry, 1, "#x"},
      {"raw tab and high bytes", "1=a\tb\xc3\xa9\xff", K::kEntry, 1, "a\tb\xc3\xa9\xff"},
      {"raw CR inside", "1=a\rb", K::kEntry, 1, "a\rb"},
      {"named escapes", "1=\\r\\n\\t\\\\", K::kEntry, 1, "\r\n\t\\"},
      {"hex escapes both cases", "1=\\x41\\x7a\\xFf\\x0A", K::kEntry, 1, "Az\xff\n"},
      {"hex zero", "1=a\\x00b", K::kEntry, 1, std::string("a\0b", 3)},
      {"escape then digits", "1=\\x414", K::kEntry, 1, "A4"},
      {"report format", "65511=E %s in %s at %p.\\r\\n%s%s\\r\\n", K::kEntry, 65511,
       "E %s in %s at %p.\r\n%s%s\r\n"},
      {"empty line", "", K::kIgnored, 0, ""},
      {"comment", "# 65528=ignored", K::kIgnored, 0, ""},
      {"bare #", "#", K::kIgnored, 0, ""},
      {"comment with bad escape", "#\\q", K::kIgnored, 0, ""},
      {"number too large", "65536=x", K::kMalformed, 0, ""},
      {"five nines", "99999=x", K::kMalformed, 0, ""},
      {"six digits", "000001=x", K::kMalformed, 0, ""},
      {"no number", "=x", K::kMalformed, 0, ""},
      {"letters", "x=1", K::kMalformed, 0, ""},
      {"sign", "-1=x", K::kMalformed, 0, ""},
      {"plus sign", "+1=x", K::kMalformed, 0, ""},
      {"leading blank", " 1=x", K::kMalformed, 0, ""},
      {"blank before =", "1 =x", K::kMalformed, 0, ""},
      {"number alone", "12", K::kMalformed, 0, ""},
      {"blank line", " ", K::kMalformed, 0, ""},
      {"indented comment", "\t# x", K::kMalformed, 0, ""},
      {"unknown escape", "1=a\\qb", K::kMalformed, 0, ""},
      {"escaped quote", "1=\\\"", K::kMalformed, 0, ""},
      {"escape at end", "1=abc\\", K::kMalformed, 0, ""},
      {"short hex", "1=\\x4", K::kMalformed, 0, ""},
      {"hex at end", "1=\\x", K::kMalformed, 0, ""},
      {"bad hex digit", "1=\\xG0", K::kMalformed, 0, ""},
      {"bad second hex digit", "1=\\x4g", K::kMalformed, 0, ""},
      {"upper-case named escape", "1=\\N", K::kMalformed, 0, ""},
  };
  for (const LineCase& c : cases) {
    const MessageLine parsed = ParseMessageLine(c.line.data(), c.line.size());
    // Stops at the first wrong kind, because number and text are worth reading only when the line
    // was taken as an entry.
    ASSERT_EQ(parsed.kind, c.kind) << c.name;
    if (c.kind != MessageLineKind::kEntry) continue;
    EXPECT_EQ(parsed.number, c.number) << c.name;
    char decoded[64];
    // Parsing checks the escapes but hands the text out still encoded; turning it into bytes is
    // this second step.
    const std::size_t length =
        DecodeMessageText(parsed.text, parsed.text_length, decoded, sizeof decoded);
    // Built from pointer and length: the "hex zero" case decodes to three bytes with a NUL in the
    // middle, and a C string would end after "a".
    EXPECT_EQ(std::string(decoded, length), c.text) << c.name;
  }
}

// One bad line or one repeated number rejects the whole file, good entries included, so the source
// moves on to its next candidate instead of using half a file.
TEST(MessageFileTest, WholeFileIsUsableOnlyWhenEveryLineIsGoodNumbersAreUniqueAndOneIsThere) {
  struct Case {
    const char* name;
    std::string file;
    bool usable;
  };
  // Lines end at LF, and one CR before it is dropped. In "\r\r\n" this leaves a line holding a CR,
  // which is neither empty nor a comment, so the file is refused. Repeats are found by value: "42"
  // and "00042" are the same number, and equal or empty texts do not excuse them.
  const Case cases[] = {
      {"empty file", "", false},
      {"only blank lines", "\n\r\n\n", false},
      {"only comments", "# German\r\n#65528=a\r\n", false},
      {"one entry among comments", "# German\n\n5=\n# end\n", true},
      {"comments and entries, CR LF", "# German\r\n65528=a\r\n\r\n65511=b\r\n", true},
      {"last line without line end", "1=a\n2=b", true},
      {"every number once", "1=a\n2=a\n65535=a\n0=a\n", true},
      {"number twice", "1=a\n2=b\n1=c\n", false},
      {"number twice through leading zeros", "42=a\n00042=b\n", false},
      {"twice, both empty", "5=\n5=\n", false},
      {"one bad line at the end", "1=a\n2=b\nthree\n", false},
      {"one bad escape", "1=a\n2=\\z\n", false},
      {"blank line of spaces", "1=a\n  \n2=b\n", false},
      {"out of range", "1=a\n70000=b\n", false},
      {"lone CR line is not empty", "1=a\n\r\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckMessageFile(c.file.data(), c.file.size()), c.usable) << c.name;
  }
}

TEST(MessageFileTest, CopiesTheTextOfOneNumber) {
  // The comment line contains "1=not this" to show that a number counts only at the start of a
  // line. Doubled backslashes put the escape itself into the file, so the decoder and not the C++
  // compiler resolves it. The last line has no line end and must still be found.
  const std::string file =
      "# comment 1=not this\r\n"
      "1=one\r\n"
      "2=two\\r\\n\n"
      "3=cr kept\r\r\n"
      "4=\n"
      "5=\\x41BCDE\n"
      "6=last";
  struct Case {
    std::uint16_t number;
    std::size_t size;
    std::string text;
  };
  // The size limits the decoded text: the entry for 5 is "\x41BCDE" in the file, decodes to
  // "ABCDE", and 3 bytes keep "AB" and the NUL. Numbers the file does not hold give the empty
  // text.
  const Case cases[] = {
      {1, 64, "one"},   {2, 64, "two\r\n"}, {3, 64, "cr kept\r"}, {4, 64, ""},
      {5, 64, "ABCDE"}, {5, 3, "AB"},       {5, 1, ""},           {6, 64, "last"},
      {7, 64, ""},      {0, 64, ""},        {65535, 64, ""},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.size, '\x7f');
    const std::size_t length =
        CopyFileMessage(file.data(), file.size(), c.number, buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data(), length), c.text) << c.number << "/" << c.size;
    EXPECT_EQ(buffer[length], '\0') << c.number << "/" << c.size;
  }
}

// --- the language abbreviation ---

std::string Abbreviation(const char* value) {
  char abbreviation[kAbbreviationCapacity];
  // The filler makes an empty result meaningful: it appears only if the function itself writes a
  // NUL at the front.
  std::memset(abbreviation, 'z', sizeof abbreviation);
  AbbreviationForLocale(value, abbreviation);
  EXPECT_LT(std::strlen(abbreviation), kAbbreviationCapacity);
  return abbreviation;
}

TEST(LocaleAbbreviationTest, EveryListedLocaleGivesTheWindowsAbbreviation) {
  // language_TERRITORY and the abbreviation Windows gives the same locale.
  struct Case {
    const char* locale;
    const char* abbreviation;
  };
  const Case cases[] = {
      {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"}, {"en_NZ", "ENZ"},
      {"en_IE", "ENI"}, {"de_DE", "DEU"}, {"de_AT", "DEA"}, {"de_CH", "DES"}, {"de_LU", "DEL"},
      {"fr_FR", "FRA"}, {"fr_BE", "FRB"}, {"fr_CA", "FRC"}, {"fr_CH", "FRS"}, {"es_ES", "ESN"},
      {"es_MX", "ESM"}, {"it_IT", "ITA"}, {"pt_BR", "PTB"}, {"pt_PT", "PTG"}, {"nl_NL", "NLD"},
      {"nl_BE", "NLB"}, {"ru_RU", "RUS"}, {"uk_UA", "UKR"}, {"be_BY", "BEL"}, {"pl_PL", "PLK"},
      {"cs_CZ", "CSY"}, {"sk_SK", "SKY"}, {"hu_HU", "HUN"}, {"ro_RO", "ROM"}, {"bg_BG", "BGR"},
      {"el_GR", "ELL"}, {"tr_TR", "TRK"}, {"sv_SE", "SVE"}, {"da_DK", "DAN"}, {"fi_FI", "FIN"},
      {"nb_NO", "NOR"}, {"ja_JP", "JPN"}, {"ko_KR", "KOR"}, {"zh_CN", "CHS"}, {"zh_TW", "CHT"},
      {"he_IL", "HEB"}, {"ar_SA", "ARA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Abbreviation(c.locale), c.abbreviation) << c.locale;
    // A codeset after the locale must not change the answer.
    const std::string with_codeset = std::string(c.locale) + ".UTF-8";
    EXPECT_EQ(Abbreviation(with_codeset.c_str()), c.abbreviation) << with_codeset;
  }
  // A row added to the table fails here until it gets a case of its own above.
  EXPECT_EQ(kLocaleAbbreviationCount, sizeof cases / sizeof cases[0]);
}

TEST(LocaleAbbreviationTest, TableEntriesAreWellFormedAndUnique) {
  for (std::size_t i = 0; i < kLocaleAbbreviationCount; ++i) {
    // The order of rows carries meaning beyond what is checked here: a language without a
    // territory, or with one not listed, takes its language's first row. Moving en_US behind en_GB
    // would change the answer for "en".
    const LocaleAbbreviation& entry = kLocaleAbbreviations[i];
    const std::string language = entry.language;
    const std::string territory = entry.territory;
    const std::string abbreviation = entry.abbreviation;
    // The sizes are asserted before the letters are looked at; a failure ends the test at the
    // first row of the wrong shape.
    ASSERT_EQ(language.size(), 2u) << i;
    ASSERT_EQ(territory.size(), 2u) << i;
    ASSERT_EQ(abbreviation.size(), 3u) << i;
    for (char c : language) EXPECT_TRUE(c >= 'a' && c <= 'z') << language;
    for (char c : territory + abbreviation) EXPECT_TRUE(c >= 'A' && c <= 'Z') << i;
    // Compares each row with those before it, so every pair of rows is met once. A language and
    // territory may stand in the table one time only, to have a single answer.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(language == kLocaleAbbreviations[j].language &&
                   territory == kLocaleAbbreviations[j].territory)
          << language << "_" << territory << " listed twice";
    }
  }
}

TEST(LocaleAbbreviationTest, OtherValues) {
  struct Case {
    const char* value;
    const char* abbreviation;
  };
  // Anything from the first "." or "@" on is dropped. A language not in the table gives its first
  // two letters and the first of the territory, in upper case: "ast_ES" becomes "AS" and "E", so
  // ASE, while "eo" has no territory and stays EO. The language must have two or three letters.
  // "C", "POSIX" and values of another shape give the empty abbreviation, which leads to no
  // candidate file.
  const Case cases[] = {
      {"de_DE.UTF-8@euro", "DEU"},
      {"de_AT@euro", "DEA"},
      {"de_AT@euro.UTF-8", "DEA"},
      {"de_CH.ISO-8859-1", "DES"},
      {"DE_de", "DEU"},  // case does not matter
      {"en", "ENU"},     // a language alone takes its first entry
      {"de", "DEU"},
      {"fr", "FRA"},
      {"zh.UTF-8", "CHS"},
      {"fr_LU", "FRA"},  // a territory not listed, too
      {"en_IN.UTF-8", "ENU"},
      {"pt_AO", "PTB"},
      {"xx_YY", "XXY"},  // a language not listed: two letters and the territory's first
      {"eo", "EO"},
      {"eo.UTF-8", "EO"},
      {"gl_ES.UTF-8", "GLE"},
      {"ast_ES.UTF-8", "ASE"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"C.utf8", ""},
      {"POSIX@x", ""},
      {"", ""},
      {"es_419", ""},  // territory not made of letters
      {"d1_DE", ""},   // language not made of letters
      {"de_D3", ""},
      {"de_", ""},
      {"_DE", ""},
      {"e_US", ""},        // language of one letter
      {"deut_DE", ""},     // language of four letters
      {"/usr/lib/x", ""},  // a path
      {"de DE", ""},
      {"\xc3\xa9\xc3\xa9_FR", ""},
      {"de_DE_x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Abbreviation(c.value), c.abbreviation) << c.value;
  // Null is what MessageLocaleValue returns when no variable is set, so it has to be accepted here
  // as well.
  EXPECT_EQ(Abbreviation(nullptr), "");
}

TEST_F(MessageSourceTest, LocaleValueIsTheFirstNonEmptyVariable) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* value;  // nullptr: none
  };
  // The order is LC_ALL, LC_MESSAGES, LANG, and an empty value counts as not set. "C" is a value
  // like the others and ends the search, so LANG is not reached behind it. LC_CTYPE and LANGUAGE
  // play no part.
  const Case cases[] = {
      {{{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, "fr_FR"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, "de_DE"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US"}}, "en_US"},
      {{{"LANG", "en_US"}, {"LC_CTYPE", "de_DE"}, {"LANGUAGE", "fr"}}, "en_US"},
      {{{"LC_ALL", "C"}, {"LANG", "en_US"}}, "C"},
      {{{"LC_ALL", ""}, {"LANG", ""}}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    fake->environment = c.environment;
    // The lambda captures nothing and reaches the variables through the context pointer, which
    // must point to the same map type it casts back to.
    const char* value = MessageLocaleValue(
        [](const char* name, void* context) {
          auto& environment = *static_cast<std::map<std::string, std::string>*>(context);
          auto it = environment.find(name);
          // The returned pointer refers to the string inside the map, so the value may be used
          // only until the environment is changed; here that is the next round of the loop.
          return it == environment.end() ? nullptr : it->second.c_str();
        },
        &fake->environment);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      // Asserted first, so that the string comparison below is made on a pointer that is there.
      ASSERT_NE(value, nullptr) << c.value;
      EXPECT_STREQ(value, c.value);
    }
  }
}

// --- candidate file names ---

TEST(CandidateNamesTest, FormsTheNamesInOrder) {
  // With kAppendWithoutDot a dot counts only in the last part of the path, and a name without one
  // gets the code appended. With kReplaceAfterLastDot the last dot anywhere in the path counts,
  // and a path without one gives no candidates.
  const auto kLinux = CandidateNaming::kAppendWithoutDot;
  const auto kWindows = CandidateNaming::kReplaceAfterLastDot;
  struct Case {
    const char* name;
    std::string path;
    const char* locale_override;
    const char* abbreviation;
    CandidateNaming naming;
    std::vector<std::string> candidates;
  };
  // The order is the override, the abbreviation, then the abbreviation's first two letters. For
  // "/p/kelvarn" with FRC and DEU that is .FRC, .DEU, .DE. Empty codes add nothing and longer
  // codes are cut to four characters. Names are not compared with each other, so the two-letter
  // code EO yields the same name twice. A path whose only dot is its first character has nothing
  // in front of it to build on, and gives no names.
  const Case cases[] = {
      {"no extension",
       "/usr/local/bin/kelvarn",
       "",
       "DEU",
       kLinux,
       {"/usr/local/bin/kelvarn.DEU", "/usr/local/bin/kelvarn.DE"}},
      {"extension replaced", "/opt/k.bin", "", "DEU", kLinux, {"/opt/k.DEU", "/opt/k.DE"}},
      {"last dot only", "/a/k.tar.gz", "", "FRA", kLinux, {"/a/k.tar.FRA", "/a/k.tar.FR"}},
      {"dot in a directory is not used",
       "/opt/v1.2/kelvarn",
       "",
       "DEU",
       kLinux,
       {"/opt/v1.2/kelvarn.DEU", "/opt/v1.2/kelvarn.DE"}},
      {"name ending in a dot", "/opt/k.", "", "DEU", kLinux, {"/opt/k.DEU", "/opt/k.DE"}},
      {"relative name", "k.bin", "", "DEU", kLinux, {"k.DEU", "k.DE"}},
      {"name starting with its only dot", ".k", "", "DEU", kLinux, {}},
      {"override first",
       "/p/kelvarn",
       "FRC",
       "DEU",
       kLinux,
       {"/p/kelvarn.FRC", "/p/kelvarn.DEU", "/p/kelvarn.DE"}},
      {"override alone", "/p/kelvarn", "ENU", "", kLinux, {"/p/kelvarn.ENU"}},
      {"four-character codes",
       "/p/k.x",
       "ABCD",
       "WXYZ",
       kLinux,
       {"/p/k.ABCD", "/p/k.WXYZ", "/p/k.WX"}},
      {"codes cut to four characters", "/p/k.x", "ABCDE", "", kLinux, {"/p/k.ABCD"}},
      {"two-letter abbreviation", "/p/k", "", "EO", kLinux, {"/p/k.EO", "/p/k.EO"}},
      {"no codes", "/p/kelvarn", "", "", kLinux, {}},
      {"no name", "", "", "DEU", kLinux, {}},
      {"windows: extension replaced",
       "C:\\p\\k.exe",
       "",
       "DEU",
       kWindows,
       {"C:\\p\\k.DEU", "C:\\p\\k.DE"}},
      {"windows: dot in a directory",
       "C:\\v1.2\\kelvarn",
       "",
       "DEU",
       kWindows,
       {"C:\\v1.DEU", "C:\\v1.DE"}},
      {"windows: no dot", "C:\\p\\kelvarn", "", "DEU", kWindows, {}},
      {"windows: dot first", ".kelvarn", "", "DEU", kWindows, {}},
  };
  for (const auto& c : cases) {
    CandidateList list;
    MakeCandidates(c.path.c_str(), c.locale_override, c.abbreviation, c.naming, list);
    std::vector<std::string> names(list.names, list.names + list.count);
    EXPECT_EQ(names, c.candidates) << c.name;
  }
}

TEST(CandidateNamesTest, LongestProgramNameFits) {
  const std::string directory = "/" + std::string(250, 'd') + "/";
  // The directory takes 252 characters, so 8 are left for the name to reach exactly 260, the
  // longest that is accepted.
  const std::string path = directory + std::string(260 - directory.size(), 'k');
  ASSERT_EQ(path.size(), 260u);
  CandidateList list;
  MakeCandidates(path.c_str(), "ABCD", "DEU", CandidateNaming::kAppendWithoutDot, list);
  ASSERT_EQ(list.count, 3);
  // The candidate has 265 characters, so an entry of the list needs room for the code and its dot
  // beyond the longest program name.
  EXPECT_EQ(std::string(list.names[0]), path + ".ABCD");
  // A longer name did not fit the program's file name: its first 260 characters name another
  // file, so nothing is built from it.
  const std::string longer = path + "tail";
  // The same list is used again while it still counts three names, which shows that the call
  // resets the count even when it adds nothing.
  MakeCandidates(longer.c_str(), "", "DEU", CandidateNaming::kAppendWithoutDot, list);
  EXPECT_EQ(list.count, 0);
}

TEST_F(MessageSourceTest, AProgramNameThatWasCutLooksForNoFile) {
  // The program lives in a directory whose name takes the cut: the first 260 characters end
  // inside it, and a file named after them would lie in the parent directory.
  const std::string parent = "/home/u/" + std::string(40, 'p') + "/";
  // The parent has 49 characters and the directory 289, so a cut at 260 falls after 211 of the 240
  // "D".
  const std::string directory = parent + std::string(240, 'D');
  const std::string program = directory + "/kelvarn";
  ASSERT_GT(program.size(), 260u);
  const std::string cut = program.substr(0, 260);
  // Both rounds have the same file in place. In the first the program's name is too long and the
  // file must be left alone; in the second the program really has the 260-character name and the
  // file loads, which proves that the first round's file was named correctly.
  for (const bool fits : {false, true}) {
    // The choice made at the first fetch is kept, so without starting over the second round would
    // answer from the first one's source.
    StartMessageSourceOver();
    const std::string path = fits ? cut : program;  // a name of 260 characters fits exactly
    fake->modules = {testing::FakeModule{0x400000, 0x100000, path}};
    fake->environment = {{"LANG", "de_DE.UTF-8"}};
    fake->files = {{cut + ".DEU", "65528=planted\n"}};
    // Leaves only this round's calls for the GetFileSize check below.
    fake->calls.clear();
    EXPECT_EQ(Fetch(65528), fits ? "planted" : "Invalid numeric input") << path.size();
    EXPECT_EQ(fake->CallsOf("GetFileSize").empty(), !fits) << path.size();
  }
}

// --- choosing the source ---

const char kGermanFile[] =
    "# German texts\n"
    "65511=Ausnahme %s in Modul %s bei %p.\\r\\n%s%s\\r\\n\n"
    "65528=Ungueltige numerische Eingabe\n";

TEST_F(MessageSourceTest, ChoosesTheFirstCandidateThatLoads) {
  const std::string k = "/usr/local/bin/kelvarn";
  const std::string good_de = "65528=de\n";
  const std::string good_deu = "65528=deu\n";
  const std::string bad = "65528=deu\nnot a line\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> files;
    std::string chosen;              // empty: the own table
    std::vector<std::string> tried;  // in this order
    std::string text_65528;
    // The default lets the cases whose files can all be read leave this field out.
    std::map<std::string, std::uint32_t> file_errors = {};  // files whose reading fails
  };
  // The tried list ends at the first file that loads. For de_AT the candidates are .DEA and .DE,
  // so a .DEU file lying there is passed by. An empty abbreviation, from "C" or from no locale at
  // all, leaves the list empty even though German files exist. A file that is missing, unreadable,
  // malformed or without entries only moves the search on; the own table is what remains at the
  // end.
  const Case cases[] = {
      {"three letters beat two",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", good_deu}, {k + ".DE", good_de}},
       k + ".DEU",
       {k + ".DEU"},
       "deu"},
      {"two letters after three fail",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DE", good_de}},
       k + ".DE",
       {k + ".DEU", k + ".DE"},
       "de"},
      {"malformed file passed over",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", bad}, {k + ".DE", good_de}},
       k + ".DE",
       {k + ".DEU", k + ".DE"},
       "de"},
      {"unreadable file passed over",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", good_deu}, {k + ".DE", good_de}},
       k + ".DE",
       {k + ".DEU", k + ".DE"},
       "de",
       {{k + ".DEU", platform::kErrorAccessDenied}}},
      {"de_AT finds DE after DEA",
       {{"LC_MESSAGES", "de_AT.UTF-8"}},
       {{k + ".DEU", good_deu}, {k + ".DE", good_de}},
       k + ".DE",
       {k + ".DEA", k + ".DE"},
       "de"},
      {"LC_ALL=C uses the own table",
       {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", good_deu}, {k + ".DE", good_de}},
       "",
       {},
       "Invalid numeric input"},
      {"no locale at all", {}, {{k + ".DEU", good_deu}}, "", {}, "Invalid numeric input"},
      {"LC_ALL beats LANG",
       {{"LC_ALL", "fr_CA"}, {"LANG", "de_DE"}},
       {{k + ".DEU", good_deu}, {k + ".FR", "65528=fr\n"}},
       k + ".FR",
       {k + ".FRC", k + ".FR"},
       "fr"},
      {"no file at all",
       {{"LANG", "de_DE.UTF-8"}},
       {},
       "",
       {k + ".DEU", k + ".DE"},
       "Invalid numeric input"},
      {"every candidate malformed",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", bad}, {k + ".DE", "65528=a\n65528=b\n"}},
       "",
       {k + ".DEU", k + ".DE"},
       "Invalid numeric input"},
      {"empty file passed over",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", ""}, {k + ".DE", good_de}},
       k + ".DE",
       {k + ".DEU", k + ".DE"},
       "de"},
      {"file of comments only passed over",
       {{"LANG", "de_DE.UTF-8"}},
       {{k + ".DEU", "# Deutsch\n\n"}, {k + ".DE", "#\n"}},
       "",
       {k + ".DEU", k + ".DE"},
       "Invalid numeric input"},
  };
  for (const auto& c : cases) {
    // Comes before the new environment and files, so that each case makes its own choice. Calls it
    // may log are still checked and cleared below.
    StartMessageSourceOver();
    fake->environment = c.environment;
    fake->files = c.files;
    fake->file_errors = c.file_errors;
    // The log is about to be cleared, and TearDown would then not see the earlier calls.
    ExpectOnlyMessageSourceCalls();
    fake->calls.clear();
    EXPECT_EQ(Fetch(65528), c.text_65528) << c.name;
    EXPECT_EQ(ProcessMessageSource.kind,
              c.chosen.empty() ? MessageSourceKind::kOwnTable : MessageSourceKind::kFile)
        << c.name;
    EXPECT_EQ(std::string(ProcessMessageSource.file_name), c.chosen) << c.name;
    // The size is asked once for each candidate, before its content is judged, so these calls show
    // which names were tried and in which order.
    EXPECT_EQ(fake->CallsOf("GetFileSize"), c.tried) << c.name;
  }
}

TEST_F(MessageSourceTest, LoadedFileReplacesTheWholeTable) {
  fake->environment = {{"LANG", "de_DE.UTF-8"}};
  fake->files = {{"/usr/local/bin/kelvarn.DEU", kGermanFile}};
  // The file holds the line ends as the escapes \r and \n; Fetch returns the decoded bytes, as it
  // does for the own table.
  EXPECT_EQ(Fetch(65511), "Ausnahme %s in Modul %s bei %p.\r\n%s%s\r\n");
  EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe");
  // Numbers the file does not hold are empty: the own table is not asked.
  EXPECT_EQ(Fetch(65534), "");
  EXPECT_EQ(Fetch(65512), "");
  // The file's text is cut to the buffer like the own table's.
  EXPECT_EQ(Fetch(65528, 11), "Ungueltige");
}

TEST_F(MessageSourceTest, SourceIsChosenOnceAtTheFirstFetch) {
  fake->environment = {{"LANG", "de_DE.UTF-8"}};
  fake->files = {{"/usr/local/bin/kelvarn.DE", kGermanFile}};
  // Nothing is chosen before a text is needed, so the environment and files set above still take
  // effect.
  EXPECT_EQ(ProcessMessageSource.kind, MessageSourceKind::kNotChosen);
  EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe");
  EXPECT_EQ(fake->CallsOf("QueryOwnModule").size(), 1u);
  // The counts are taken after the choice; what matters below is that later fetches add nothing to
  // them.
  const std::size_t reads = fake->CallsOf("ReadWholeFile").size();
  const std::size_t sizes = fake->CallsOf("GetFileSize").size();

  // A better file that appears later, a changed locale or a changed file change nothing.
  fake->files["/usr/local/bin/kelvarn.DEU"] = "65528=later\n";
  fake->files["/usr/local/bin/kelvarn.DE"] = "65528=changed\n";
  fake->environment = {{"LC_ALL", "C"}};
  // The text stays the one read at the choice, although the file of that name now says something
  // else.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe");
  EXPECT_EQ(fake->CallsOf("QueryOwnModule").size(), 1u);
  EXPECT_EQ(fake->CallsOf("ReadWholeFile").size(), reads);
  EXPECT_EQ(fake->CallsOf("GetFileSize").size(), sizes);
  EXPECT_EQ(std::string(ProcessMessageSource.file_name), "/usr/local/bin/kelvarn.DE");
}

TEST_F(MessageSourceTest, OwnTableChoiceIsAlsoKept) {
  fake->environment = {{"LANG", "de_DE.UTF-8"}};
  EXPECT_EQ(Fetch(65528), "Invalid numeric input");
  // The file arrives after the first fetch has settled on the own table. Finding nothing is a
  // final choice too, and later fetches do not search again.
  fake->files = {{"/usr/local/bin/kelvarn.DEU", kGermanFile}};
  EXPECT_EQ(Fetch(65528), "Invalid numeric input");
  EXPECT_EQ(ProcessMessageSource.kind, MessageSourceKind::kOwnTable);
}

TEST_F(MessageSourceTest, ProgramNameRulesApply) {
  struct Case {
    const char* path;
    bool known;
    std::string file;  // the one file present
    bool loads;
  };
  // The pairs put a file first where the rule looks and then where a wrong rule would: /opt/k.bin
  // leads to /opt/k.DE and not to /opt/k.bin.DE, and the dot in /opt/v1.2 must not be taken for
  // the start of an extension. Without a known name, or with an empty one, no candidate is formed,
  // so not even a file called ".DE" is picked up.
  const Case cases[] = {
      {"/opt/k.bin", true, "/opt/k.DE", true},
      {"/opt/k.bin", true, "/opt/k.bin.DE", false},
      {"/opt/v1.2/kelvarn", true, "/opt/v1.2/kelvarn.DE", true},
      {"/opt/v1.2/kelvarn", true, "/opt/v1.DE", false},
      {"/opt/kelvarn", false, "/opt/kelvarn.DE", false},  // the program's name is not known
      {"", true, ".DE", false},
  };
  for (const auto& c : cases) {
    StartMessageSourceOver();
    fake->modules.clear();
    // Leaving the module list empty makes the program's own name unknown.
    if (c.known) fake->modules.push_back(testing::FakeModule{0x400000, 0x100000, c.path});
    fake->environment = {{"LANG", "de_DE"}};
    fake->files = {{c.file, "65528=x\n"}};
    EXPECT_EQ(Fetch(65528), c.loads ? "x" : "Invalid numeric input") << c.path << " " << c.file;
  }
}

TEST_F(MessageSourceTest, OversizedFileIsNotRead) {
  fake->environment = {{"LANG", "de_DE"}};
  // One byte over the limit. As a single comment line the file would be refused for its content as
  // well, so the fetched text alone proves nothing; the log of reads below shows that its size was
  // enough to refuse it.
  fake->files = {{"/usr/local/bin/kelvarn.DEU", std::string(kMessageFileSizeLimit + 1, '#')},
                 {"/usr/local/bin/kelvarn.DE", "65528=small\n"}};
  EXPECT_EQ(Fetch(65528), "small");
  EXPECT_EQ(fake->CallsOf("ReadWholeFile"), std::vector<std::string>{"/usr/local/bin/kelvarn.DE"});
}

TEST_F(MessageSourceTest, ReleaseFreesTheFileAndLeavesTheOwnTable) {
  fake->environment = {{"LANG", "de_DE"}};
  fake->files = {{"/usr/local/bin/kelvarn.DEU", kGermanFile}};
  EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe");
  ReleaseMessageSource();
  // The kind becomes kOwnTable and not kNotChosen. Otherwise the next fetch would search again and
  // load the file, which still exists, a second time.
  EXPECT_EQ(ProcessMessageSource.kind, MessageSourceKind::kOwnTable);
  EXPECT_EQ(std::string(ProcessMessageSource.file_name), "");
  const std::size_t reads = fake->CallsOf("ReadWholeFile").size();
  EXPECT_EQ(Fetch(65528), "Invalid numeric input");
  // No new read: a fetch after the release is answered without going back to the files.
  EXPECT_EQ(fake->CallsOf("ReadWholeFile").size(), reads);
  ReleaseMessageSource();  // a second release is harmless
  EXPECT_EQ(Fetch(65528), "Invalid numeric input");
}

// The machine's locale override, asked for under the program's long file name, comes before the
// thread's language; with the Windows rule the name is cut after its last ".".
TEST_F(MessageSourceTest, LocaleOverrideIsTriedBeforeTheLanguage) {
  const std::string exe = "C:\\PROGRA~1\\Tenreals\\kelvarn.exe";
  const std::string long_exe = "C:\\Program Files\\Tenreals\\kelvarn.exe";
  struct Case {
    const char* name;
    std::map<std::string, std::string> overrides;  // by long name
    std::map<std::string, std::string> files;
    std::string text;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {"override first",
       {{long_exe, "RUS"}},
       {{"C:\\PROGRA~1\\Tenreals\\kelvarn.RUS", "65528=ru\n"},
        {"C:\\PROGRA~1\\Tenreals\\kelvarn.DEU", "65528=de\n"}},
       "ru",
       {"C:\\PROGRA~1\\Tenreals\\kelvarn.RUS"}},
      {"override without a file, then the language",
       {{long_exe, "RUS"}},
       {{"C:\\PROGRA~1\\Tenreals\\kelvarn.DEU", "65528=de\n"}},
       "de",
       {"C:\\PROGRA~1\\Tenreals\\kelvarn.RUS", "C:\\PROGRA~1\\Tenreals\\kelvarn.DEU"}},
      {"an override under the short name does not count",
       {{exe, "RUS"}},
       {{"C:\\PROGRA~1\\Tenreals\\kelvarn.RUS", "65528=ru\n"},
        {"C:\\PROGRA~1\\Tenreals\\kelvarn.DEU", "65528=de\n"}},
       "de",
       {"C:\\PROGRA~1\\Tenreals\\kelvarn.DEU"}},
      {"an override alone is enough",
       {{long_exe, "ENG"}},
       {{"C:\\PROGRA~1\\Tenreals\\kelvarn.ENG", "65528=en\n"}},
       "en",
       {"C:\\PROGRA~1\\Tenreals\\kelvarn.ENG"}},
  };
  for (const auto& c : cases) {
    StartMessageSourceOver();
    fake->modules = {testing::FakeModule{0x400000, 0x100000, exe}};
    fake->naming = platform::CandidateNaming::kReplaceAfterLastDot;
    fake->message_store = platform::MessageStore::kResourceModules;
    fake->long_names = {{exe, long_exe}};
    fake->locale_overrides = c.overrides;
    fake->thread_language = std::string(c.overrides.begin()->second == "ENG" ? "" : "DEU");
    fake->files = c.files;
    fake->calls.clear();
    EXPECT_EQ(Fetch(65528), c.text) << c.name;
    EXPECT_EQ(fake->CallsOf("ReadLocaleOverride"), std::vector<std::string>{long_exe}) << c.name;
    EXPECT_EQ(fake->CallsOf("LoadMessageModule"), c.tried) << c.name;
  }
}

TEST_F(MessageSourceTest, ShutDownReleasesTheLoadedSourceOnce) {
  // A text file goes back to the message source that read it, a resource module to the system.
  for (const auto store :
       {platform::MessageStore::kTextFiles, platform::MessageStore::kResourceModules}) {
    const bool modules = store == platform::MessageStore::kResourceModules;
    StartMessageSourceOver();
    fake->message_store = store;
    fake->environment = {{"LANG", "de_DE"}};
    fake->files = {{"/usr/local/bin/kelvarn.DE", kGermanFile}};
    fake->calls.clear();
    EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe") << modules;
    EXPECT_NE(ProcessMessageSource.module, platform::kNoMessageModule) << modules;
    EXPECT_EQ(fake->loaded_modules, modules ? 1 : 0);
    ReleaseMessageSource();
    ReleaseMessageSource();
    EXPECT_EQ(ProcessMessageSource.module, platform::kNoMessageModule) << modules;
    EXPECT_EQ(fake->loaded_modules, 0);
    EXPECT_EQ(fake->CallsOf("FreeMessageModule").size(), modules ? 1u : 0u);
    // After the release the own table answers.
    EXPECT_EQ(Fetch(65528), "Invalid numeric input") << modules;
  }
}

TEST_F(MessageSourceTest, TheSystemGivesTheTextsOnlyWhereItKeepsThemAsResources) {
  // In text files (every system but Windows) the message source reads the file and its own
  // table itself; as resources (Windows) the system loads the module and gives every text, the
  // own ones included. The texts are the same.
  struct Case {
    platform::MessageStore store;
    bool german;  // a file for the locale lies beside the program
    std::vector<std::string> system_calls;
  };
  const Case cases[] = {
      {platform::MessageStore::kTextFiles, true, {}},
      {platform::MessageStore::kTextFiles, false, {}},
      {platform::MessageStore::kResourceModules,
       true,
       {"LoadMessageModule /usr/local/bin/kelvarn.DEU", "LoadModuleString 65528"}},
      {platform::MessageStore::kResourceModules,
       false,
       {"LoadMessageModule /usr/local/bin/kelvarn.DEU",
        "LoadMessageModule /usr/local/bin/kelvarn.DE", "LoadOwnString 65528"}},
  };
  for (const Case& c : cases) {
    StartMessageSourceOver();
    fake->message_store = c.store;
    fake->environment = {{"LANG", "de_DE"}};
    fake->files.clear();
    if (c.german) fake->files = {{"/usr/local/bin/kelvarn.DEU", kGermanFile}};
    fake->calls.clear();
    const std::string label = std::to_string(static_cast<int>(c.store)) + " " +
                              (c.german ? "with a file" : "without a file");
    EXPECT_EQ(Fetch(65528), c.german ? "Ungueltige numerische Eingabe" : "Invalid numeric input")
        << label;
    std::vector<std::string> system_calls;
    for (const std::string& call : fake->calls) {
      for (const char* name : {"LoadMessageModule", "LoadModuleString", "LoadOwnString"}) {
        if (call.rfind(name, 0) == 0) system_calls.push_back(call);
      }
    }
    EXPECT_EQ(system_calls, c.system_calls) << label;
    // Every candidate is read through the system's file calls, whichever the store.
    EXPECT_EQ(fake->CallsOf("GetFileSize").size(), c.german ? 1u : 2u) << label;
  }
}

TEST_F(MessageSourceTest, TheEnvironmentGivesTheLanguageOnlyWhereTheSystemHasNoLocale) {
  fake->files = {{"/usr/local/bin/kelvarn.DEU", kGermanFile},
                 {"/usr/local/bin/kelvarn.RUS", "65528=ru\n"}};
  fake->environment = {{"LANG", "ru_RU.UTF-8"}};

  // The system tells the thread's language: the environment is not asked.
  fake->thread_language = "DEU";
  EXPECT_EQ(Fetch(65528), "Ungueltige numerische Eingabe");
  EXPECT_TRUE(fake->CallsOf("GetEnvironment").empty());

  // The system has no locale of its own (the default): the environment decides.
  StartMessageSourceOver();
  fake->thread_language.reset();
  fake->calls.clear();
  EXPECT_EQ(Fetch(65528), "ru");
  EXPECT_EQ(fake->CallsOf("GetEnvironment"),
            (std::vector<std::string>{"LC_ALL", "LC_MESSAGES", "LANG"}));
}

}  // namespace
}  // namespace tenreals
