#include "text_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readAll(const std::string& content, int size) {
  FILE* f = fmemopen(const_cast<char*>(content.data()), content.size(), "rb");
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(size), 0);
  while (gamebase::readLine(f, buffer.data(), size)) lines.emplace_back(buffer.data());
  std::fclose(f);
  return lines;
}

}  // namespace

TEST(ReadLine, FgetsPiecesAndCrLf) {
  EXPECT_EQ(readAll("ab\ncd", 80), (std::vector<std::string>{"ab\n", "cd"}));
  EXPECT_EQ(readAll("abcdef\n", 4), (std::vector<std::string>{"abc", "def", "\n"}));
  // A CR before the LF is dropped and does not count against the size.
  EXPECT_EQ(readAll("abc\r\nx\r\n", 5), (std::vector<std::string>{"abc\n", "x\n"}));
  EXPECT_EQ(readAll("a\rb\n", 80), (std::vector<std::string>{"a\rb\n"}));
  EXPECT_EQ(readAll("", 80), (std::vector<std::string>{}));
  EXPECT_EQ(readAll("\n\n", 80), (std::vector<std::string>{"\n", "\n"}));
}

TEST(ParseInt, AtoiSemantics) {
  EXPECT_EQ(gamebase::parseInt("  42abc"), 42);
  EXPECT_EQ(gamebase::parseInt("-7"), -7);
  EXPECT_EQ(gamebase::parseInt("+3"), 3);
  EXPECT_EQ(gamebase::parseInt("x1"), 0);
  EXPECT_EQ(gamebase::parseInt(""), 0);
}

// Plain digit runs take a shorter road than strtol; every length up to and
// past where a long overflows must still give what int(strtol(...)) gives.
TEST(ParseInt, DigitRunsAgreeWithStrtol) {
  for (const char* text :
       {"0", "7", "007", "2400 2650", "1990\n", "2147483647", "2147483648", "4294967297",
        "99999999999999999", "123456789012345678", "999999999999999999x",
        "9223372036854775807", "9223372036854775808", "123456789012345678901234567890", "12-5",
        "5,", "\t9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(gamebase::parseInt(text), int(std::strtol(text, nullptr, 10)));
  }
}

TEST(IniFile, SectionsAndKeysIgnoreCase) {
  gamebase::IniFile ini;
  ini.parse(
      "; comment\r\n[Player]\r\nCharSubst=1\r\nPivot = 2\r\n"
      "[SOURCE]\nunparen=1 trailing\nCharSubst=x\nCharSubst=1\n");
  EXPECT_EQ(ini.getInt("player", "charsubst"), 1);
  EXPECT_EQ(ini.getInt("Player", "Pivot"), 2);
  EXPECT_EQ(ini.getInt("Source", "Unparen"), 1);
  EXPECT_EQ(ini.getInt("Source", "CharSubst"), 0);  // the first of duplicates wins
  EXPECT_EQ(ini.getInt("Source", "Missing", 5), 5);
  EXPECT_EQ(ini.getInt("Nowhere", "CharSubst"), 0);
}
