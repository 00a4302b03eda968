/*
 * Tests the binning, the prediction and the printed table. The header helper builds a game from
 * two ratings and a result, and tableText captures what printTable writes so that it can be
 * compared as a string. The table test fills the bins by hand, so it does not depend on addGame.
 */
#include "difference_bins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace oddsgap {
namespace {

gamebase::GameHeader header(unsigned whiteElo, unsigned blackElo, unsigned result) {
  gamebase::GameHeader h;
  h.setWhiteElo(whiteElo);
  h.setBlackElo(blackElo);
  h.setResult(result);
  return h;
}

// The stream must be closed before data and size are read, since open_memstream brings them up to
// date only on a flush or close. The buffer then belongs to the caller, hence the free after the
// copy.
std::string tableText(const DifferenceBins& bins) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  printTable(out, bins);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(AddGame, WhichGamesLandInWhichBin) {
  struct Case {
    unsigned white, black, result;
    int bin;  // -1: not counted
  } cases[] = {
      {2400, 2000, 2, 160}, {2000, 2400, 0, 0},   {2405, 2000, 2, -1}, {2000, 2405, 1, -1},
      {2200, 2200, 1, 80},  {2205, 2200, 0, 81},  {2400, 0, 2, -1},    {0, 2000, 2, -1},
      {2400, 2400, 3, -1},  {2400, 2400, 9, -1},  {1605, 1605, 2, 80},
  };
  for (const Case& c : cases) {
    // Fresh bins for each case let the checks expect a count of exactly 1.
    DifferenceBins bins;
    bool counted = addGame(bins, header(c.white, c.black, c.result));
    EXPECT_EQ(counted, c.bin >= 0) << c.white << "-" << c.black << " result " << c.result;
    EXPECT_EQ(bins.countedGames, counted ? 1u : 0u);
    // A bin of -1 would index before the start of the column.
    if (c.bin < 0) continue;
    uint32_t* column = c.result == 2 ? bins.whiteWins : c.result == 1 ? bins.draws : bins.blackWins;
    EXPECT_EQ(column[c.bin], 1u) << c.white << "-" << c.black;
  }
}

TEST(PredictedScore, EloModelInPercent) {
  EXPECT_DOUBLE_EQ(predictedScore(0), 50.0);
  // 100 * 0.0025 = 0.25, 10^0.25 is about 1.7783, and 1 - 1 / 2.7783 is about 0.640065.
  EXPECT_NEAR(predictedScore(100), 64.0065, 1e-3);
  EXPECT_NEAR(predictedScore(400), 100.0 * 10 / 11, 1e-5);
  EXPECT_NEAR(predictedScore(-400) + predictedScore(400), 100.0, 1e-9);
}

TEST(PrintTable, EveryRowAlsoWithoutGames) {
  DifferenceBins bins;
  // Two wins, a draw and a loss make 4 games with a score of (1 * 0.5 + 2) / 4 = 62.5%.
  // countedGames stays 0, as printTable takes the number of games from the columns.
  bins.whiteWins[80] = 2;
  bins.draws[80] = 1;
  bins.blackWins[80] = 1;
  bins.blackWins[0] = 3;
  std::string text = tableText(bins);
  const std::string head =
      "Delta  Win%   Draw%  Lose% Score% Theory% Games\n"
      "===============================================\n";
  // Searching backwards from position 0 can match only at the very start of the text.
  ASSERT_EQ(text.rfind(head, 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + kBinCount);
  EXPECT_NE(text.find(head + "-400,   0.0,   0.0, 100.0,   0.0,   9.1,  3\n"
                             "-395,   0.0,   0.0,   0.0,   0.0,   9.3,  0\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n  -5,   0.0,   0.0,   0.0,   0.0,  49.3,  0\n"
                      "   0,  50.0,  25.0,  25.0,  62.5,  50.0,  4\n"
                      "   5,   0.0,   0.0,   0.0,   0.0,  50.7,  0\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n 100,   0.0,   0.0,   0.0,   0.0,  64.0,  0\n"), std::string::npos);
  const std::string last = "\n 400,   0.0,   0.0,   0.0,   0.0,  90.9,  0\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

}  // namespace
}  // namespace oddsgap
