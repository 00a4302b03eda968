#include "stable_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "large_array.h"
#include "parallel_for.h"

namespace gamebase {

namespace {

// Ranges up to kSmallRange entries are sorted by insertion, those below
// kRadixRange by merging, larger ones by radix passes over the key bytes
// that differ.
constexpr size_t kSmallRange = 32;
constexpr size_t kRadixRange = 1024;
// A range of at least this many entries is shared by the threads.
constexpr size_t kParallelRange = size_t(1) << 15;
// A sort of fewer entries takes its room from the heap: for it, a fresh
// large block's page faults would cost more than the sorting.
constexpr size_t kHeapRange = size_t(1) << 18;
// Entries whose keys are filled by one call, so that a long range is filled
// on several threads.
constexpr size_t kFillPiece = size_t(1) << 14;

using Entry = SortEntry;

void copyEntries(Entry* to, const Entry* from, size_t n) {
  if (n > 0) std::memcpy(static_cast<void*>(to), from, n * sizeof(Entry));
}

void insertionSort(Entry* a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const Entry e = a[i];
    size_t j = i;
    for (; j > 0 && a[j - 1].key > e.key; --j) a[j] = a[j - 1];
    a[j] = e;
  }
}

// Stable merge sort through `scratch`: runs of kSmallRange entries sorted by
// insertion, then merged pairwise back and forth.
void mergeSort(Entry* a, Entry* scratch, size_t n) {
  for (size_t first = 0; first < n; first += kSmallRange)
    insertionSort(a + first, std::min(kSmallRange, n - first));
  Entry* from = a;
  Entry* to = scratch;
  for (size_t width = kSmallRange; width < n; width *= 2) {
    for (size_t first = 0; first < n; first += 2 * width) {
      const size_t middle = std::min(first + width, n), end = std::min(first + 2 * width, n);
      size_t i = first, j = middle, k = first;
      while (i < middle && j < end) to[k++] = from[j].key < from[i].key ? from[j++] : from[i++];
      while (i < middle) to[k++] = from[i++];
      while (j < end) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != a) copyEntries(a, from, n);
}

// The key bits in which some entry of the range differs from the first.
uint64_t differingBits(const Entry* a, size_t n) {
  uint64_t bits = 0;
  for (size_t i = 1; i < n; ++i) bits |= a[i].key ^ a[0].key;
  return bits;
}

// The highest key byte in which the keys of `bits` differ, or -1.
int topByte(uint64_t bits) { return bits == 0 ? -1 : (63 - __builtin_clzll(bits)) / 8; }

// Least significant byte first radix passes over the bytes in which the
// keys differ, each moving the entries from one array to the other;
// returns the array that holds the sorted range. Stable.
Entry* radixPasses(Entry* data, Entry* other, size_t n, uint64_t bits) {
  uint32_t counts[8][256] = {};
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) ++counts[b][(data[i].key >> (8 * b)) & 0xFF];
  for (int b = 0; b < 8; ++b) {
    if (((bits >> (8 * b)) & 0xFF) == 0) continue;
    uint32_t start[256];
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      start[v] = sum;
      sum += counts[b][v];
    }
    for (size_t i = 0; i < n; ++i) other[start[(data[i].key >> (8 * b)) & 0xFF]++] = data[i];
    std::swap(data, other);
  }
  return data;
}

// Sorts the n entries at `a` by their keys on the calling thread, `scratch`
// holding room for as many.
void sortHere(Entry* a, Entry* scratch, size_t n) {
  if (n <= kSmallRange) {
    insertionSort(a, n);
  } else if (n < kRadixRange) {
    mergeSort(a, scratch, n);
  } else {
    const Entry* sorted = radixPasses(a, scratch, n, differingBits(a, n));
    if (sorted != a) copyEntries(a, sorted, n);
  }
}

// The sort of one run of a stage: items [first, first + count) of the
// entries, at one level.
struct Run {
  size_t first;
  size_t count;
  unsigned level;
};

class Sorter {
 public:
  Sorter(RunContext& context, unsigned threads, Entry* entries, Entry* scratch, unsigned levels,
         SortKeyFill fill)
      : context_(context), threads_(threads), a_(entries), scratch_(scratch), levels_(levels),
        fill_(fill) {}

  // Sorts run r at its level and every level after it.
  void sort(const Run& r) {
    if (r.count >= kParallelRange && threads_ > 1) {
      fillShared(r);
      sortShared(r.first, r.count, 8);
      deeper(r);
    } else {
      sortAlone(r);
    }
  }

 private:
  // On the calling thread: fills and sorts the run, then each group of
  // equal keys in it at the next level.
  void sortAlone(const Run& r) {
    Entry* a = a_ + r.first;
    fill_(a, r.count, r.level);
    sortHere(a, scratch_ + r.first, r.count);
    if (r.level + 1 >= levels_) return;
    forEachGroup(r, [&](const Run& group) { sortAlone(group); });
  }

  // The groups of equal keys of a sorted run, as runs of the next level.
  template <class Visit>
  void forEachGroup(const Run& r, Visit&& visit) {
    const Entry* a = a_ + r.first;
    for (size_t start = 0, i = 1; i <= r.count; ++i) {
      if (i < r.count && a[i].key == a[start].key) continue;
      if (i - start > 1) visit(Run{r.first + start, i - start, r.level + 1});
      start = i;
    }
  }

  // The groups of a sorted run at the next level: the large ones each on
  // every thread, the others as tasks.
  void deeper(const Run& r) {
    if (r.level + 1 >= levels_) return;
    std::vector<Run> large, small;
    const size_t largeFrom = std::max(r.count / (4 * threads_), kParallelRange);
    forEachGroup(r, [&](const Run& group) {
      (group.count >= largeFrom ? large : small).push_back(group);
    });
    for (const Run& group : large) sort(group);
    std::stable_sort(small.begin(), small.end(),
                     [](const Run& x, const Run& y) { return x.count > y.count; });
    forEachTask(context_, threads_, small.size(),
                [&](size_t k, unsigned) { sortAlone(small[k]); });
  }

  void fillShared(const Run& r) {
    const size_t pieces = (r.count + kFillPiece - 1) / kFillPiece;
    forEachTask(context_, threads_, pieces, [&](size_t p, unsigned) {
      const size_t from = p * kFillPiece;
      fill_(a_ + r.first + from, std::min(kFillPiece, r.count - from), r.level);
    });
  }

  void sortShared(size_t first, size_t n, int below);
  void partition(size_t first, size_t n, int byte, std::array<size_t, 257>& bucketStart);

  RunContext& context_;
  unsigned threads_;
  Entry* a_;
  Entry* scratch_;
  unsigned levels_;
  SortKeyFill fill_;
};

// Moves the n entries at a_ + first into scratch_ + first, stably, grouped
// by key byte `byte`; bucketStart[v] is where the entries of byte value v
// begin (relative to first), bucketStart[256] = n.
void Sorter::partition(size_t first, size_t n, int byte, std::array<size_t, 257>& bucketStart) {
  const unsigned parts = unsigned(std::min<size_t>(threads_, n / kSmallRange + 1));
  std::vector<std::array<size_t, 256>> at(parts);
  const Entry* a = a_ + first;
  Entry* out = scratch_ + first;
  auto share = [&](unsigned p) { return n * p / parts; };
  auto digit = [byte](const Entry& e) { return unsigned(e.key >> (8 * byte)) & 0xFF; };
  forEachPart(context_, parts, [&](unsigned p) {
    at[p].fill(0);
    for (size_t i = share(p); i < share(p + 1); ++i) ++at[p][digit(a[i])];
  });
  // Each part's entries of byte value v follow those of the parts before it.
  size_t offset = 0;
  for (unsigned v = 0; v < 256; ++v) {
    bucketStart[v] = offset;
    for (unsigned p = 0; p < parts; ++p) {
      const size_t mine = at[p][v];
      at[p][v] = offset;
      offset += mine;
    }
  }
  bucketStart[256] = n;
  forEachPart(context_, parts, [&](unsigned p) {
    std::array<size_t, 256>& place = at[p];
    for (size_t i = share(p); i < share(p + 1); ++i) out[place[digit(a[i])]++] = a[i];
  });
}

// Sorts the n entries at a_ + first, whose keys agree above byte `below`,
// on the threads: one stable pass by the highest byte in which they differ
// into the scratch room, then every bucket back into place, each sorted on
// one thread, or shared again when it is large.
void Sorter::sortShared(size_t first, size_t n, int below) {
  uint64_t bits = differingBits(a_ + first, n);
  if (below < 8) bits &= (uint64_t(1) << (8 * below)) - 1;
  const int byte = topByte(bits);
  if (byte < 0) return;
  std::array<size_t, 257> start;
  partition(first, n, byte, start);
  std::vector<unsigned> small, large;
  for (unsigned v = 0; v < 256; ++v) {
    const size_t size = start[v + 1] - start[v];
    if (size >= kParallelRange && size > n / threads_) large.push_back(v);
    else if (size > 0) small.push_back(v);
  }
  forEachTask(context_, threads_, small.size(), [&](size_t k, unsigned) {
    const size_t from = first + start[small[k]], size = start[small[k] + 1] - start[small[k]];
    Entry* data = scratch_ + from;
    Entry* home = a_ + from;
    if (size < kRadixRange || byte == 0) {
      copyEntries(home, data, size);
      if (byte > 0) sortHere(home, data, size);
      return;
    }
    const uint64_t lower = differingBits(data, size) & ((uint64_t(1) << (8 * byte)) - 1);
    const Entry* sorted = radixPasses(data, home, size, lower);
    if (sorted != home) copyEntries(home, sorted, size);
  });
  for (unsigned v : large) {
    const size_t from = first + start[v], size = start[v + 1] - start[v];
    forEachPart(context_, threads_, [&](unsigned p) {
      const size_t lo = size * p / threads_, hi = size * (p + 1) / threads_;
      copyEntries(a_ + from + lo, scratch_ + from + lo, hi - lo);
    });
    sortShared(from, size, byte);
  }
}

// Sorts the items of `order` through `entries` and `scratch` (room for
// `count` each) on up to `threads` threads.
void sortEntries(RunContext& context, unsigned threads, uint32_t* order, uint32_t count,
                 unsigned levels, SortKeyFill fill, Entry* entries, Entry* scratch) {
  threads = std::max(1u, std::min(threads, context.threads()));
  auto slice = [&](unsigned t) {
    return std::pair{size_t(uint64_t(count) * t / threads), size_t(uint64_t(count) * (t + 1) / threads)};
  };
  forEachPart(context, threads, [&](unsigned t) {
    auto [first, end] = slice(t);
    for (size_t i = first; i < end; ++i) entries[i] = Entry{0, order[i]};
  });
  Sorter(context, threads, entries, scratch, levels, fill).sort(Run{0, count, 0});
  forEachPart(context, threads, [&](unsigned t) {
    auto [first, end] = slice(t);
    for (size_t i = first; i < end; ++i) order[i] = entries[i].item;
  });
}

}  // namespace

bool sortStable(RunContext& context, unsigned threads, uint32_t* order, uint32_t count,
                unsigned levels, SortKeyFill fill) {
  if (count < 2 || levels == 0) return true;
  // A sort too small to share stays on the calling thread.
  if (count < kParallelRange) threads = 1;
  if (count < kHeapRange) {
    std::unique_ptr<Entry[]> entries(new (std::nothrow) Entry[count]);
    std::unique_ptr<Entry[]> scratch(new (std::nothrow) Entry[count]);
    if (!entries || !scratch) return false;
    sortEntries(context, threads, order, count, levels, fill, entries.get(), scratch.get());
    return true;
  }
  LargeArray<Entry> entries, scratch;
  if (!entries.allocateUninitialized(count, &context.memory()) ||
      !scratch.allocateUninitialized(count))
    return false;
  sortEntries(context, threads, order, count, levels, fill, entries.data(), scratch.data());
  return true;
}

void sortStableReference(uint32_t* order, uint32_t count, unsigned levels, SortKeyFill fill) {
  std::vector<std::vector<uint64_t>> keys(count, std::vector<uint64_t>(levels));
  for (uint32_t i = 0; i < count; ++i) {
    for (unsigned level = 0; level < levels; ++level) {
      Entry e{0, order[i]};
      fill(&e, 1, level);
      keys[i][level] = e.key;
    }
  }
  std::vector<uint32_t> positions(count);
  for (uint32_t i = 0; i < count; ++i) positions[i] = i;
  std::stable_sort(positions.begin(), positions.end(),
                   [&](uint32_t x, uint32_t y) { return keys[x] < keys[y]; });
  std::vector<uint32_t> sorted(count);
  for (uint32_t i = 0; i < count; ++i) sorted[i] = order[positions[i]];
  std::copy(sorted.begin(), sorted.end(), order);
}

}  // namespace gamebase
