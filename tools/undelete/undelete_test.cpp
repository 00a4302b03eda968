#include "undelete.h"

#include <gtest/gtest.h>

namespace undelete {
namespace {

TEST(ReportLines, OnlyPairLinesNameTheGameTheyDelete) {
  struct {
    const char* line;
    bool pair;
    uint32_t deleted;
  } cases[] = {
      {"1 (4294967224) vs 3 (4294967232) Delete 1", true, 1},
      {"3 (48) vs 8 (38) Delete 8", true, 8},
      {"-------------------------------", false, 0},
      {"3 (48) vs 8 (38) Delete 5", false, 0},   // neither game of the pair
      {"3 (48) vs 8 (38) Delete 8 ", false, 0},  // more behind the number
      {"3 (48) vs 8 (38) Delete ", false, 0},
      {"3 (48) vs 8 (38) Delete 4294967296", false, 0},  // past 32 bits
      {"Delete game 8", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    uint32_t deleted = 0;
    EXPECT_EQ(readPairLine(c.line, deleted), c.pair) << c.line;
    if (c.pair) {
      EXPECT_EQ(deleted, c.deleted) << c.line;
    }
  }
}

TEST(ReportLines, AReportCutShortLosesItsLastLine) {
  const std::string report =
      "1 (9) vs 3 (7) Delete 3\n1 (9) vs 5 (2) Delete 5\n"
      "-------------------------------\n2 (1) vs 4 (6) Delete 2\n6 (1) vs 7 (6) Delete 6";
  EXPECT_EQ(deletedGamesOfReport(report), (std::vector<uint32_t>{3, 5, 2}));
}

}  // namespace
}  // namespace undelete
