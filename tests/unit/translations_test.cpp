// The shipped translations of the failure texts (messages/<CODE>.txt): each one is a good message
// file, holds every number of the program's own table and nothing else, and every text keeps
// the placeholders and line ends of the own text, so that a report filled from it has the same
// pieces in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/messages/messages.h"
#include "support/messages/message_file.h"
#include "support/messages/own_messages.h"

namespace tenreals {
namespace {

// What a text's fill-in depends on: its % directives and its control characters (the CR LF of
// the report format), in order. Other characters are free to change in a translation.
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      found.push_back(text.substr(i, 2));
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      found.push_back(std::string(1, text[i]));
    }
  }
  return found;
}

std::string Show(const std::vector<std::string>& placeholders) {
  std::string shown;
  for (const std::string& placeholder : placeholders) {
    if (!shown.empty()) shown += ' ';
    if (placeholder == "\r") {
      shown += "CR";
    } else if (placeholder == "\n") {
      shown += "LF";
    } else if (placeholder.size() == 1 && static_cast<unsigned char>(placeholder[0]) < 0x20) {
      shown += "\\x" + std::to_string(static_cast<unsigned char>(placeholder[0]));
    } else {
      shown += placeholder;
    }
  }
  return "[" + shown + "]";
}

// Every text is fetched into a buffer of 1024 bytes, except the report format (256) and the
// title of a report's message box (64).
std::size_t LongestText(std::uint16_t number) {
  if (number == 65511) return 255;
  if (number == 65512) return 63;
  return kMessageBufferSize - 1;
}

std::vector<std::string> TranslationCodes() {
  std::vector<std::string> codes;
  std::stringstream list(TENREALS_TRANSLATIONS);
  for (std::string code; std::getline(list, code, ',');) codes.push_back(code);
  return codes;
}

class TranslationTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    path_ = std::string(TENREALS_TRANSLATION_DIR) + "/" + GetParam() + ".txt";
    std::ifstream file(path_, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << path_;
    std::ostringstream content;
    content << file.rdbuf();
    data_ = content.str();
  }

  // The texts of the file by number, escapes decoded.
  std::map<unsigned, std::string> Entries() const {
    std::map<unsigned, std::string> entries;
    std::size_t start = 0;
    while (start < data_.size()) {
      std::size_t end = data_.find('\n', start);
      if (end == std::string::npos) end = data_.size();
      std::size_t length = end - start;
      if (length > 0 && data_[start + length - 1] == '\r') --length;
      const MessageLine line = ParseMessageLine(data_.data() + start, length);
      if (line.kind == MessageLineKind::kEntry) {
        std::string text(line.text_length, '\0');
        text.resize(DecodeMessageText(line.text, line.text_length, text.data(), text.size()));
        entries[line.number] = text;
      }
      start = end + 1;
    }
    return entries;
  }

  std::string path_;
  std::string data_;
};

TEST(TranslationListTest, NamesTheShippedLanguages) {
  EXPECT_EQ(TranslationCodes(), (std::vector<std::string>{"DEU", "RUS"}));
}

TEST_P(TranslationTest, IsAGoodMessageFile) {
  EXPECT_TRUE(CheckMessageFile(data_.data(), data_.size()))
      << path_ << " would be passed over: a malformed line or a number given twice";
}

TEST_P(TranslationTest, HoldsEveryNumberOfTheOwnTableAndNoOther) {
  std::map<unsigned, std::string> entries = Entries();
  for (std::size_t i = 0; i < kOwnMessageCount; ++i) {
    const std::uint16_t number = OwnMessageNumber(i);
    EXPECT_EQ(entries.erase(number), 1u)
        << path_ << " lacks " << number << " (\"" << OwnMessageText(number)
        << "\"): its text would be empty for the whole run";
  }
  for (const auto& [number, text] : entries) {
    ADD_FAILURE() << path_ << " holds " << number << ", which the own table does not: \"" << text
                  << "\"";
  }
}

TEST_P(TranslationTest, KeepsThePlaceholdersOfEachOwnText) {
  const std::map<unsigned, std::string> entries = Entries();
  for (std::size_t i = 0; i < kOwnMessageCount; ++i) {
    const std::uint16_t number = OwnMessageNumber(i);
    const auto entry = entries.find(number);
    if (entry == entries.end()) continue;  // reported by the test above
    const std::string& text = entry->second;
    EXPECT_EQ(Show(Placeholders(text)), Show(Placeholders(OwnMessageText(number))))
        << path_ << " " << number << ": \"" << text << "\" against the own \""
        << OwnMessageText(number) << "\"";
    EXPECT_FALSE(text.empty()) << path_ << " " << number << " is empty";
    EXPECT_LE(text.size(), LongestText(number)) << path_ << " " << number << " would be cut";
    for (const char c : text) {
      EXPECT_LT(static_cast<unsigned char>(c), 0x80)
          << path_ << " " << number << " holds a byte that depends on the code page";
    }
  }
}

std::string CodeName(const ::testing::TestParamInfo<std::string>& code) {
  return code.param;
}

INSTANTIATE_TEST_SUITE_P(Shipped, TranslationTest, ::testing::ValuesIn(TranslationCodes()),
                         CodeName);

}  // namespace
}  // namespace tenreals
