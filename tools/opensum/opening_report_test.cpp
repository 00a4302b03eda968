/*
 * Compares the whole report with literal text, so a change in spacing, rounding or row order fails
 * here. Each test fills an OpeningStats by hand, slots and totals separately, and reportText
 * captures what printReport writes.
 */
#include "opening_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace opensum {
namespace {

// The format string doubles the percent sign, but the output has just one.
const std::string kHead =
    "\n"
    "ECO  Count     %     Win    Lose   Draw   Score  Rated Perf  Len\n"
    "==================================================================\n";
const std::string kSeparator =
    "==================================================================\n";

// The text is complete only after fclose, and the buffer has to be freed here once copied.
std::string reportText(const OpeningStats& stats) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  printReport(out, stats);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(PrintReport, NothingScored) {
  auto stats = std::make_unique<OpeningStats>();
  stats->totalGames = 12;
  stats->slots[3].rated = 2;  // rated games without a result print no row
  EXPECT_EQ(reportText(*stats), kHead + kSeparator + "\n12 additional games not scored\n");
}

TEST(PrintReport, RowsInCodeOrderWithSummary) {
  auto stats = std::make_unique<OpeningStats>();
  OpeningTally& b20 = stats->slots[120];
  // Expected values: share 4 / 5 = 80%, score 50 + 25 / 2 = 62.5%, performance 0.4 / 3 = 13.3% and
  // length 130 / 4 = 32.5.
  b20 = {2, 1, 1, 4, 3, 130, 0.4};  // wins, losses, draws, scored, rated, moves, excess
  OpeningTally& a00 = stats->slots[0];
  a00 = {0, 0, 1, 1, 0, 7, 0};
  stats->slots[250].rated = 5;  // no row, and not in the summary's rated value
  // The totals match the two printed rows, 2 + 1 + 2 = 5 scored, which leaves 8 - 5 = 3 games.
  stats->totalWins = 2;
  stats->totalLosses = 1;
  stats->totalDraws = 2;
  stats->totalGames = 8;
  EXPECT_EQ(reportText(*stats),
            kHead +
                "A00      1   20.00%   0.0%   0.0% 100.0%  50.0%    0   0.0%   7.00\n"
                "B20      4   80.00%  50.0%  25.0%  25.0%  62.5%    3  13.3%  32.50\n" +
                kSeparator +
                "ALL      5  100.00%  40.0%  20.0%  40.0%  60.0%    3\n"
                "\n3 additional games not scored\n");
}

TEST(PrintReport, MoreScoredThanReadGivesANegativeRemainder) {
  auto stats = std::make_unique<OpeningStats>();
  // Two games scored from both sides give 4 results, so the remainder is 2 - 4 = -2.
  stats->slots[0] = {2, 2, 0, 4, 0, 0, 0};
  stats->totalWins = 2;
  stats->totalLosses = 2;
  stats->totalGames = 2;
  std::string text = reportText(*stats);
  EXPECT_NE(text.find("\n-2 additional games not scored\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace opensum
