#include "file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TEST(FileNames, EachPartMatchesWithoutRegardToCaseExactFirst) {
  char name[] = "/tmp/gamebase-names-XXXXXX";
  std::string dir = mkdtemp(name);
  std::filesystem::create_directory(dir + "/Sub");
  std::ofstream(dir + "/Sub/games.cbf") << "x";
  std::ofstream(dir + "/Sub/BOTH.TXT") << "x";
  std::ofstream(dir + "/Sub/both.txt") << "x";

  EXPECT_EQ(gamebase::resolveCaseInsensitive(dir + "/SUB/GAMES.CBF"), dir + "/Sub/games.cbf");
  // Neither file is spelled Both.txt, so byte order decides: 'B' (0x42) sorts before 'b' (0x62)
  // and BOTH.TXT wins.
  EXPECT_EQ(gamebase::resolveCaseInsensitive(dir + "/sub/Both.txt"), dir + "/Sub/BOTH.TXT");
  EXPECT_EQ(gamebase::resolveCaseInsensitive(dir + "/Sub/both.txt"), dir + "/Sub/both.txt");
  // A name that matches nothing stays as given.
  EXPECT_EQ(gamebase::resolveCaseInsensitive(dir + "/SUB/NEW.CBF"), dir + "/Sub/NEW.CBF");
  // NONE is missing, so X is appended without a directory search.
  EXPECT_EQ(gamebase::resolveCaseInsensitive(dir + "/NONE/X"), dir + "/NONE/X");
  std::filesystem::remove_all(dir);
}

TEST(FileNames, PatternMatchesStarAndQuestionMarkAsciiCaseBlind) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.cbf", "MAIN.CBF", true},
      {"*.CBF", "main.cbf", true},
      {"*.cbf", ".cbf", true},  // '*' takes none too
      {"*.cbf", "MAIN.CBI", false},
      {"*.cbf", "MAIN.CBF.OLD", false},
      {"?.cbf", "A.CBF", true},
      {"?.cbf", "AB.CBF", false},
      {"?.cbf", ".CBF", false},
      {"?", "\xe9", true},  // one byte, whatever it is
      {"\xe9*", "\xc9X", false},  // bytes above ASCII match only themselves
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*a*", "bbb", false},
      {"**", "", true},
      {"", "", true},
      {"", "x", false},
      {"[ab].cbf", "a.cbf", false},  // no brackets
      {"[ab].cbf", "[AB].CBF", true},
      {"\\*", "\\x", true},  // no escapes: a backslash is a byte like any
  };
  for (const Case& c : cases)
    EXPECT_EQ(gamebase::matchesPattern(c.pattern, c.name), c.matches)
        << c.pattern << " on " << c.name;
  // Many stars over a long name that fails at its end: no blow-up.
  EXPECT_FALSE(gamebase::matchesPattern("*a*a*a*a*a*a*a*a*b", std::string(250, 'a')));
  EXPECT_TRUE(gamebase::hasPattern("sub/*.cbf"));
  EXPECT_FALSE(gamebase::hasPattern("s*b/x.cbf"));  // only the last part counts
}

TEST(FileNames, FolderEntriesMatchedInByteOrderOneOfNamesAlikeButForCase) {
  char name[] = "/tmp/gamebase-match-XXXXXX";
  std::string dir = mkdtemp(name);
  std::filesystem::create_directory(dir + "/Sub");
  for (const char* file : {"b.cbf", "A.CBF", "a.cbf", "A.CBI", ".hidden.cbf", "c.txt"})
    std::ofstream(dir + "/Sub/" + file) << "x";

  using List = std::vector<std::string>;
  const std::string typed = dir + "/sub/";  // the folder part stays as given
  EXPECT_EQ(gamebase::matchFolderEntries(typed + "*.CBF"), (List{typed + "A.CBF", typed + "b.cbf"}));
  EXPECT_EQ(gamebase::matchFolderEntries(typed + "?.cb?"),
            (List{typed + "A.CBF", typed + "A.CBI", typed + "b.cbf"}));
  EXPECT_EQ(gamebase::matchFolderEntries(typed + ".*"), (List{typed + ".hidden.cbf"}));
  EXPECT_EQ(gamebase::matchFolderEntries(typed + "*.pgn"), List{});
  EXPECT_EQ(gamebase::matchFolderEntries(dir + "/none/*"), List{});
  std::filesystem::remove_all(dir);
}

TEST(FileNames, UpperCaseTouchesOnlyAsciiLetters) {
  std::string text = "ab\xe9z-1.cbf";
  gamebase::upperCaseAscii(text);
  EXPECT_EQ(text, "AB\xe9Z-1.CBF");
}
