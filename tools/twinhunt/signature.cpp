#include "signature.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game_scan.h"
#include "move_block.h"
#include "score.h"

namespace twinhunt {

using gamebase::GameHeader;
using gamebase::RecordView;

namespace {

// Fewer entries than this are distributed by one thread.
constexpr size_t kSerialFinish = 1 << 14;
// Ranges of at least this many entries are distributed in sweeps.
constexpr size_t kSweepPartition = 1 << 14;
// An index of fewer entries than this is sorted by one thread.
constexpr size_t kParallelSort = 1 << 13;

// The entry's byte image as two numbers that compare like the image does:
// the first eight bytes and the last eight, the first byte most significant.
uint64_t leadingKey(const SignatureEntry& e) {
  return uint64_t(__builtin_bswap32(e.mainLineCrc)) << 32 | __builtin_bswap32(e.fullCrc);
}
uint64_t trailingKey(const SignatureEntry& e) {
  return uint64_t(__builtin_bswap32(e.gameNumber)) << 32 |
         uint32_t(__builtin_bswap16(uint16_t(e.score))) << 16 | __builtin_bswap16(e.year);
}

// Byte k of the entry's image (0 = least significant byte of mainLineCrc).
unsigned imageByte(const SignatureEntry& e, unsigned k) {
  uint32_t field = k < 4 ? e.mainLineCrc : k < 8 ? e.fullCrc : e.gameNumber;
  return (field >> (8 * (k % 4))) & 0xFF;
}

void insertionSort(SignatureEntry* first, SignatureEntry* last) {
  for (SignatureEntry* i = first + 1; i < last; ++i) {
    SignatureEntry moving = *i;
    SignatureEntry* j = i;
    for (; j > first && signatureBefore(moving, j[-1]); --j) *j = j[-1];
    *j = moving;
  }
}

// True for an entry of all zeros, which the scan leaves for a game without
// an entry.
bool isEmpty(const SignatureEntry& e) {
  uint64_t half[2];
  std::memcpy(half, &e, sizeof half);
  return (half[0] | half[1]) == 0;
}

// The buckets entries are distributed over: by image byte k, or, for the
// first pass over the index, empty entries apart in bucket 0 and the others
// by their first image byte in buckets 1 .. 256. An empty entry has the
// smallest image there is, so both keep the order of the images.
struct ByteKey {
  static constexpr unsigned kBuckets = 256;
  unsigned k;
  unsigned operator()(const SignatureEntry& e) const { return imageByte(e, k); }
};
struct FirstKey {
  static constexpr unsigned kBuckets = 257;
  unsigned operator()(const SignatureEntry& e) const {
    return isEmpty(e) ? 0 : 1 + (e.mainLineCrc & 0xFF);
  }
};

// Moves every entry to the range [head[b], tail[b]) of its bucket b, where
// the ranges together hold exactly the entries. Rather than following a
// chain of swaps, each of whose steps waits for the entry the last one
// fetched from memory, each sweep goes through the unplaced part of every
// range in turn and swaps each entry there straight to its bucket's next free
// place: those swaps do not depend on one another, so the processor can have
// many of them under way. An entry swapped in is left for the next sweep;
// head[b] marks the end of the placed part of range b, which a swap within
// range b never passes.
template <class Key>
void sweepIntoBuckets(SignatureEntry* a, Key key, size_t* head, const size_t* tail) {
  uint16_t open[Key::kBuckets];
  unsigned openCount = 0;
  for (unsigned b = 0; b < Key::kBuckets; ++b)
    if (head[b] < tail[b]) open[openCount++] = uint16_t(b);
  while (openCount > 0) {
    for (unsigned o = 0; o < openCount; ++o) {
      const unsigned b = open[o];
      const size_t end = tail[b];
      for (size_t p = head[b]; p < end; ++p) {
        const unsigned d = key(a[p]);
        std::swap(a[p], a[head[d]++]);
      }
    }
    unsigned kept = 0;
    for (unsigned o = 0; o < openCount; ++o)
      if (head[open[o]] < tail[open[o]]) open[kept++] = open[o];
    openCount = kept;
  }
}

// Moves each entry of the ranges [head[b], tail[b]) to the range of its
// bucket, swapping it straight there while that range has room. An entry
// whose bucket's range is full is left where it was taken from; when the
// ranges hold exactly the entries of their buckets (one thread over all of
// them) that never happens. Leaves head[b] == tail[b].
template <class Key>
void permuteIntoBuckets(SignatureEntry* a, Key key, size_t* head, const size_t* tail) {
  for (unsigned b = 0; b < Key::kBuckets; ++b) {
    while (head[b] < tail[b]) {
      SignatureEntry moving = a[head[b]];
      unsigned d = key(moving);
      while (d != b && head[d] < tail[d]) {
        std::swap(moving, a[head[d]++]);
        // Each range fills front to back: fetch the line four places past
        // its next free one, so that it is at hand when the chain comes back.
        __builtin_prefetch(&a[head[d] + 4], 1);
        d = key(moving);
      }
      a[head[b]++] = moving;
    }
  }
}

// Distributes the n entries at `a` over the buckets of `key` on one thread
// and stores the size of each bucket in `count`.
template <class Key>
void distribute(SignatureEntry* a, size_t n, Key key, size_t* count) {
  std::fill(count, count + Key::kBuckets, size_t(0));
  for (size_t i = 0; i < n; ++i) ++count[key(a[i])];
  size_t head[Key::kBuckets], tail[Key::kBuckets];
  size_t offset = 0;
  for (unsigned b = 0; b < Key::kBuckets; ++b) {
    head[b] = offset;
    offset += count[b];
    tail[b] = offset;
  }
  if (n >= kSweepPartition) sweepIntoBuckets(a, key, head, tail);
  else permuteIntoBuckets(a, key, head, tail);
}

// Most significant byte first radix sort, in place, from image byte k on:
// each pass distributes the entries over 256 buckets by byte k, then sorts
// each bucket by the next byte. Checksums spread evenly, so a few passes
// leave buckets small enough for insertion sort; the game number makes
// every image of a real index unique, so after 12 bytes only empty entries
// are left to order as a rule (a comparison sort takes over there in any
// case).
// `scratch`, when not null, has room for kWideMost entries, for wideSort.
void radixSort(SignatureEntry* first, SignatureEntry* last, unsigned k, SignatureEntry* scratch = nullptr);

// Sorts the n entries at `a`, which agree in their first k image bytes, for
// a range of some thousand entries: one pass distributes them by the twelve
// bits that follow (byte k and the high half of byte k + 1), which leaves a
// handful per bucket as a rule, and one insertion sort over the whole range
// puts those in order, moving each entry a few places at most. A bucket
// that stays large (a crowded main line) is radix sorted first. With
// `scratch` (room for the range), the entries are dealt out to it and copied
// back, which does without the chains of dependent swaps.
void wideSort(SignatureEntry* a, size_t n, unsigned k, SignatureEntry* scratch) {
  constexpr unsigned kBuckets = 4096;
  auto digit = [k](const SignatureEntry& e) {
    return imageByte(e, k) << 4 | imageByte(e, k + 1) >> 4;
  };
  uint16_t head[kBuckets] = {}, tail[kBuckets];
  for (size_t i = 0; i < n; ++i) ++head[digit(a[i])];
  uint16_t offset = 0;
  for (unsigned b = 0; b < kBuckets; ++b) {
    const uint16_t size = head[b];
    head[b] = offset;
    offset = uint16_t(offset + size);
    tail[b] = offset;
  }
  if (scratch) {
    for (size_t i = 0; i < n; ++i) scratch[head[digit(a[i])]++] = a[i];
    std::copy_n(scratch, n, a);
  } else {
    for (unsigned b = 0; b < kBuckets; ++b) {
      while (head[b] < tail[b]) {
        SignatureEntry moving = a[head[b]];
        unsigned d = digit(moving);
        while (d != b) {
          std::swap(moving, a[head[d]++]);
          d = digit(moving);
        }
        a[head[b]++] = moving;
      }
    }
  }
  // head[b] is now where bucket b ends.
  for (unsigned b = 0, start = 0; b < kBuckets; start = head[b], ++b)
    if (head[b] - start > 32) radixSort(a + start, a + head[b], k + 1, scratch);
  insertionSort(a, a + n);
}

// The ranges wideSort takes: its offsets are 16-bit numbers, and below a
// thousand entries its 4096 buckets cost more than they save.
constexpr size_t kWideLeast = 1024, kWideMost = 32768;

void radixSort(SignatureEntry* first, SignatureEntry* last, unsigned k, SignatureEntry* scratch) {
  const size_t n = size_t(last - first);
  if (n <= 32) {
    insertionSort(first, last);
    return;
  }
  if (k >= 12) {
    if (!std::is_sorted(first, last, signatureBefore)) std::sort(first, last, signatureBefore);
    return;
  }
  if (k <= 10 && n >= kWideLeast && n <= kWideMost) {
    wideSort(first, n, k, scratch);
    return;
  }
  size_t count[256];
  distribute(first, n, ByteKey{k}, count);
  SignatureEntry* bucket = first;
  for (unsigned b = 0; b < 256; ++b) {
    if (count[b] > 1) radixSort(bucket, bucket + count[b], k + 1, scratch);
    bucket += count[b];
  }
}

// Counts the entries of each bucket of `key` in each thread's share of the
// n entries (share t is entries n * t / threads up to n * (t + 1) / threads),
// on the pool's threads.
template <class Key>
std::vector<std::array<size_t, Key::kBuckets>> countShares(const SignatureEntry* a, size_t n,
                                                            Key key, gamebase::WorkerPool& pool) {
  const unsigned threads = pool.size();
  std::vector<std::array<size_t, Key::kBuckets>> counts(threads);
  pool.run([&](unsigned t) {
    std::array<size_t, Key::kBuckets>& c = counts[t];
    c.fill(0);
    const size_t from = n * t / threads, to = n * (t + 1) / threads;
    for (size_t i = from; i < to; ++i) ++c[key(a[i])];
  });
  return counts;
}

// Distributes n entries over the buckets of `key` in place, on the pool's
// threads, and stores the size of each bucket in `count`. Each round gives
// every thread a share of each bucket's unfilled range to permute on its
// own; the entries a thread could not place are then gathered at the end of
// their range and make up the next round. Once few are left, one thread
// places the rest.
// When `known` is not null, it holds the sizes of the buckets already and
// the count is skipped.
template <class Key>
void partitionParallel(SignatureEntry* a, size_t n, Key key, gamebase::WorkerPool& pool, size_t* count,
                       const size_t* known = nullptr) {
  constexpr unsigned kBuckets = Key::kBuckets;
  const unsigned threads = pool.size();
  using Counts = std::array<size_t, kBuckets>;
  if (known) {
    std::copy_n(known, kBuckets, count);
  } else {
    const std::vector<Counts> local = countShares(a, n, key, pool);
    for (unsigned b = 0; b < kBuckets; ++b) {
      count[b] = 0;
      for (unsigned t = 0; t < threads; ++t) count[b] += local[t][b];
    }
  }
  size_t head[kBuckets], tail[kBuckets];
  size_t offset = 0;
  for (unsigned b = 0; b < kBuckets; ++b) {
    head[b] = offset;
    offset += count[b];
    tail[b] = offset;
  }
  std::vector<Counts> shareHead(threads), shareTail(threads);
  for (int round = 0; round < 8; ++round) {
    size_t left = 0;
    for (unsigned b = 0; b < kBuckets; ++b) left += tail[b] - head[b];
    if (left < kSerialFinish) break;
    for (unsigned b = 0; b < kBuckets; ++b) {
      const size_t length = tail[b] - head[b];
      for (unsigned t = 0; t < threads; ++t) {
        shareHead[t][b] = head[b] + length * t / threads;
        shareTail[t][b] = head[b] + length * (t + 1) / threads;
      }
    }
    pool.run([&](unsigned t) { permuteIntoBuckets(a, key, shareHead[t].data(), shareTail[t].data()); });
    pool.run([&](unsigned t) {
      for (unsigned b = t; b < kBuckets; b += threads) {
        size_t i = head[b], j = tail[b];
        while (i < j) {
          if (key(a[i]) == b) {
            ++i;
          } else {
            std::swap(a[i], a[--j]);
          }
        }
        head[b] = i;
      }
    });
  }
  permuteIntoBuckets(a, key, head, tail);
}

// Distributes n entries over the buckets of `key` on the pool's threads by
// way of a copy: each thread counts its share, then deals its entries out to
// their places in the copy, which is then copied back. The streams of writes
// cost far less than permuting in place, but the copy needs memory of the
// index's size: only an index of at most `copyMost` bytes takes this way,
// with memory the run has used before as a rule. Returns false, having done
// nothing, when there is no room.
template <class Key>
bool partitionThroughCopy(SignatureEntry* a, size_t n, Key key, gamebase::WorkerPool& pool, size_t* count,
                          size_t copyMost) {
  constexpr unsigned kBuckets = Key::kBuckets;
  gamebase::LargeArray<SignatureEntry> copyArea;
  if (n * sizeof(SignatureEntry) > copyMost || !copyArea.allocateUninitialized(n)) return false;
  SignatureEntry* const copy = copyArea.data();
  const unsigned threads = pool.size();
  using Counts = std::array<size_t, kBuckets>;
  std::vector<Counts> at = countShares(a, n, key, pool);
  // Each thread's part of bucket b follows the parts of the threads before it.
  size_t offset = 0;
  for (unsigned b = 0; b < kBuckets; ++b) {
    count[b] = 0;
    for (unsigned t = 0; t < threads; ++t) {
      const size_t mine = at[t][b];
      at[t][b] = offset;
      offset += mine;
      count[b] += mine;
    }
  }
  pool.run([&](unsigned t) {
    Counts& place = at[t];
    const size_t from = n * t / threads, to = n * (t + 1) / threads;
    for (size_t i = from; i < to; ++i) copy[place[key(a[i])]++] = a[i];
  });
  pool.run([&](unsigned t) {
    const size_t from = n * t / threads, to = n * (t + 1) / threads;
    std::copy(copy + from, copy + to, a + from);
  });
  return true;
}

// Sorts [first, last) on the pool's threads: the first pass sets the empty
// entries apart, buckets too large for one thread's share are distributed
// again by all threads, the others are sorted one bucket per thread at a
// time.
void sortParallel(SignatureEntry* first, SignatureEntry* last, gamebase::WorkerPool& pool,
                  const size_t* firstCounts, size_t copyMost) {
  struct Range {
    SignatureEntry* first;
    size_t size;
    unsigned k;
  };
  const unsigned threads = pool.size();
  const size_t large = std::max<size_t>(size_t(last - first) / (4 * threads), kSerialFinish);
  std::vector<Range> pending;
  std::vector<Range> small;
  auto split = [&](SignatureEntry* bucket, const size_t* count, unsigned buckets, unsigned k) {
    for (unsigned b = 0; b < buckets; ++b) {
      if (count[b] > 1) {
        if (count[b] > large && k < 12) pending.push_back({bucket, count[b], k});
        else small.push_back({bucket, count[b], k});
      }
      bucket += count[b];
    }
  };
  {
    size_t count[FirstKey::kBuckets];
    if (!partitionThroughCopy(first, size_t(last - first), FirstKey{}, pool, count, copyMost))
      partitionParallel(first, size_t(last - first), FirstKey{}, pool, count, firstCounts);
    // Bucket 0 holds the empty entries, alike and in place.
    split(first + count[0], count + 1, 256, 1);
  }
  while (!pending.empty()) {
    Range r = pending.back();
    pending.pop_back();
    size_t count[256];
    partitionParallel(r.first, r.size, ByteKey{r.k}, pool, count);
    split(r.first, count, 256, r.k + 1);
  }
  std::sort(small.begin(), small.end(),
            [](const Range& x, const Range& y) { return x.size > y.size; });
  // Room for each thread to deal out its ranges, uninitialised: memory the
  // run has used before where there is some, else fresh memory that is
  // touched only as far as the ranges use it.
  gamebase::LargeArray<SignatureEntry> scratchArea;
  SignatureEntry* const scratch =
      scratchArea.allocateUninitialized(size_t(threads) * kWideMost) ? scratchArea.data() : nullptr;
  std::atomic<size_t> next{0};
  pool.run([&](unsigned t) {
    for (size_t j; (j = next.fetch_add(1)) < small.size();)
      radixSort(small[j].first, small[j].first + small[j].size, small[j].k,
                scratch ? scratch + size_t(t) * kWideMost : nullptr);
  });
}

}  // namespace

SignatureEntry signatureOf(const RecordView& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work) {
  const GameHeader& h = game.header;
  // Byte 3 of the header keys the move scramble.
  MoveChecksums sums =
      moveChecksums(game.storedMoves(), h.moveBlockLength(), h.bytes[3], work);
  return SignatureEntry{sums.mainLine, sums.full, gameNumber, gameScore(h, weights),
                        uint16_t(h.year())};
}

void buildSignatureIndex(gamebase::RunContext& context, const gamebase::GameDatabase& db, const ScoreWeights& weights,
                         SignatureIndex& index) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  // The counts start afresh: the index may hold those of an earlier run in
  // the same process, and counts carried over would claim entries that the
  // new index does not hold.
  index.slotCount = 0;
  index.entryCount = 0;
  index.leadCounts = {};
  index.skippedDeleted = 0;
  index.skippedStartPosition = 0;
  index.skippedChecksum = 0;
  // Only games with an index entry can enter, which keeps a damaged entry 0
  // from asking for room the files could never fill.
  const uint32_t capacity = std::min(n, db.indexedGameCount());
  if (!index.entries.allocate(capacity)) {
    std::fprintf(stderr, "\nOut of memory allocating game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(capacity) * 16);
    return;
  }
  index.slotCount = capacity;
  std::fprintf(stderr, "Allocated %u Kilobytes for index\n", capacity / 64);

  // Each thread decodes with a work area and tallies of its own, and writes
  // each entry straight to its game's place: nothing is left for the
  // calling thread to do in game order, and the fresh memory of the index is
  // touched by all threads at once. The work areas are one allocation, left
  // uninitialised, so that only the part a game uses is ever touched.
  struct alignas(64) Tally {
    uint32_t entered = 0, deleted = 0, startPosition = 0, checksum = 0;
    std::array<uint32_t, 256> lead{};
    uint8_t* work = nullptr;
  };
  gamebase::GameScan scan(context, db, n);
  std::vector<Tally> tallies(scan.workers());
  std::unique_ptr<uint8_t[]> workAreas(new uint8_t[tallies.size() * kMoveWorkArea]);
  for (size_t t = 0; t < tallies.size(); ++t) tallies[t].work = workAreas.get() + t * kMoveWorkArea;
  SignatureEntry* entries = index.entries.data();
  scan.ordered<char>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const gamebase::ScanWorker& w, uint32_t i, const RecordView& game, char&) {
        Tally& tally = tallies[w.index];
        const GameHeader& h = game.header;
        if (!h.checksumValid()) {
          ++tally.checksum;
        } else if (h.hasStartPosition()) {
          ++tally.startPosition;
        } else if (h.isDeleted()) {
          ++tally.deleted;
        } else {
          const SignatureEntry entry = signatureOf(game, i + 1, weights, tally.work);
          entries[i] = entry;
          ++tally.lead[entry.mainLineCrc & 0xFF];
          ++tally.entered;
        }
        return false;
      },
      [](uint32_t, char&) {});
  for (const Tally& tally : tallies) {
    index.entryCount += tally.entered;
    index.skippedChecksum += tally.checksum;
    index.skippedStartPosition += tally.startPosition;
    index.skippedDeleted += tally.deleted;
    for (unsigned b = 0; b < 256; ++b) index.leadCounts[b] += tally.lead[b];
  }
}

bool signatureBefore(const SignatureEntry& a, const SignatureEntry& b) {
  uint64_t ka = leadingKey(a), kb = leadingKey(b);
  if (ka != kb) return ka < kb;
  return trailingKey(a) < trailingKey(b);
}

namespace {
void sortIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool,
               const size_t* firstCounts, size_t copyMost);
}  // namespace

void sortSignatureIndex(SignatureEntry* entries, uint32_t count) {
  sortSignatureIndex(entries, count, 1u);
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count, unsigned threads) {
  gamebase::WorkerPool pool(count < kParallelSort ? 1 : threads, false);
  sortSignatureIndex(entries, count, pool);
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool) {
  sortIndex(entries, count, pool, nullptr, kSortCopyMost);
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool,
                        const std::array<uint32_t, 256>& leadCounts, size_t copyMost) {
  // The sizes of the first pass's buckets: the empty entries, then the
  // others by first image byte.
  size_t firstCounts[FirstKey::kBuckets];
  size_t entered = 0;
  for (unsigned b = 0; b < 256; ++b) {
    firstCounts[b + 1] = leadCounts[b];
    entered += leadCounts[b];
  }
  firstCounts[0] = count - entered;
  sortIndex(entries, count, pool, firstCounts, copyMost);
}

namespace {

void sortIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool,
               const size_t* firstCounts, size_t copyMost) {
  // An empty index may have no storage at all (a null array).
  if (count < 2) return;
  // Every image of a real entry holds its game number, so no two are equal
  // and the sorted order is the same however the work is split.
  if (pool.size() > 1 && count >= kParallelSort) {
    sortParallel(entries, entries + count, pool, firstCounts, copyMost);
    return;
  }
  if (count <= 32) {
    insertionSort(entries, entries + count);
    return;
  }
  size_t bucketSize[FirstKey::kBuckets];
  distribute(entries, count, FirstKey{}, bucketSize);
  gamebase::LargeArray<SignatureEntry> scratchArea;
  SignatureEntry* const scratch = scratchArea.allocateUninitialized(kWideMost) ? scratchArea.data() : nullptr;
  SignatureEntry* bucket = entries + bucketSize[0];
  for (unsigned b = 1; b < FirstKey::kBuckets; ++b) {
    if (bucketSize[b] > 1) radixSort(bucket, bucket + bucketSize[b], 1, scratch);
    bucket += bucketSize[b];
  }
}

}  // namespace

}  // namespace twinhunt
