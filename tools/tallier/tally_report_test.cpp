#include "tally_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tallier {
namespace {

Tally tally(uint32_t wins, uint32_t losses, uint32_t draws, uint32_t others) {
  Tally t;
  t.count[kWins] = wins;
  t.count[kLosses] = losses;
  t.count[kDraws] = draws;
  t.count[kOthers] = others;
  return t;
}

TEST(CountersOf, ResultCodesGiveBothSidesTheirCounter) {
  struct Case {
    unsigned result;
    Counter white, black;
  } cases[] = {
      {2, kWins, kLosses}, {1, kDraws, kDraws},   {0, kLosses, kWins},
      {3, kOthers, kOthers}, {9, kOthers, kOthers}, {255, kOthers, kOthers},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countersOf(c.result).white, c.white) << c.result;
    EXPECT_EQ(countersOf(c.result).black, c.black) << c.result;
  }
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

// What the order must be: larger totals first, then the names' unsigned bytes.
bool before(const TallyRow& a, const TallyRow& b) {
  if (totalGames(a.tally) != totalGames(b.tally)) return totalGames(a.tally) > totalGames(b.tally);
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

void expectSortedAsCompared(const std::vector<TallyRow>& rows, unsigned threads) {
  gamebase::RunContext::Settings settings;
  settings.threads = threads;
  gamebase::RunContext context(settings);
  std::vector<uint32_t> order(rows.size());
  ASSERT_TRUE(sortRows(context, rows, order.data()));
  std::vector<TallyRow> expected = rows;
  std::sort(expected.begin(), expected.end(), before);
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[order[k]].name, expected[k].name) << k << " on " << threads << " threads";
    ASSERT_EQ(totalGames(rows[order[k]].tally), totalGames(expected[k].tally)) << k;
  }
}

// Names that share their first bytes (as many as the first word holds
// beside the total, or more), end inside them or run on past them, the empty
// name, bytes from 0x80 up and the longest names, at few different totals:
// the largest of them needing one, three and four bytes.
TEST(SortRows, MostGamesFirstThenTheNamesUnsignedBytes) {
  std::vector<std::string> names = {
      "Kasparov", "Kasparova", "Kasparov, G", "Kasparov, A", "Kasp", "Kas", "Kasparov\xE9",
      "Kasparo\xE9", "", "K", "Kasparov, G.", "\xFF\xFF", "\xFF", "Kasparov  ", "Karpov",
      "Karpov, A", "b", "B", "Abcdefghijkl", "Abcdefghijklm"};
  for (const char* end : {"", "x", "y"}) names.push_back(std::string(61, 'x') + end);
  const std::vector<uint32_t> totalSets[] = {{1, 3, 255}, {1, 3, 70000}, {1, 3, 70000, 1u << 25}};
  for (const std::vector<uint32_t>& totals : totalSets) {
    std::vector<TallyRow> rows;
    for (uint32_t total : totals)
      for (const std::string& name : names) rows.push_back(TallyRow{name, tally(total, 0, 0, 0)});
    // The same name once per total; each total a different mix of counters.
    for (size_t k = 0; k < rows.size(); k += 3)
      rows[k].tally = tally(0, 1, 0, totalGames(rows[k].tally) - 1);
    std::reverse(rows.begin(), rows.end());
    expectSortedAsCompared(rows, 1);
  }
}

// Enough rows for the sort to share them among its threads.
TEST(SortRows, ManyRowsOnSeveralThreads) {
  std::vector<std::string> names;
  uint64_t seed = 7;
  for (int k = 0; k < 50000; ++k) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    names.push_back("Player " + std::to_string(seed >> 40) + "," + std::to_string(k));
  }
  std::vector<TallyRow> rows;
  for (size_t k = 0; k < names.size(); ++k)
    rows.push_back(TallyRow{names[k], tally(uint32_t(k % 7 == 0 ? k % 500 : 1), 0, 0, 0)});
  expectSortedAsCompared(rows, 1);
  expectSortedAsCompared(rows, 4);
}

std::string printed(const TallyRow& row) {
  const Tally& t = row.tally;
  char line[160];
  std::snprintf(line, sizeof line, "%5d, %5d, %5d, %5d,   %.2f,   \"%s\"\n", int(totalGames(t)),
                int(t.count[kWins]), int(t.count[kDraws]), int(t.count[kLosses]),
                double(scoreOf(t)), std::string(row.name).c_str());
  return line;
}

// Every figure as printf writes it: counts of every width, the scores that
// lie half-way between two hundredths (1/8, 3/8, 5/8) and the scores as
// single precision rounds them.
TEST(AppendRow, WritesWhatPrintfWrites) {
  std::vector<TallyRow> rows;
  const uint32_t edges[] = {0, 1, 7, 8, 9999, 99999, 100000, 1234567};
  for (uint32_t w : edges)
    for (uint32_t d : edges) rows.push_back(TallyRow{"edge", tally(w, 3, d, 1)});
  rows.push_back(TallyRow{"", tally(0, 0, 0, 4)});
  rows.push_back(TallyRow{"Half \xE9", tally(1, 7, 0, 0)});
  rows.push_back(TallyRow{"Three eighths", tally(3, 5, 0, 0)});
  rows.push_back(TallyRow{"Five eighths", tally(5, 3, 0, 0)});
  uint64_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t((seed >> 33) % range);
  };
  for (int k = 0; k < 20000; ++k) {
    const uint32_t range = k % 2 ? 16 : 5000;
    rows.push_back(TallyRow{"x", tally(next(range), next(range), next(range), next(4))});
  }
  for (const TallyRow& row : rows) {
    std::string line;
    appendRow(line, row);
    ASSERT_EQ(line, printed(row));
  }
  EXPECT_FLOAT_EQ(scoreOf(tally(2, 1, 1, 5)), 2.5f / 4);
  EXPECT_EQ(scoreOf(tally(0, 0, 0, 3)), 0.0f);
}

std::string reportText(const std::vector<TallyRow>& rows, const std::vector<uint32_t>& order,
                       uint32_t count) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  printReport(out, rows, order.data(), count);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(PrintReport, HeaderSeparatorAndTheFirstRowsInOrder) {
  const std::vector<TallyRow> rows = {{"Kasparov", tally(1, 0, 1, 0)},
                                      {"Karpov", tally(0, 1, 1, 1)},
                                      {"", tally(0, 0, 0, 1)}};
  const std::string head =
      "Total    Win    Draw   Lose    %       Name\n"
      "===================================================\n";
  EXPECT_EQ(reportText(rows, {1, 0, 2}, 3),
            head +
                "    3,     0,     1,     1,   0.25,   \"Karpov\"\n"
                "    2,     1,     1,     0,   0.75,   \"Kasparov\"\n"
                "    1,     0,     0,     0,   0.00,   \"\"\n");
  EXPECT_EQ(reportText(rows, {1, 0, 2}, 1),
            head + "    3,     0,     1,     1,   0.25,   \"Karpov\"\n");
  EXPECT_EQ(reportText(rows, {1, 0, 2}, 0), head);
}

}  // namespace
}  // namespace tallier
