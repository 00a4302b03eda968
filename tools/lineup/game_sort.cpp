#include "game_sort.h"

#include "stable_sort.h"

namespace lineup {

bool sortGames(gamebase::RunContext& context, unsigned threads, const KeyTable& table,
               uint32_t* order, uint32_t count) {
  if (table.chunkCount() == 0) return true;
  auto fill = [&](gamebase::SortEntry* entries, size_t n, unsigned level) {
    // The games of a range lie anywhere in the rows: fetch ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) table.prefetchChunk(entries[i + kAhead].item, level);
      entries[i].key = table.chunk(entries[i].item, level);
    }
  };
  return gamebase::sortStable(context, threads, order, count, table.chunkCount(), fill);
}

}  // namespace lineup
