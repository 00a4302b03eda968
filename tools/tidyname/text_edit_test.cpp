#include "text_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tidyname {
namespace {

// Over random texts of every length up to the room, on a small alphabet
// (with bytes from 0x80 up), left behind longer texts in the same room, the
// searches find what the standard library's find, within the text's own
// length only.
TEST(TextSearch, SameAsSearchingByteByByte) {
  std::mt19937 random(1996);
  const std::string alphabet = "ab-, .\x81\xFF";
  Text text(std::string(kTextRoom - 1, 'a'));
  for (int round = 0; round < 20000; ++round) {
    std::string content(random() % kTextRoom, ' ');
    for (char& c : content) c = alphabet[random() % alphabet.size()];
    // Shorter texts keep the bytes of the longer ones behind their end.
    if (round % 2 == 0) text.assign(content);
    else text = Text(content);
    const std::string_view view = content;
    for (char c : alphabet) {
      ASSERT_EQ(text.count(c), unsigned(std::count(view.begin(), view.end(), c))) << content;
      const unsigned from = unsigned(random() % (content.size() + 2));
      const size_t expected = from > view.size() ? std::string_view::npos : view.find(c, from);
      ASSERT_EQ(text.findByte(c, from),
                expected == std::string_view::npos ? Text::npos : unsigned(expected))
          << content << " from " << from;
    }
    std::string pattern(random() % 4, ' ');
    for (char& c : pattern) c = alphabet[random() % alphabet.size()];
    const unsigned from = unsigned(random() % (content.size() + 2));
    const size_t expected = from > view.size() ? std::string_view::npos : view.find(pattern, from);
    ASSERT_EQ(text.find(pattern, from),
              expected == std::string_view::npos ? Text::npos : unsigned(expected))
        << content << " / " << pattern << " from " << from;
  }
}

TEST(ContainsWholeWord, OnlyTheFirstOccurrenceDecides) {
  struct Case {
    const char* text;
    const char* word;
    bool expected;
  } cases[] = {
      {"Smith,J", "Smith", true},         // at the start, before a comma
      {"de Smith", "Smith", true},        // at the end
      {"Smithson Smith", "Smith", false}, // first inside a longer word
      {"XSmith", "Smith", false},         // letter before
      {"Smith2", "Smith", false},         // digit after
      {"\x81Smith", "Smith", true},       // bytes from 0x80 up are no letters
      {"Jones", "Smith", false},
      {"Kasparov", "", false},            // the empty word sits before a letter
      {"-x", "", true},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(containsWholeWord(c.text, c.word), c.expected) << c.text << " / " << c.word;
}

TEST(ReplaceWholeWord, ReplacesFromTheLeftWhileTheFirstOccurrenceIsAWord) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"Kasparow,G", "Kasparow", "Kasparov", "Kasparov,G"},
      {"Moscow ch", "ch", "championship", "Moscow championship"},
      {"ol Manila ol", "ol", "Olympiad", "Olympiad Manila Olympiad"},
      {"Talbot Tal", "Tal", "Tal,M", "Talbot Tal"},  // first inside a word: stop
      {"Tal-Smith", "Tal", "Tall", "Tall-Smith"},     // the result's "Tal" is no word
      {" Smith", "", "GM", "GM Smith"},               // empty pattern: once, in front
      {"Smith", "", "GM", "Smith"},
      {"Smith", "Jones", "X", "Smith"},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    replaceWholeWord(text, c.from, c.to);
    EXPECT_EQ(text.view(), c.expected) << c.text;
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceUntilNoneIsLeft) {
  Text text("a    b  c");
  EXPECT_EQ(replaceAll(text, "  ", " "), 4u);
  EXPECT_EQ(text.view(), "a b c");
  Text inside("Smithson");
  replaceAll(inside, "son", "s");
  EXPECT_EQ(inside.view(), "Smiths");
}

TEST(ReplaceLimit, NoResultLongerThan47) {
  const std::string text47(47, 'a');
  const std::string text46 = text47.substr(1);
  Text full((text47.substr(0, 46) + "\x94").c_str());
  Text roomy((text46.substr(0, 45) + "\x94").c_str());

  testing::internal::CaptureStderr();
  replaceAll(roomy, "\x94", "oe");  // 47 bytes: allowed
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(roomy.length, 47u);

  testing::internal::CaptureStderr();
  replaceAll(full, "\x94", "oe");  // would be 48
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nNot enough room to replace \"\x94\" with \"oe\"\nin \"" + std::string(full.view()) + "\"\n\n");
  EXPECT_EQ(full.length, 47u);

  // The limit holds for the result, so even a shortening replacement of a
  // longer text is refused; replacements made before the refusal stay.
  Text longText((std::string(46, 'x') + " ab ab").c_str());  // 52 bytes
  testing::internal::CaptureStderr();
  EXPECT_EQ(replaceWholeWord(longText, "ab", "c"), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Not enough room"), std::string::npos);
  Text partly("ab ab ab");
  testing::internal::CaptureStderr();
  EXPECT_EQ(replaceWholeWord(partly, "ab", std::string(20, 'y')), 2u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Not enough room"), std::string::npos);
  EXPECT_EQ(partly.length, 44u);
}

// Messages go where the caller says: appended to its string in order and
// whole (a message longer than the usual line too), or, without one, to
// standard error.
TEST(RuleMessages, GoToTheCallersStringOrToStandardError) {
  std::string messages = "before|";
  const std::string longText(600, 'z');
  testing::internal::CaptureStderr();
  Text full((std::string(46, 'a') + "\x94").c_str());
  replaceAll(full, "\x94", "oe", &messages);
  printRuleMessage(&messages, "<%s>", longText.c_str());
  printRuleMessage(nullptr, "to standard error %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to standard error 1");
  EXPECT_EQ(messages, "before|\nNot enough room to replace \"\x94\" with \"oe\"\nin \"" +
                          std::string(46, 'a') + "\x94\"\n\n<" + longText + ">");
}

TEST(Trim, SpacesAreAsciiOnly) {
  Text text(" \t Smith \r\n");
  trimLeadingSpaces(text);
  trimTrailingSpaces(text);
  EXPECT_EQ(text.view(), "Smith");
  Text accented("\xA0x\xA0");  // á in code page 437 is a letter, not a space
  trimLeadingSpaces(accented);
  trimTrailingSpaces(accented);
  EXPECT_EQ(accented.view(), "\xA0x\xA0");
}

}  // namespace
}  // namespace tidyname
