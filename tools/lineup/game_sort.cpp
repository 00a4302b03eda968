#include "game_sort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "large_array.h"
#include "parallel.h"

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

// Stable merge sort on the chunks, through `scratch`: runs of kSmallRange
// entries sorted by insertion, then merged pairwise back and forth. (The
// standard library's stable sort takes its buffer from the heap, and on a
// worker thread the first allocation costs an allocator arena of its own.)
void mergeSort(Entry* a, Entry* scratch, uint32_t n) {
  for (uint32_t first = 0; first < n; first += kSmallRange)
    insertionSort(a + first, std::min(kSmallRange, n - first));
  Entry* from = a;
  Entry* to = scratch;
  for (uint32_t width = kSmallRange; width < n; width *= 2) {
    for (uint32_t first = 0; first < n; first += 2 * width) {
      const uint32_t middle = std::min(first + width, n);
      const uint32_t end = std::min(first + 2 * width, n);
      uint32_t i = first, j = middle, k = first;
      while (i < middle && j < end) to[k++] = from[j].chunk < from[i].chunk ? from[j++] : from[i++];
      while (i < middle) to[k++] = from[i++];
      while (j < end) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, size_t(n) * sizeof(Entry));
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
    mergeSort(a, scratch, n);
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

// The number of entries of a that go before entry k of the merge of a and
// b, in a merge that takes a's entry first when two chunks are equal.
uint32_t mergeSplit(const Entry* a, uint32_t na, const Entry* b, uint32_t nb, uint32_t k) {
  uint32_t lo = k > nb ? k - nb : 0;
  uint32_t hi = std::min(k, na);
  while (lo < hi) {
    const uint32_t i = lo + (hi - lo) / 2;
    const uint32_t j = k - i;
    // a[i] goes before b[j - 1]: more of a belongs in front.
    if (j > 0 && i < na && !(b[j - 1].chunk < a[i].chunk)) lo = i + 1;
    else hi = i;
  }
  return lo;
}

// Merges output entries k0 .. k1 - 1 of the merge of a and b into out,
// preferring a on equal chunks.
void mergePart(const Entry* a, uint32_t na, const Entry* b, uint32_t nb, uint32_t k0,
               uint32_t k1, Entry* out) {
  uint32_t i = mergeSplit(a, na, b, nb, k0);
  uint32_t j = k0 - i;
  for (uint32_t k = k0; k < k1; ++k) {
    if (j < nb && (i >= na || b[j].chunk < a[i].chunk)) out[k] = b[j++];
    else out[k] = a[i++];
  }
}

struct Range {
  uint32_t start;
  uint32_t count;
};

// Sorts a[0 .. n) stably at `level` and below on `threads` threads: every
// thread radix-sorts a run of its own by the level's chunk, the runs are
// merged pairwise (the earlier run first on equal chunks), and the ranges of
// equal chunks are then sorted at the next level, the large ones again on
// every thread, the others each on one thread.
void parallelSortLevel(const KeyTable& table, Entry* a, Entry* scratch, uint32_t n,
                       unsigned level, unsigned threads) {
  constexpr uint32_t kAhead = 16;
  std::vector<Range> runs(threads);
  for (unsigned t = 0; t < threads; ++t) {
    const uint32_t first = uint32_t(uint64_t(n) * t / threads);
    runs[t] = Range{first, uint32_t(uint64_t(n) * (t + 1) / threads) - first};
  }
  gamebase::runOnThreads(threads, [&](unsigned t) {
    Entry* run = a + runs[t].start;
    const uint32_t count = runs[t].count;
    for (uint32_t i = 0; i < count; ++i) {
      if (i + kAhead < count) table.prefetchChunk(run[i + kAhead].position, level);
      run[i].chunk = table.chunk(run[i].position, level);
    }
    if (count > 1) radixSort(run, scratch + runs[t].start, count);
  });

  // Merge rounds, from a to scratch and back, until one run is left.
  Entry* from = a;
  Entry* to = scratch;
  while (runs.size() > 1) {
    struct Part {
      size_t pair;
      uint32_t k0, k1;
    };
    std::vector<Range> merged;
    std::vector<Part> parts;
    for (size_t p = 0; p < runs.size(); p += 2) {
      const Range first = runs[p];
      const Range second = p + 1 < runs.size() ? runs[p + 1] : Range{first.start + first.count, 0};
      const uint32_t total = first.count + second.count;
      merged.push_back(Range{first.start, total});
      const uint32_t pieces =
          uint32_t(std::max<uint64_t>(1, (uint64_t(total) * threads + n - 1) / n));
      for (uint32_t q = 0; q < pieces; ++q)
        parts.push_back(Part{p, uint32_t(uint64_t(total) * q / pieces),
                             uint32_t(uint64_t(total) * (q + 1) / pieces)});
    }
    std::atomic<size_t> next{0};
    gamebase::runOnThreads(threads, [&](unsigned) {
      for (size_t q; (q = next.fetch_add(1)) < parts.size();) {
        const Part& part = parts[q];
        const Range first = runs[part.pair];
        const uint32_t secondCount = part.pair + 1 < runs.size() ? runs[part.pair + 1].count : 0;
        mergePart(from + first.start, first.count, from + first.start + first.count,
                  secondCount, part.k0, part.k1, to + first.start);
      }
    });
    runs = std::move(merged);
    std::swap(from, to);
  }
  if (from != a) {
    gamebase::runOnThreads(threads, [&](unsigned t) {
      const uint32_t first = uint32_t(uint64_t(n) * t / threads);
      const uint32_t end = uint32_t(uint64_t(n) * (t + 1) / threads);
      std::memcpy(a + first, from + first, size_t(end - first) * sizeof(Entry));
    });
  }
  if (level + 1 >= table.chunkCount()) return;

  // The ranges of equal chunks, each sorted at the next level.
  std::vector<Range> groups;
  uint32_t start = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    if (i < n && a[i].chunk == a[start].chunk) continue;
    if (i - start > 1) groups.push_back(Range{start, i - start});
    start = i;
  }
  const uint32_t large = std::max<uint32_t>(n / (4 * threads), kRadixRange);
  std::atomic<size_t> next{0};
  for (const Range& g : groups)
    if (g.count >= large)
      parallelSortLevel(table, a + g.start, scratch + g.start, g.count, level + 1, threads);
  gamebase::runOnThreads(threads, [&](unsigned) {
    for (size_t q; (q = next.fetch_add(1)) < groups.size();) {
      const Range& g = groups[q];
      if (g.count < large)
        sortLevel(table, a + g.start, scratch + g.start, g.count, level + 1);
    }
  });
}

}  // namespace

bool sortGames(const KeyTable& table, uint32_t* order, uint32_t count, unsigned threads) {
  if (count < 2 || table.chunkCount() == 0) return true;
  gamebase::LargeArray<Entry> entries;
  gamebase::LargeArray<Entry> scratch;
  if (!entries.allocate(count) || !scratch.allocate(count)) return false;
  threads = std::max(1u, std::min(threads, count));
  if (threads <= 1) {
    for (uint32_t i = 0; i < count; ++i) entries[i] = Entry{0, order[i]};
    sortLevel(table, entries.data(), scratch.data(), count, 0);
    for (uint32_t i = 0; i < count; ++i) order[i] = entries[i].position;
    return true;
  }
  auto slice = [&](unsigned t) {
    return std::pair{uint32_t(uint64_t(count) * t / threads),
                     uint32_t(uint64_t(count) * (t + 1) / threads)};
  };
  gamebase::runOnThreads(threads, [&](unsigned t) {
    auto [first, end] = slice(t);
    for (uint32_t i = first; i < end; ++i) entries[i] = Entry{0, order[i]};
  });
  parallelSortLevel(table, entries.data(), scratch.data(), count, 0, threads);
  gamebase::runOnThreads(threads, [&](unsigned t) {
    auto [first, end] = slice(t);
    for (uint32_t i = first; i < end; ++i) order[i] = entries[i].position;
  });
  return true;
}

}  // namespace lineup
