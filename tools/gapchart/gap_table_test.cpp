/*
 * Checks parseGapTable both ways: a table must give back its rows, and other text must give the
 * number of the offending line. The first test fills win, draw and loss counts, lets ODDSGAP's own
 * printTable write them and reads the result back, which holds printer and parser to one format.
 * The other tests feed literal text, for the forms a table may take and those it may not.
 */
#include "gap_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "difference_bins.h"

namespace gapchart {
namespace {

// The table exactly as ODDSGAP prints it, from its own printing code.
std::string oddsgapTable(const oddsgap::DifferenceBins& bins) {
  // The stream's buffer and length are up to date only after a flush or close, so the fclose below
  // has to come before text and size are read. The buffer belongs to the caller, which frees it
  // once the string has its copy.
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  oddsgap::printTable(out, bins);
  std::fclose(out);
  std::string table(text, size);
  std::free(text);
  return table;
}

TEST(GapTable, ReadsEveryRowOfOddsgapsTable) {
  oddsgap::DifferenceBins bins;
  bins.whiteWins[0] = 1;   // -400: one White win
  bins.draws[80] = 3;      // 0: three draws and a White win
  bins.whiteWins[80] = 1;
  bins.blackWins[160] = 2;  // +400: two Black wins
  const GapTable table = parseGapTable(oddsgapTable(bins));
  ASSERT_EQ(table.badLine, 0);
  ASSERT_EQ(table.rows.size(), 161u);
  for (int k = 0; k < 161; ++k) EXPECT_EQ(table.rows[k].difference, -400 + 5 * k);

  const GapRow& even = table.rows[80];
  EXPECT_EQ(even.games, 4u);
  EXPECT_DOUBLE_EQ(even.win, 25.0);
  EXPECT_DOUBLE_EQ(even.draw, 75.0);
  EXPECT_DOUBLE_EQ(even.loss, 0.0);
  // One win and three draws in four games: (1 + 3 * 0.5) / 4 = 62.5 percent.
  EXPECT_DOUBLE_EQ(even.score, 62.5);
  EXPECT_DOUBLE_EQ(even.predicted, 50.0);
  EXPECT_EQ(table.rows[0].games, 1u);
  EXPECT_DOUBLE_EQ(table.rows[0].score, 100.0);
  EXPECT_EQ(table.rows[160].games, 2u);
  EXPECT_DOUBLE_EQ(table.rows[160].score, 0.0);
  // The text holds one decimal, so 100 / (1 + 10^-1) = 90.909... comes back as 90.9.
  EXPECT_DOUBLE_EQ(table.rows[160].predicted, 90.9);
  EXPECT_EQ(table.rows[1].games, 0u);
}

TEST(GapTable, PassesOverHeadingRuleBlankLinesAndCarriageReturns) {
  const GapTable table = parseGapTable(
      "Delta  Win%   Draw%  Lose% Score% Theory% Games\r\n"
      "===============================================\r\n"
      "\r\n"
      "-400,   0.0,   0.0,   0.0,   0.0,   9.1,  0\r\n"
      "   0,  50.0,   0.0,  50.0,  50.0,  50.0,  12");  // no line end at the end
  ASSERT_EQ(table.badLine, 0);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].difference, -400);
  EXPECT_EQ(table.rows[1].games, 12u);
}

TEST(GapTable, EmptyTextHasNoRows) {
  const GapTable table = parseGapTable("");
  EXPECT_EQ(table.badLine, 0);
  EXPECT_TRUE(table.rows.empty());
}

TEST(GapTable, NamesTheFirstLineThatIsNoRow) {
  const std::string good = " 100,  50.0,  20.0,  30.0,  60.0,  64.0,  10\n";
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"10 games reported", "text"},
      {" 100,  50.0,  20.0,  30.0,  60.0,  64.0", "six fields"},
      {" 100,  50.0,  20.0,  30.0,  60.0,  64.0,  10,  3", "eight fields"},
      {" 100,  50.0,  20.0,  30.0,  60.0,  64.0,  ten", "a word for a number"},
      {" 100,  50.0,  20.0,  30.0,  60.0,  64.0,  1.5", "a fraction of a game"},
      {" 100,  50.0,  20.0,  30.0,  60.0,  64.0,  -1", "fewer than no games"},
      {"100.5,  50.0,  20.0,  30.0,  60.0,  64.0,  1", "a fraction of a point"},
      {" 100,  50.0,  ,  30.0,  60.0,  64.0,  1", "an empty field"},
  };
  for (const auto& c : cases) {
    // Two good rows come first, so the bad line is number 3, and the empty rows expected below
    // mean that rows already read are not kept.
    const GapTable table = parseGapTable(good + good + c.line + "\n" + good);
    EXPECT_EQ(table.badLine, 3) << c.why;
    EXPECT_TRUE(table.rows.empty()) << c.why;
  }
}

}  // namespace
}  // namespace gapchart
