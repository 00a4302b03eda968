#include "signature.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "crc.h"
#include "game_walk.h"
#include "score.h"

namespace twinhunt {

using gamebase::GameHeader;
using gamebase::GameRecord;

namespace {

// Variation marks (255, 128) and comment marks all have the top bit set, so a
// block without any top bit is its own main line.
bool hasTopBits(const uint8_t* data, size_t length) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    seen |= word;
  }
  for (; i < length; ++i) seen |= data[i];
  return (seen & 0x8080808080808080ull) != 0;
}

// The entry's byte image as two numbers that compare like the image does:
// the first eight bytes and the last eight, the first byte most significant.
uint64_t leadingKey(const SignatureEntry& e) {
  return uint64_t(__builtin_bswap32(e.mainLineCrc)) << 32 | __builtin_bswap32(e.fullCrc);
}
uint64_t trailingKey(const SignatureEntry& e) {
  return uint64_t(__builtin_bswap32(e.gameNumber)) << 32 |
         uint32_t(__builtin_bswap16(uint16_t(e.score))) << 16 | __builtin_bswap16(e.year);
}

// The first two bytes of the image, the bucket of the distribution pass.
uint32_t bucketOf(const SignatureEntry& e) {
  return (e.mainLineCrc & 0xFF) << 8 | ((e.mainLineCrc >> 8) & 0xFF);
}

void insertionSort(SignatureEntry* first, SignatureEntry* last) {
  for (SignatureEntry* i = first + 1; i < last; ++i) {
    SignatureEntry moving = *i;
    SignatureEntry* j = i;
    for (; j > first && signatureBefore(moving, j[-1]); --j) *j = j[-1];
    *j = moving;
  }
}

void sortRange(SignatureEntry* first, SignatureEntry* last) {
  if (last - first <= 24) insertionSort(first, last);
  else std::sort(first, last, signatureBefore);
}

constexpr uint32_t kBuckets = 65536;

}  // namespace

SignatureEntry signatureOf(const GameRecord& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work) {
  SignatureEntry e;
  e.gameNumber = gameNumber;
  e.score = gameScore(game.header, weights);
  e.year = uint16_t(game.header.year());
  unsigned length = gamebase::copyMoves(game, work);
  e.fullCrc = signatureCrc(work, length);
  if (hasTopBits(work, length)) {
    GameHeader h = game.header;
    gamebase::stripVariations(h, work);
    gamebase::stripCommentMarkers(h, work);
    e.mainLineCrc = signatureCrc(work, h.moveBlockLength());
  } else {
    e.mainLineCrc = e.fullCrc;
  }
  return e;
}

void buildSignatureIndex(const gamebase::GameDatabase& db, const ScoreWeights& weights,
                         SignatureIndex& index) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  // Only games with an index entry can enter, which keeps a damaged entry 0
  // from asking for room the files could never fill.
  const uint32_t capacity = std::min(n, db.indexedGameCount());
  index.entries.reset(new (std::nothrow) SignatureEntry[capacity]);
  if (!index.entries) {
    std::fprintf(stderr, "\nOut of memory allocating game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(capacity) * 16);
    return;
  }
  std::fprintf(stderr, "Allocated %u Kilobytes for index\n", capacity / 64);

  uint8_t work[kMoveWorkArea];
  gamebase::walkGames(
      db, n, [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](uint32_t i, const GameRecord& game) {
        const GameHeader& h = game.header;
        if (!h.checksumValid()) {
          ++index.skippedChecksum;
        } else if (h.hasStartPosition()) {
          ++index.skippedStartPosition;
        } else if (h.isDeleted()) {
          ++index.skippedDeleted;
        } else {
          index.entries[index.entryCount++] = signatureOf(game, i + 1, weights, work);
        }
      });
}

bool signatureBefore(const SignatureEntry& a, const SignatureEntry& b) {
  uint64_t ka = leadingKey(a), kb = leadingKey(b);
  if (ka != kb) return ka < kb;
  return trailingKey(a) < trailingKey(b);
}

void sortSignatureIndex(SignatureEntry* entries, uint32_t count) {
  // Checksums spread evenly, so distributing by the first two bytes leaves
  // small buckets that sort quickly; a bucket of many copies of one main
  // line still sorts in n log n.
  std::unique_ptr<SignatureEntry[]> sorted;
  std::unique_ptr<uint32_t[]> start;
  if (count >= kBuckets) {
    sorted.reset(new (std::nothrow) SignatureEntry[count]);
    start.reset(new (std::nothrow) uint32_t[kBuckets + 1]);
  }
  if (!sorted || !start) {
    sortRange(entries, entries + count);
    return;
  }
  std::fill(start.get(), start.get() + kBuckets + 1, 0u);
  for (uint32_t i = 0; i < count; ++i) ++start[bucketOf(entries[i]) + 1];
  for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  // start[b] is now where bucket b begins; advance it while placing entries.
  for (uint32_t i = 0; i < count; ++i) sorted[start[bucketOf(entries[i])]++] = entries[i];
  // Each start[b] now points at the end of bucket b.
  uint32_t begin = 0;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    uint32_t end = start[b];
    if (end - begin > 1) sortRange(sorted.get() + begin, sorted.get() + end);
    begin = end;
  }
  std::memcpy(entries, sorted.get(), size_t(count) * sizeof(SignatureEntry));
}

}  // namespace twinhunt
