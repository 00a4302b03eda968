/*
 * Checks the parsing of single weight lines, the reading of a whole file and the exact text of the
 * listing. The file tests work on temporary files, written first and then rewound, and compare
 * against the defaults in ScoreWeights to show what stayed unset.
 */
#include "weights.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace twinhunt {
namespace {

// Rewinds before returning, since reading would otherwise start at the end of the text. The caller
// closes the file.
FILE* fileWith(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

TEST(WeightLine, KeysMatchWithoutRegardToCaseButOtherwiseExactly) {
  struct Case {
    const char* line;
    bool applies;
    int16_t yearBonus;
  };
  const Case cases[] = {
      {"yearbonus=20\n", true, 20},
      {"YEARBONUS=-5", true, -5},
      {"YearBonus= 7x\n", true, 7},    // atoi reading: blanks, digits, stop
      {"YearBonus=abc\n", true, 0},    // no digits give 0
      {"YearBonus=70000\n", true, 4464},   // low 16 bits
      {"YearBonus=40000\n", true, -25536},  // read as signed
      {"YearBonus = 20\n", false, 8},  // the blank belongs to the key
      {" YearBonus=20\n", false, 8},
      {"YearBonus\n", false, 8},
      {"Year=20\n", false, 8},
      {"YearBonus=1=2\n", true, 1},  // the key ends at the first '='
  };
  for (const Case& c : cases) {
    // Fresh weights for each case, so a refused line must show the default of 8 rather than a
    // value left by the case before.
    ScoreWeights w;
    EXPECT_EQ(applyWeightLine(c.line, w), c.applies) << c.line;
    EXPECT_EQ(w.yearBonus, c.yearBonus) << c.line;
  }
}

TEST(WeightFile, EveryNameSetsItsOwnWeightAndLaterLinesWin) {
  FILE* f = fileWith(
      "VariationBonus=11\r\nCommentsBonus=12\nPlayersBonus=13\nSourceBonus=14\n"
      "YearBonus=15\nEloBonus=16\nResultBonus=17\nECOBonus=18\nnonsense\nEloBonus=-3\n");
  ScoreWeights w;
  readWeights(f, w);
  std::fclose(f);
  EXPECT_EQ(w.variationBonus, 11);
  EXPECT_EQ(w.commentsBonus, 12);
  EXPECT_EQ(w.playersBonus, 13);
  EXPECT_EQ(w.sourceBonus, 14);
  EXPECT_EQ(w.yearBonus, 15);
  // The later -3 replaces the 16 set earlier; the "nonsense" line between them has no '=' and
  // changes nothing.
  EXPECT_EQ(w.eloBonus, -3);
  EXPECT_EQ(w.resultBonus, 17);
  EXPECT_EQ(w.ecoBonus, 18);
}

TEST(WeightFile, ALongLineIsReadIn254BytePieces) {
  // The second piece of this line starts with a setting of its own.
  FILE* f = fileWith(std::string(254, 'x') + "ECOBonus=9\n" + std::string(250, 'y') + "=ResultBonus=2\n");
  ScoreWeights w;
  readWeights(f, w);
  std::fclose(f);
  EXPECT_EQ(w.ecoBonus, 9);
  // The second line is cut after 250 y's and "=Res", whose key matches no weight; the rest,
  // "ultBonus=2", matches none either, so the default 8 stays.
  EXPECT_EQ(w.resultBonus, 8);
}

TEST(WeightListing, ShowsEveryWeightInItsOrder) {
  ScoreWeights w;
  w.eloBonus = -5;
  FILE* f = std::tmpfile();
  printWeights(w, f);
  std::rewind(f);
  char text[512] = {};
  // Reading one byte less than the buffer holds leaves room for the terminator, which goes at the
  // index equal to the bytes read.
  text[std::fread(text, 1, sizeof text - 1, f)] = 0;
  std::fclose(f);
  EXPECT_STREQ(text,
               "Weights are:\nVariationBonus=3\nCommentsBonus=1\nPlayersBonus=1\nSourceBonus=1\n"
               "YearBonus=8\nEloBonus=-5\nResultBonus=8\nECOBonus=1\n\n");
}

}  // namespace
}  // namespace twinhunt
