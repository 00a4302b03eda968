#include "stable_sort.h"

#include "parallel_for.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <numeric>
#include <vector>

namespace gamebase {
namespace {

RunContext::Settings threadsOf(unsigned threads) {
  RunContext::Settings settings;
  settings.threads = threads;
  settings.threadsChosen = true;
  return settings;
}

uint64_t mix(uint64_t x) {
  x ^= x >> 31;
  x *= 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 29);
}

// Keys of `levels` words per item, drawn so that levels after the first
// matter: `spread` picks how many values a word takes and which bytes vary.
struct Keys {
  unsigned levels;
  std::vector<uint64_t> words;  // item * levels + level
  uint64_t word(uint32_t item, unsigned level) const { return words[size_t(item) * levels + level]; }
};

Keys makeKeys(uint32_t count, unsigned levels, int spread) {
  Keys keys{levels, std::vector<uint64_t>(size_t(count) * levels)};
  for (uint32_t i = 0; i < count; ++i) {
    for (unsigned l = 0; l < levels; ++l) {
      const uint64_t r = mix(uint64_t(i) * 131 + l * 7 + 1);
      uint64_t w = 0;
      switch (spread) {
        case 0: w = r; break;                              // every byte differs
        case 1: w = (r % 5) << 56 | 0x123456; break;        // few values, top byte only
        case 2: w = r % 3; break;                          // few values, low byte only
        case 3: w = 42; break;                             // all equal
        case 4: w = i < count / 2 ? 7 : r; break;          // one crowded value
        case 5: w = r % (count / 3 + 1); break;            // many groups of a few
        case 6: w = mix(r % (count / 3 + 1)); break;       // the same, every byte differing
        case 7: w = mix(r % (count / 100 + 1)); break;     // groups of some hundred
        case 8: w = (r % (uint64_t(count) * 7 + 1)) << 5; break;  // bits in three bytes, not the lowest
      }
      keys.words[size_t(i) * levels + l] = w;
    }
  }
  return keys;
}

TEST(StableSort, OrdersAsAStableSortByEveryWordOnAnyThreads) {
  for (uint32_t count : {0u, 1u, 2u, 31u, 33u, 1023u, 1025u, 40000u, 150000u, 300000u}) {
    for (unsigned levels : {1u, 3u}) {
      for (int spread = 0; spread <= 8; ++spread) {
        const Keys keys = makeKeys(count, levels, spread);
        auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
          for (size_t k = 0; k < n; ++k) entries[k].key = keys.word(entries[k].item, level);
        };
        // Items in an order of their own, so that stability shows.
        std::vector<uint32_t> start(count);
        std::iota(start.begin(), start.end(), 0u);
        std::reverse(start.begin(), start.end());
        std::vector<uint32_t> expected = start;
        sortStableReference(expected.data(), count, levels, fill);
        for (unsigned threads : {1u, 3u, 8u}) {
          RunContext context(threadsOf(threads));
          std::vector<uint32_t> order = start;
          ASSERT_TRUE(sortStable(context, threads, order.data(), count, levels, fill));
          ASSERT_EQ(order, expected) << count << " items, " << levels << " levels, spread "
                                     << spread << ", " << threads << " threads";
        }
      }
    }
  }
}

// Small sorts inside the tasks of a loop, while the run keeps a block large
// enough for each of them: every task gets the order of the reference, and
// the block stays kept for the stage after the loop, its pages where they
// were.
TEST(StableSort, SortsInsideTheTasksOfALoop) {
  RunContext context(threadsOf(8));
  const Keys keys = makeKeys(5000, 2, 5);
  auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
    for (size_t k = 0; k < n; ++k) entries[k].key = keys.word(entries[k].item, level);
  };
  void* kept = nullptr;
  {
    LargeBlock block;
    ASSERT_TRUE(block.allocateUninitialized(size_t(1) << 20, &context.memory()));
    kept = block.data();
  }
  ASSERT_TRUE(context.memory().keeps(size_t(1) << 20));
  std::vector<std::vector<uint32_t>> orders(64);
  std::vector<uint8_t> sorted(orders.size(), 0);
  forEachTask(context, 8, orders.size(), [&](size_t task, unsigned) {
    std::vector<uint32_t>& order = orders[task];
    for (uint32_t k = uint32_t(task); k < 5000; k += 3) order.push_back(k);
    sorted[task] = sortStable(context, 8, order.data(), uint32_t(order.size()), 2, fill);
  });
  for (size_t task = 0; task < orders.size(); ++task) {
    std::vector<uint32_t> expected;
    for (uint32_t k = uint32_t(task); k < 5000; k += 3) expected.push_back(k);
    sortStableReference(expected.data(), uint32_t(expected.size()), 2, fill);
    ASSERT_TRUE(sorted[task]);
    EXPECT_EQ(orders[task], expected) << "task " << task;
  }
  LargeBlock again;
  ASSERT_TRUE(again.allocateUninitialized(size_t(1) << 20, &context.memory()));
  EXPECT_EQ(again.data(), kept);
}

}  // namespace
}  // namespace gamebase
