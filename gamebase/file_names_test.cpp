/*
 * Checks case-blind path lookup against real files in a temporary directory, and ASCII
 * upper-casing on a string with a byte outside ASCII.
 */
#include "file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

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

TEST(FileNames, UpperCaseTouchesOnlyAsciiLetters) {
  std::string text = "ab\xe9z-1.cbf";
  gamebase::upperCaseAscii(text);
  EXPECT_EQ(text, "AB\xe9Z-1.CBF");
}
