#include "stable_sort.h"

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

}  // namespace
}  // namespace gamebase
