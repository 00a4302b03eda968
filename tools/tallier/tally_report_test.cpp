#include "tally_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Names that share their first eight bytes, end inside them or run past
// them, with bytes above 127, in rows of few different totals.
TEST(SortRows, SameOrderAsComparingWholeNames) {
  const char* names[] = {"Kasparov", "Kasparova", "Kasparov, G", "Kasparov, A", "Kaspar",
                         "Kasparov\xE9", "Kasparo\xE9", "", "K", "Kasparov, G.", "\xFF\xFF",
                         "\xFF", "Kasparov  ", "Karpov", "Karpov, A"};
  std::vector<TallyRow> rows;
  for (int total = 1; total <= 3; ++total)
    for (const char* name : names) rows.push_back(TallyRow{{uint32_t(total), 0, 0, 0}, name});
  // Distinct rows: the same name appears once per total.
  std::vector<TallyRow> expected = rows;
  std::sort(expected.begin(), expected.end(), [](const TallyRow& a, const TallyRow& b) {
    if (a.tally.wins != b.tally.wins) return a.tally.wins > b.tally.wins;
    return std::strcmp(a.name, b.name) < 0;
  });
  std::reverse(rows.begin(), rows.end());
  sortRows(rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tally.wins, expected[i].tally.wins) << i;
    EXPECT_STREQ(rows[i].name, expected[i].name) << i;
  }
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

// The rows are formatted by hand: every figure must come out as the
// C library's "%5u" and "%.2f" write it, also at the half-way scores (such
// as 1/8) that round to even, and for counts of any width.
TEST(PrintReport, RowsMatchTheLibraryFormat) {
  std::vector<TallyRow> rows;
  const uint32_t edges[] = {0, 1, 7, 8, 99999, 100000, 4294967295u};
  for (uint32_t w : edges)
    for (uint32_t d : edges) rows.push_back(TallyRow{{w, 3, d, 1}, "edge"});
  uint64_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t((seed >> 33) % range);
  };
  for (int k = 0; k < 20000; ++k) {
    const uint32_t range = k % 2 ? 16 : 5000;
    rows.push_back(TallyRow{{next(range), next(range), next(range), next(4)}, "x"});
  }
  std::string expected =
      "Total    Win    Draw   Lose    %       Name\n"
      "===================================================\n";
  for (const TallyRow& row : rows) {
    const PlayerTally& t = row.tally;
    char line[160];
    std::snprintf(line, sizeof line, "%5u, %5u, %5u, %5u,   %.2f,   \"%s\"\n", totalGames(t), t.wins,
                  t.draws, t.losses, double(scoreOf(t)), row.name);
    expected += line;
  }
  EXPECT_EQ(reportText(rows, uint32_t(rows.size())), expected);
}

}  // namespace
}  // namespace tallier
