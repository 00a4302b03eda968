#include "game_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace lineup {
namespace {

// Compares the sort keys of games i and j, chunk by chunk: negative when i
// sorts first, positive when j does, zero when they are equal.
int compareKeys(const KeyTable& table, uint32_t i, uint32_t j) {
  for (unsigned c = 0; c < table.chunkCount(); ++c) {
    const uint64_t a = table.chunk(i, c), b = table.chunk(j, c);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Games whose values come from small sets, so that long runs of equal keys
// (and equal key prefixes) occur and every level of the sort is exercised.
struct RandomGames {
  std::vector<gamebase::GameHeader> headers;
  std::vector<std::string> players;
  std::vector<std::string> sources;

  explicit RandomGames(uint32_t n, unsigned seed) {
    std::mt19937 rnd(seed);
    const char* names[] = {"Tal", "Tall", "Anand", "Zeller", ("\x8e" "berg"), "Karpov", ""};
    // The first two agree in 25 characters, so eight bytes of text cannot tell them apart.
    const char* events[] = {"Wijk aan Zee Hoogovens 1999", "Wijk aan Zee Hoogovens 19xx",
                            "Linares", "Linares ", "corr", ""};
    for (uint32_t k = 0; k < n; ++k) {
      gamebase::GameHeader h;
      h.setYear(rnd() % 4 == 0 ? 0 : 1990 + rnd() % 4);
      h.setResult(rnd() % 4);
      h.setEco(rnd() % 3 == 0 ? 0 : 269 + rnd() % 2);
      h.setEcoSubCode(rnd() % 3 == 0 ? 100 + rnd() % 3 : rnd() % 12);
      // Gives 0, 100 or 200; the last would sort wrongly if the byte were taken as signed.
      h.bytes[12] = uint8_t(rnd() % 3 * 100);
      headers.push_back(h);
      std::string p = names[rnd() % 7];
      if (rnd() % 5) p += std::string("-") + names[rnd() % 7];
      players.push_back(p);
      sources.push_back(events[rnd() % 6]);
    }
  }
};

TEST(SortGames, EqualsAStableSortByTheWholeKeys) {
  const char* words[] = {"YSWBR", "wbSEL", "Ys", "yW", "e", "lRrEy", "SsWwBb", "B", "L"};
  const uint32_t sizes[] = {0, 1, 2, 40, 700, 5000, 30000};
  for (uint32_t n : sizes) {
    RandomGames games(n, n + 7);
    for (const char* word : words) {
      KeyList keys;
      ASSERT_TRUE(parseSortKeys(word, keys));
      KeyTable table;
      ASSERT_TRUE(table.allocate(keys, n));
      for (uint32_t k = 0; k < n; ++k)
        table.store(k, games.headers[k], games.players[k].c_str(), games.sources[k].c_str());

      std::vector<uint32_t> expected(n);
      std::iota(expected.begin(), expected.end(), 0u);
      std::stable_sort(expected.begin(), expected.end(),
                       [&](uint32_t a, uint32_t b) { return compareKeys(table, a, b) < 0; });
      for (unsigned threads : {1u, 2u, 3u, 8u}) {
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        gamebase::RunContext::Settings settings;
        settings.threads = threads;
        gamebase::RunContext context(settings);
        ASSERT_TRUE(sortGames(context, threads, table, order.data(), n));
        EXPECT_EQ(order, expected) << word << " on " << n << " games, " << threads << " threads";
      }
    }
  }
}

TEST(SortGames, WithoutKeysKeepsTheOrderGiven) {
  KeyList keys;
  ASSERT_TRUE(parseSortKeys("", keys));
  KeyTable table;
  ASSERT_TRUE(table.allocate(keys, 3));
  std::vector<uint32_t> order = {2, 0, 1};
  gamebase::RunContext context(gamebase::RunContext::Settings{});
  ASSERT_TRUE(sortGames(context, 1, table, order.data(), 3));
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 0, 1}));
}

}  // namespace
}  // namespace lineup
