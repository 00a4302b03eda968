#include "stable_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "large_array.h"
#include "parallel_for.h"

namespace gamebase {

namespace {

// Ranges up to kSmallRange entries are sorted by insertion, those below
// kRadixRange by merging, larger ones by radix passes over the key bytes
// that differ: one per byte when they are at most kFewBytes, else the
// highest bits first.
constexpr size_t kSmallRange = 32;
constexpr size_t kRadixRange = 1024;
constexpr int kFewBytes = 3;
// The most key bits a range is dealt out by at a time, highest first.
constexpr unsigned kDealBits = 12;
// Radix passes over a range of at least kWideDigitRange entries take digits
// of up to kWideDigitBits bits when that saves a pass.
constexpr size_t kWideDigitRange = size_t(1) << 14;
constexpr unsigned kWideDigitBits = 11;
// A range of at least this many entries is shared by the threads; up to
// kAloneIfFewDigits, unless a sample of kDigitSample keys differs in more
// bits than two radix passes cover.
constexpr size_t kParallelRange = size_t(1) << 15;
constexpr size_t kAloneIfFewDigits = size_t(1) << 17;
constexpr size_t kDigitSample = 1024;
// Entries whose keys are filled by one call: a long range is filled a
// piece at a time, each piece surveyed while it is in the cache.
// A sort of fewer entries takes its room from the heap: for it, a fresh
// large block's page faults would cost more than the sorting.
constexpr size_t kHeapRange = size_t(1) << 18;
constexpr size_t kFillPiece = size_t(1) << 14;
// The smallest page of memory.
constexpr size_t kPageBytes = 4096;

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

// The digits of the least significant first radix passes over keys that
// differ in `bits`: the bytes in which they differ; or, for a range long
// enough that larger tables of counts pay, as few digits of up to
// kWideDigitBits as cover the bits from the lowest to the highest that
// differ, when that takes fewer passes than the bytes.
struct Digits {
  int count = 0;
  int shift[8];
  unsigned width = 8;
};

Digits digitsOf(uint64_t bits, size_t n) {
  Digits d;
  for (int b = 0; b < 8; ++b)
    if (((bits >> (8 * b)) & 0xFF) != 0) d.shift[d.count++] = 8 * b;
  if (n < kWideDigitRange || bits == 0) return d;
  const int low = __builtin_ctzll(bits), span = 64 - __builtin_clzll(bits) - low;
  const int passes = (span + int(kWideDigitBits) - 1) / int(kWideDigitBits);
  if (passes >= d.count) return d;
  d.count = passes;
  d.width = unsigned((span + passes - 1) / passes);
  for (int p = 0; p < passes; ++p) d.shift[p] = low + p * int(d.width);
  return d;
}

// Least significant digit first radix passes over the digits in which the
// keys differ, each moving the entries from one array to the other;
// returns the array that holds the sorted range. Stable.
Entry* radixPasses(Entry* data, Entry* other, size_t n, uint64_t bits) {
  const Digits d = digitsOf(bits, n);
  const uint32_t buckets = 1u << d.width, mask = buckets - 1;
  // The counts of every pass, taken in one sweep.
  std::vector<uint32_t> counts(size_t(d.count) * buckets, 0);
  for (size_t i = 0; i < n; ++i)
    for (int p = 0; p < d.count; ++p) ++counts[p * buckets + ((data[i].key >> d.shift[p]) & mask)];
  for (int p = 0; p < d.count; ++p) {
    uint32_t* start = counts.data() + size_t(p) * buckets;
    for (uint32_t v = 0, sum = 0; v < buckets; ++v) sum += std::exchange(start[v], sum);
    const int shift = d.shift[p];
    for (size_t i = 0; i < n; ++i) other[start[(data[i].key >> shift) & mask]++] = data[i];
    std::swap(data, other);
  }
  return data;
}

// How many bytes of `bits` are not zero.
int bytesIn(uint64_t bits) {
  int n = 0;
  for (; bits != 0; bits >>= 8) n += (bits & 0xFF) != 0;
  return n;
}

void sortHere(Entry* a, Entry* scratch, size_t n);

// Deals the n entries at `from` out to `to`, stably, by the key bits from
// the highest in which they differ (`bits`) down, at least one bucket per
// entry up to kDealBits of them; sorts each bucket of more than
// kSmallRange entries there by the bits below, `from` as room; and puts the
// small buckets in order with one insertion pass over `to`, which moves
// each entry only within its bucket. Keys that spread evenly, as checksums
// do, leave one or two entries per bucket, and the insertion pass little to
// move.
void dealAndSort(Entry* from, Entry* to, size_t n, uint64_t bits) {
  const unsigned width = std::clamp(unsigned(std::bit_width(n)), 8u, kDealBits);
  const unsigned buckets = 1u << width;
  const int top = 63 - __builtin_clzll(bits);
  const int shift = std::max(top - int(width) + 1, 0);
  auto digit = [shift, buckets](const Entry& e) { return unsigned(e.key >> shift) & (buckets - 1); };
  // at[v]: where bucket v begins, and once dealt, where it ends.
  uint32_t at[1u << kDealBits];
  std::fill_n(at, buckets, 0u);
  for (size_t i = 0; i < n; ++i) ++at[digit(from[i])];
  for (uint32_t v = 0, sum = 0; v < buckets; ++v) sum += std::exchange(at[v], sum);
  for (size_t i = 0; i < n; ++i) to[at[digit(from[i])]++] = from[i];
  if (shift == 0) return;
  for (unsigned v = 0; v < buckets; ++v) {
    const uint32_t begin = v > 0 ? at[v - 1] : 0;
    if (at[v] - begin > kSmallRange) sortHere(to + begin, from + begin, at[v] - begin);
  }
  insertionSort(to, n);
}

// Sorts the n entries at `a` by their keys on the calling thread, `scratch`
// holding room for as many. Keys that differ in a few bytes take a pass per
// byte, the lowest first; keys that differ in more are dealt out by their
// highest bits first.
void sortHere(Entry* a, Entry* scratch, size_t n) {
  if (n <= kSmallRange) {
    insertionSort(a, n);
    return;
  }
  if (n < kRadixRange) {
    mergeSort(a, scratch, n);
    return;
  }
  const uint64_t bits = differingBits(a, n);
  if (bits == 0) return;
  if (bytesIn(bits) <= kFewBytes) {
    const Entry* sorted = radixPasses(a, scratch, n, bits);
    if (sorted != a) copyEntries(a, sorted, n);
    return;
  }
  dealAndSort(a, scratch, n, bits);
  copyEntries(a, scratch, n);
}

// The same from `from` into `to`, `from` left as room.
void sortInto(Entry* from, Entry* to, size_t n) {
  if (n < kRadixRange) {
    copyEntries(to, from, n);
    sortHere(to, from, n);
    return;
  }
  const uint64_t bits = differingBits(from, n);
  if (bits == 0 || bytesIn(bits) <= kFewBytes) {
    const Entry* sorted = radixPasses(from, to, n, bits);
    if (sorted != to) copyEntries(to, sorted, n);
    return;
  }
  dealAndSort(from, to, n, bits);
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
         SortKeyFill fill, uint32_t* order)
      : context_(context), threads_(threads), a_(entries), scratch_(scratch), levels_(levels),
        fill_(fill), order_(order) {}

  // Sorts the `count` items of the order, all of them at every level, and
  // writes them back there. Each range is written back by the thread that
  // sorts it last.
  void sortAll(size_t count) {
    const Run all{0, count, 0};
    if (shared(all) && !(count < kAloneIfFewDigits && fewDigitsAhead(count))) {
      sortShared(all, order_);
      return;
    }
    for (size_t i = 0; i < count; ++i) a_[i] = Entry{0, order_[i]};
    sortAlone(all);
    place(0, count);
  }

 private:
  // Whether the first level's keys of the first kDigitSample items differ
  // in bits that two radix passes cover: then a sort of a middling number
  // of items, all of whose keys most likely do too, is done sooner on the
  // calling thread than the threads could share it.
  bool fewDigitsAhead(size_t count) {
    const size_t n = std::min(count, kDigitSample);
    for (size_t i = 0; i < n; ++i) a_[i] = Entry{0, order_[i]};
    fill_(a_, n, 0);
    return digitsOf(differingBits(a_, n), kWideDigitRange).count <= 2;
  }

  // Writes the items of entries [first, first + n) to their places in the
  // order.
  void place(size_t first, size_t n) {
    for (size_t i = first; i < first + n; ++i) order_[i] = a_[i].item;
  }
  // On the calling thread: fills and sorts the run, then each group of
  // equal keys in it at the next level.
  void sortAlone(const Run& r) {
    Entry* a = a_ + r.first;
    fill_(a, r.count, r.level);
    sortHere(a, scratch_ + r.first, r.count);
    forEachGroup(r.first, r.count, r.level, [&](const Run& group) { sortAlone(group); });
  }

  // The groups of equal keys among the entries [first, first + n), sorted
  // at `level`, as runs of the next level (none after the last level).
  template <class Visit>
  void forEachGroup(size_t first, size_t n, unsigned level, Visit&& visit) {
    if (level + 1 >= levels_) return;
    const Entry* a = a_ + first;
    for (size_t start = 0; start < n;) {
      size_t end = start + 1;
      while (end < n && a[end].key == a[start].key) ++end;
      if (end - start > 1) visit(Run{first + start, end - start, level + 1});
      start = end;
    }
  }

  bool shared(const Run& r) const { return r.count >= kParallelRange && threads_ > 1; }

  // Groups of the next level that the threads find and leave for later:
  // the large ones to be sorted on all threads, the middling ones as tasks,
  // largest first, so that no thread is left with many of them.
  struct LaterGroups {
    size_t largeFrom;  // the fewest entries of a large group
    std::vector<std::vector<Run>> large, middling;  // by thread
  };

  // Sorts a run of kParallelRange entries or more on the threads, at its
  // level and every level after it; the top run's entries take their items
  // from `items` on the way. The smallest groups of the next level are
  // sorted where their bucket is, while it is in the cache.
  void sortShared(const Run& r, const uint32_t* items) {
    const Survey survey = fillShared(r, items);
    LaterGroups later{std::max(r.count / (4 * threads_), kParallelRange),
                      std::vector<std::vector<Run>>(threads_),
                      std::vector<std::vector<Run>>(threads_)};
    sortBucketsShared(r.level, r.first, r.count, 8, &survey, later);
    std::vector<Run> tasks;
    for (unsigned t = 0; t < threads_; ++t)
      tasks.insert(tasks.end(), later.middling[t].begin(), later.middling[t].end());
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Run& x, const Run& y) { return x.count > y.count; });
    forEachTask(context_, threads_, tasks.size(), [&](size_t k, unsigned) {
      sortAlone(tasks[k]);
      place(tasks[k].first, tasks[k].count);
    });
    for (const std::vector<Run>& groups : later.large)
      for (const Run& group : groups) sortShared(group, nullptr);
  }

  // Sorts the groups of the next level among entries [first, first + n)
  // that insertion sorts, on this thread, and leaves the others for later.
  void sortGroupsAlone(unsigned level, size_t first, size_t n, LaterGroups& later,
                       unsigned thread) {
    forEachGroup(first, n, level, [&](const Run& group) {
      if (group.count >= later.largeFrom) later.large[thread].push_back(group);
      else if (group.count > kSmallRange) later.middling[thread].push_back(group);
      else sortAlone(group);
    });
  }

  // What the pass that fills a run's keys learns of them on the way: the
  // bits in which they differ, and how many of each share's keys have each
  // value of the top byte, which is where they differ as a rule.
  struct Survey {
    uint64_t bits = 0;
    std::vector<std::array<size_t, 256>> topCounts;
  };

  // Fills the keys of run r, a share on each thread, a piece at a time.
  Survey fillShared(const Run& r, const uint32_t* items) {
    Survey survey;
    survey.topCounts.resize(threads_);
    std::vector<uint64_t> firstKey(threads_), bits(threads_);
    Entry* const a = a_ + r.first;
    forEachPart(context_, threads_, [&](unsigned p) {
      const size_t from = r.count * p / threads_, to = r.count * (p + 1) / threads_;
      std::array<size_t, 256>& counts = survey.topCounts[p];
      counts.fill(0);
      uint64_t mine = 0;
      for (size_t at = from; at < to; at += kFillPiece) {
        const size_t end = std::min(at + kFillPiece, to);
        if (items)
          for (size_t i = at; i < end; ++i) a[i] = Entry{0, items[i]};
        fill_(a + at, end - at, r.level);
        for (size_t i = at; i < end; ++i) {
          mine |= a[i].key ^ a[from].key;
          ++counts[a[i].key >> 56];
        }
      }
      firstKey[p] = a[from].key;
      bits[p] = mine;
      touchScratch(r.first + from, to - from);
    });
    for (unsigned p = 0; p < threads_; ++p) survey.bits |= bits[p] | (firstKey[p] ^ firstKey[0]);
    return survey;
  }

  // Writes a byte of every page of the scratch room of entries [first, first
  // + n): fresh memory is faulted in where it is first written, and the
  // entries dealt out there next come from every thread, which would
  // otherwise all wait for the same pages.
  void touchScratch(size_t first, size_t n) {
    char* const room = reinterpret_cast<char*>(scratch_ + first);
    for (size_t at = 0; at < n * sizeof(Entry); at += kPageBytes) room[at] = 0;
  }

  // differingBits of the n entries at a_ + first, a share on each thread.
  uint64_t differingShared(size_t first, size_t n) {
    std::vector<uint64_t> bits(threads_, 0);
    const uint64_t key = a_[first].key;
    forEachPart(context_, threads_, [&](unsigned p) {
      uint64_t mine = 0;
      for (size_t i = first + n * p / threads_, end = first + n * (p + 1) / threads_; i < end; ++i)
        mine |= a_[i].key ^ key;
      bits[p] = mine;
    });
    uint64_t all = 0;
    for (uint64_t b : bits) all |= b;
    return all;
  }

  void sortBucketsShared(unsigned level, size_t first, size_t n, int below, const Survey* survey,
                         LaterGroups& later);
  void partition(size_t first, size_t n, int byte, std::array<size_t, 257>& bucketStart,
                 const std::vector<std::array<size_t, 256>>* counted);

  RunContext& context_;
  unsigned threads_;
  Entry* a_;
  Entry* scratch_;
  unsigned levels_;
  SortKeyFill fill_;
  uint32_t* order_;
};

// Moves the n entries at a_ + first into scratch_ + first, stably, grouped
// by key byte `byte`; bucketStart[v] is where the entries of byte value v
// begin (relative to first), bucketStart[256] = n. `counted`, when given,
// holds each thread's share's count of every byte value already.
void Sorter::partition(size_t first, size_t n, int byte, std::array<size_t, 257>& bucketStart,
                       const std::vector<std::array<size_t, 256>>* counted) {
  const unsigned parts = threads_;
  std::vector<std::array<size_t, 256>> at(parts);
  const Entry* a = a_ + first;
  Entry* out = scratch_ + first;
  auto share = [&](unsigned p) { return n * p / parts; };
  auto digit = [byte](const Entry& e) { return unsigned(e.key >> (8 * byte)) & 0xFF; };
  if (counted) {
    at = *counted;
  } else {
    forEachPart(context_, parts, [&](unsigned p) {
      at[p].fill(0);
      for (size_t i = share(p); i < share(p + 1); ++i) ++at[p][digit(a[i])];
    });
  }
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
// one thread with its groups of the next level, or shared again when it is
// large.
void Sorter::sortBucketsShared(unsigned level, size_t first, size_t n, int below,
                               const Survey* survey, LaterGroups& later) {
  uint64_t bits = survey ? survey->bits : differingShared(first, n);
  if (below < 8) bits &= (uint64_t(1) << (8 * below)) - 1;
  const int byte = topByte(bits);
  if (byte < 0) {
    // One group, left for later; or, at the last level, in order already.
    sortGroupsAlone(level, first, n, later, 0);
    forEachPart(context_, threads_, [&](unsigned p) {
      place(first + n * p / threads_, n * (p + 1) / threads_ - n * p / threads_);
    });
    return;
  }
  std::array<size_t, 257> start;
  partition(first, n, byte, start, survey && byte == 7 ? &survey->topCounts : nullptr);
  std::vector<unsigned> small, largeBuckets;
  for (unsigned v = 0; v < 256; ++v) {
    const size_t size = start[v + 1] - start[v];
    if (size >= kParallelRange && size > n / threads_) largeBuckets.push_back(v);
    else if (size > 0) small.push_back(v);
  }
  forEachTask(context_, threads_, small.size(), [&](size_t k, unsigned thread) {
    const size_t from = first + start[small[k]], size = start[small[k] + 1] - start[small[k]];
    if (byte > 0) sortInto(scratch_ + from, a_ + from, size);
    else copyEntries(a_ + from, scratch_ + from, size);
    sortGroupsAlone(level, from, size, later, thread);
    place(from, size);
  });
  for (unsigned v : largeBuckets) {
    const size_t from = first + start[v], size = start[v + 1] - start[v];
    forEachPart(context_, threads_, [&](unsigned p) {
      const size_t lo = size * p / threads_, hi = size * (p + 1) / threads_;
      copyEntries(a_ + from + lo, scratch_ + from + lo, hi - lo);
    });
    sortBucketsShared(level, from, size, byte, nullptr, later);
  }
}

}  // namespace

bool sortStable(RunContext& context, unsigned threads, uint32_t* order, uint32_t count,
                unsigned levels, SortKeyFill fill) {
  if (count < 2 || levels == 0) return true;
  threads = std::max(1u, std::min(threads, context.threads()));
  // A sort too small to share stays on the calling thread.
  if (count < kParallelRange) threads = 1;
  // A small sort takes its room from the heap, unless the run keeps a block
  // large enough, whose pages are in place already. Inside a task of a
  // loop it always does: the threads of the loop would race for the one
  // kept block, and every thread that lost would map fresh memory.
  const size_t bytes = size_t(count) * 2 * sizeof(Entry);
  if (count < kHeapRange && (WorkerPool::inTask() || !context.memory().keeps(bytes))) {
    std::unique_ptr<Entry[]> room(new (std::nothrow) Entry[size_t(count) * 2]);
    if (!room) return false;
    Sorter(context, threads, room.get(), room.get() + count, levels, fill, order).sortAll(count);
    return true;
  }
  // The entries and the scratch room are one block, which goes back to the
  // run's memory for the next stage.
  LargeArray<Entry> room;
  if (!room.allocateUninitialized(size_t(count) * 2, &context.memory())) return false;
  Entry* const entries = room.data();
  Entry* const scratch = entries + count;
  Sorter(context, threads, entries, scratch, levels, fill, order).sortAll(count);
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
