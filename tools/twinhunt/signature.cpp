#include "signature.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "game_scan.h"
#include "move_block.h"
#include "parallel.h"
#include "score.h"

namespace twinhunt {

using gamebase::GameHeader;
using gamebase::GameRecord;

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

// Moves every entry to the range [head[b], tail[b]) of its bucket b by image
// byte k, where the ranges together hold exactly the entries. Rather than
// following a chain of swaps, each of whose steps waits for the entry the last
// one fetched from memory, each sweep goes through the unplaced part of every
// range in turn and swaps each entry there straight to its bucket's next free
// place: those swaps do not depend on one another, so the processor can have
// many of them under way. An entry swapped in is left for the next sweep;
// head[b] marks the end of the placed part of range b, which a swap within
// range b never passes.
void sweepIntoBuckets(SignatureEntry* a, unsigned k, size_t* head, const size_t* tail) {
  uint8_t open[256];
  unsigned openCount = 0;
  for (unsigned b = 0; b < 256; ++b)
    if (head[b] < tail[b]) open[openCount++] = uint8_t(b);
  while (openCount > 0) {
    for (unsigned o = 0; o < openCount; ++o) {
      const unsigned b = open[o];
      const size_t end = tail[b];
      for (size_t p = head[b]; p < end; ++p) {
        const unsigned d = imageByte(a[p], k);
        std::swap(a[p], a[head[d]++]);
      }
    }
    unsigned kept = 0;
    for (unsigned o = 0; o < openCount; ++o)
      if (head[open[o]] < tail[open[o]]) open[kept++] = open[o];
    openCount = kept;
  }
}

// Most significant byte first radix sort, in place: each pass distributes the
// entries over 256 buckets by image byte k, swapping every entry straight to
// its bucket, then sorts each bucket by the next byte. Checksums spread
// evenly, so a few passes leave buckets small enough for insertion sort; the
// game number makes every image unique, so after 12 bytes nothing is left
// to order (a comparison sort takes over there in any case).
void radixSort(SignatureEntry* first, SignatureEntry* last, unsigned k) {
  const size_t n = size_t(last - first);
  if (n <= 32) {
    insertionSort(first, last);
    return;
  }
  if (k >= 12) {
    std::sort(first, last, signatureBefore);
    return;
  }
  size_t count[256] = {};
  for (SignatureEntry* e = first; e < last; ++e) ++count[imageByte(*e, k)];
  size_t head[256], tail[256];
  size_t offset = 0;
  for (unsigned b = 0; b < 256; ++b) {
    head[b] = offset;
    offset += count[b];
    tail[b] = offset;
  }
  if (n >= kSweepPartition) {
    sweepIntoBuckets(first, k, head, tail);
  } else {
    for (unsigned b = 0; b < 256; ++b) {
      while (head[b] < tail[b]) {
        SignatureEntry moving = first[head[b]];
        unsigned d = imageByte(moving, k);
        while (d != b) {
          std::swap(moving, first[head[d]++]);
          d = imageByte(moving, k);
        }
        first[head[b]++] = moving;
      }
    }
  }
  SignatureEntry* bucket = first;
  for (unsigned b = 0; b < 256; ++b) {
    if (count[b] > 1) radixSort(bucket, bucket + count[b], k + 1);
    bucket += count[b];
  }
}

// Moves each entry of the ranges [head[b], tail[b]) to the range of the
// bucket of its image byte k, swapping it straight there while that range has
// room. An entry whose bucket's range is full is left where it was taken
// from; when the ranges hold exactly the entries of their buckets (one
// thread over all of them) that never happens. Leaves head[b] == tail[b].
void permuteIntoBuckets(SignatureEntry* a, unsigned k, size_t* head, const size_t* tail) {
  for (unsigned b = 0; b < 256; ++b) {
    while (head[b] < tail[b]) {
      SignatureEntry moving = a[head[b]];
      unsigned d = imageByte(moving, k);
      while (d != b && head[d] < tail[d]) {
        std::swap(moving, a[head[d]++]);
        d = imageByte(moving, k);
      }
      a[head[b]++] = moving;
    }
  }
}

// Distributes n entries over 256 buckets by image byte k in place, on
// `threads` threads, and stores the size of each bucket in `count`. Each round
// gives every thread a share of each bucket's unfilled range to permute on
// its own; the entries a thread could not place are then gathered at the end
// of their range and make up the next round. Once few are left, one thread
// places the rest.
void partitionParallel(SignatureEntry* a, size_t n, unsigned k, unsigned threads,
                       size_t count[256]) {
  std::vector<std::array<size_t, 256>> local(threads);
  gamebase::runOnThreads(threads, [&](unsigned t) {
    std::array<size_t, 256>& c = local[t];
    c.fill(0);
    const size_t from = n * t / threads, to = n * (t + 1) / threads;
    for (size_t i = from; i < to; ++i) ++c[imageByte(a[i], k)];
  });
  size_t head[256], tail[256];
  size_t offset = 0;
  for (unsigned b = 0; b < 256; ++b) {
    count[b] = 0;
    for (unsigned t = 0; t < threads; ++t) count[b] += local[t][b];
    head[b] = offset;
    offset += count[b];
    tail[b] = offset;
  }
  std::vector<std::array<size_t, 256>> shareHead(threads), shareTail(threads);
  for (int round = 0; round < 8; ++round) {
    size_t left = 0;
    for (unsigned b = 0; b < 256; ++b) left += tail[b] - head[b];
    if (left < kSerialFinish) break;
    for (unsigned b = 0; b < 256; ++b) {
      const size_t length = tail[b] - head[b];
      for (unsigned t = 0; t < threads; ++t) {
        shareHead[t][b] = head[b] + length * t / threads;
        shareTail[t][b] = head[b] + length * (t + 1) / threads;
      }
    }
    gamebase::runOnThreads(threads, [&](unsigned t) {
      permuteIntoBuckets(a, k, shareHead[t].data(), shareTail[t].data());
    });
    gamebase::runOnThreads(threads, [&](unsigned t) {
      for (unsigned b = t; b < 256; b += threads) {
        size_t i = head[b], j = tail[b];
        while (i < j) {
          if (imageByte(a[i], k) == b) {
            ++i;
          } else {
            std::swap(a[i], a[--j]);
          }
        }
        head[b] = i;
      }
    });
  }
  permuteIntoBuckets(a, k, head, tail);
}

// Sorts [first, last) from image byte k on, on `threads` threads: buckets
// too large for one thread's share are distributed again by all threads,
// the others are sorted one bucket per thread at a time.
void sortParallel(SignatureEntry* first, SignatureEntry* last, unsigned threads) {
  struct Range {
    SignatureEntry* first;
    size_t size;
    unsigned k;
  };
  const size_t large = std::max<size_t>(size_t(last - first) / (4 * threads), kSerialFinish);
  std::vector<Range> pending{{first, size_t(last - first), 0}};
  std::vector<Range> small;
  while (!pending.empty()) {
    Range r = pending.back();
    pending.pop_back();
    size_t count[256];
    partitionParallel(r.first, r.size, r.k, threads, count);
    SignatureEntry* bucket = r.first;
    for (unsigned b = 0; b < 256; ++b) {
      if (count[b] > 1) {
        if (count[b] > large && r.k + 1 < 12) pending.push_back({bucket, count[b], r.k + 1});
        else small.push_back({bucket, count[b], r.k + 1});
      }
      bucket += count[b];
    }
  }
  std::sort(small.begin(), small.end(),
            [](const Range& x, const Range& y) { return x.size > y.size; });
  std::atomic<size_t> next{0};
  gamebase::runOnThreads(threads, [&](unsigned) {
    for (size_t j; (j = next.fetch_add(1)) < small.size();)
      radixSort(small[j].first, small[j].first + small[j].size, small[j].k);
  });
}

}  // namespace

SignatureEntry signatureOf(const GameRecord& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work) {
  const GameHeader& h = game.header;
  // Byte 3 of the header keys the move scramble.
  MoveChecksums sums =
      moveChecksums(gamebase::storedMoves(game), h.moveBlockLength(), h.bytes[3], work);
  return SignatureEntry{sums.mainLine, sums.full, gameNumber, gameScore(h, weights),
                        uint16_t(h.year())};
}

void buildSignatureIndex(const gamebase::GameDatabase& db, const ScoreWeights& weights,
                         SignatureIndex& index) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  // Only games with an index entry can enter, which keeps a damaged entry 0
  // from asking for room the files could never fill.
  const uint32_t capacity = std::min(n, db.indexedGameCount());
  if (!index.entries.allocate(capacity)) {
    std::fprintf(stderr, "\nOut of memory allocating game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(capacity) * 16);
    return;
  }
  std::fprintf(stderr, "Allocated %u Kilobytes for index\n", capacity / 64);

  // Each thread decodes with a work area and skip tallies of its own; the
  // entries land in the index in game order.
  struct Tally {
    uint32_t deleted = 0, startPosition = 0, checksum = 0;
    std::vector<uint8_t> work = std::vector<uint8_t>(kMoveWorkArea);
  };
  gamebase::GameScan scan(db, n);
  std::vector<Tally> tallies(scan.workers());
  scan.run<SignatureEntry>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const gamebase::ScanWorker& w, uint32_t i, const GameRecord& game, SignatureEntry& entry) {
        Tally& tally = tallies[w.index];
        const GameHeader& h = game.header;
        if (!h.checksumValid()) {
          ++tally.checksum;
        } else if (h.hasStartPosition()) {
          ++tally.startPosition;
        } else if (h.isDeleted()) {
          ++tally.deleted;
        } else {
          entry = signatureOf(game, i + 1, weights, tally.work.data());
          return true;
        }
        return false;
      },
      [&](uint32_t, SignatureEntry& entry) { index.entries[index.entryCount++] = entry; });
  for (const Tally& tally : tallies) {
    index.skippedChecksum += tally.checksum;
    index.skippedStartPosition += tally.startPosition;
    index.skippedDeleted += tally.deleted;
  }
}

bool signatureBefore(const SignatureEntry& a, const SignatureEntry& b) {
  uint64_t ka = leadingKey(a), kb = leadingKey(b);
  if (ka != kb) return ka < kb;
  return trailingKey(a) < trailingKey(b);
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count) {
  sortSignatureIndex(entries, count, gamebase::configuredThreads());
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count, unsigned threads) {
  // An empty index may have no storage at all (a null array).
  if (count < 2) return;
  // Every image holds its game number, so no two are equal and the sorted
  // order is the same however the work is split.
  if (threads <= 1 || count < kParallelSort) radixSort(entries, entries + count, 0);
  else sortParallel(entries, entries + count, threads);
}

}  // namespace twinhunt
