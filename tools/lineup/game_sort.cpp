#include "game_sort.h"

#include <algorithm>
#include <cstring>

#include "large_array.h"

namespace lineup {

namespace {

// Packed to 12 bytes: the sort's memory is fresh memory, and on a million
// games every byte per entry is a megabyte to fault in.
#pragma pack(push, 4)
struct Entry {
  uint64_t chunk;
  uint32_t position;
};
#pragma pack(pop)
static_assert(sizeof(Entry) == 12);

// Ranges up to kSmallRange entries are sorted by insertion, those from
// kRadixRange on by radix, the ones between by merging.
constexpr uint32_t kSmallRange = 32;
constexpr uint32_t kRadixRange = 1024;

void insertionSort(Entry* a, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i) {
    Entry e = a[i];
    uint32_t j = i;
    for (; j > 0 && a[j - 1].chunk > e.chunk; --j) a[j] = a[j - 1];
    a[j] = e;
  }
}

// Least-significant-byte-first radix sort on the chunks; stable. Byte
// positions where every entry agrees cost no pass.
void radixSort(Entry* a, Entry* scratch, uint32_t n) {
  uint32_t counts[8][256] = {};
  for (uint32_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) ++counts[b][(a[i].chunk >> (8 * b)) & 0xFF];
  Entry* from = a;
  Entry* to = scratch;
  for (int b = 0; b < 8; ++b) {
    if (counts[b][(a[0].chunk >> (8 * b)) & 0xFF] == n) continue;
    uint32_t start[256];
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      start[v] = sum;
      sum += counts[b][v];
    }
    for (uint32_t i = 0; i < n; ++i) to[start[(from[i].chunk >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, size_t(n) * sizeof(Entry));
}

void sortLevel(const KeyTable& table, Entry* a, Entry* scratch, uint32_t n, unsigned level) {
  // The games of a range lie anywhere in the columns: fetch ahead.
  constexpr uint32_t kAhead = 16;
  for (uint32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) table.prefetchChunk(a[i + kAhead].position, level);
    a[i].chunk = table.chunk(a[i].position, level);
  }
  if (n <= kSmallRange) {
    insertionSort(a, n);
  } else if (n < kRadixRange) {
    std::stable_sort(a, a + n, [](const Entry& x, const Entry& y) { return x.chunk < y.chunk; });
  } else {
    radixSort(a, scratch, n);
  }
  if (level + 1 >= table.chunkCount()) return;
  uint32_t start = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    if (i < n && a[i].chunk == a[start].chunk) continue;
    if (i - start > 1) sortLevel(table, a + start, scratch + start, i - start, level + 1);
    start = i;
  }
}

}  // namespace

bool sortGames(const KeyTable& table, uint32_t* order, uint32_t count) {
  if (count < 2 || table.chunkCount() == 0) return true;
  gamebase::LargeArray<Entry> entries;
  gamebase::LargeArray<Entry> scratch;
  if (!entries.allocate(count) || !scratch.allocate(count)) return false;
  for (uint32_t i = 0; i < count; ++i) entries[i] = Entry{0, order[i]};
  sortLevel(table, entries.data(), scratch.data(), count, 0);
  for (uint32_t i = 0; i < count; ++i) order[i] = entries[i].position;
  return true;
}

}  // namespace lineup
