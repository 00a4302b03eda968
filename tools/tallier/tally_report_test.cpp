#include "tally_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tallier {
namespace {

// The players text as a game buffer holds it: the table splits it in place.
bool addGame(PlayerTable& table, std::string players, unsigned result) {
  return table.addGame(players.data(), result);
}

std::string reportText(const std::vector<TallyRow>& rows, uint32_t count) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  printReport(out, rows, count);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(RowsToPrint, LimitRule) {
  struct Case {
    int32_t limit;
    uint32_t names;
    uint32_t rows;
  } cases[] = {
      {-1, 7, 7}, {0, 7, 0},  {3, 7, 3},  {7, 7, 7},
      {9, 7, 7},  {-7, 7, 7}, {-2, 0, 0}, {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowsToPrint(c.limit, c.names), c.rows) << c.limit << " of " << c.names;
}

TEST(ScoreOf, FractionOfDecidedGames) {
  EXPECT_FLOAT_EQ(scoreOf({2, 1, 1, 5}), 2.5f / 4);  // wins, losses, draws, others
  EXPECT_EQ(scoreOf({0, 0, 0, 3}), 0.0f);
  EXPECT_EQ(scoreOf({0, 0, 1, 0}), 0.5f);
}

TEST(SortRows, MostGamesFirstThenUnsignedByteOrder) {
  PlayerTable table;
  addGame(table, "b-a", 2);
  addGame(table, "B-\xE9t\xE9", 1);
  addGame(table, "Ab-A", 0);
  addGame(table, "a-b", 3);  // a and b now have two games each
  std::vector<TallyRow> rows = buildRows(table);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_STREQ(rows[0].name, "b");  // first-seen order before sorting
  EXPECT_STREQ(rows[2].name, "B");
  sortRows(rows);
  const char* order[] = {"a", "b", "A", "Ab", "B", "\xE9t\xE9"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i].name, order[i]) << i;
}

TEST(PrintReport, HeaderSeparatorAndRows) {
  PlayerTable table;
  addGame(table, "Kasparov-Karpov", 2);
  addGame(table, "Karpov-Kasparov", 1);
  addGame(table, "Karpov-", 3);
  std::vector<TallyRow> rows = buildRows(table);
  sortRows(rows);
  EXPECT_EQ(reportText(rows, 3),
            "Total    Win    Draw   Lose    %       Name\n"
            "===================================================\n"
            "    3,     0,     1,     1,   0.25,   \"Karpov\"\n"
            "    2,     1,     1,     0,   0.75,   \"Kasparov\"\n"
            "    1,     0,     0,     0,   0.00,   \"\"\n");
  EXPECT_EQ(reportText(rows, 0),
            "Total    Win    Draw   Lose    %       Name\n"
            "===================================================\n");
}

}  // namespace
}  // namespace tallier
