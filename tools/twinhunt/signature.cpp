#include "signature.h"

#include <algorithm>
#include <cstdio>

#include "game_walk.h"
#include "move_block.h"
#include "score.h"

namespace twinhunt {

using gamebase::GameHeader;
using gamebase::GameRecord;

namespace {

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
  SignatureEntry* bucket = first;
  for (unsigned b = 0; b < 256; ++b) {
    if (count[b] > 1) radixSort(bucket, bucket + count[b], k + 1);
    bucket += count[b];
  }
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
  // An empty index may have no storage at all (a null array).
  if (count < 2) return;
  radixSort(entries, entries + count, 0);
}

}  // namespace twinhunt
