#include "move_block.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "crc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace twinhunt {

namespace {

constexpr uint64_t kTopBits = 0x8080808080808080ull;

// Key rows of the move scramble. The key runs from the last byte of the
// block down, times 7 per byte, starting at 49 times byte 3 of the header;
// since 7^32 = 1 modulo 256 and byte 3 is the block length plus one modulo
// 256, the key of byte p is keyByte * 7^((keyByte - p) mod 32): a pattern of
// 32 bytes that depends on keyByte alone. Each row holds the pattern and its
// first 8 bytes again, so that any 8 bytes from a position below 32 can be
// read in one piece.
constexpr size_t kRow = 40;
using KeyRows = std::array<std::array<uint8_t, kRow>, 256>;

constexpr KeyRows makeKeyRows() {
  uint8_t power[32] = {};
  uint8_t p = 1;
  for (int e = 0; e < 32; ++e) {
    power[e] = p;
    p = uint8_t(p * 7);
  }
  KeyRows rows{};
  for (unsigned key = 0; key < 256; ++key)
    for (unsigned t = 0; t < kRow; ++t) rows[key][t] = uint8_t(key * power[(key - t) & 31]);
  return rows;
}

constexpr KeyRows kKeyRows = makeKeyRows();

uint64_t load(const uint8_t* p) { return littleEndian64(p); }
void store(uint8_t* p, uint64_t w) { storeLittleEndian64(p, w); }

// 0x80 in every byte of v that is 0, and 0 elsewhere; exact, since no
// addition carries from one byte into the next.
uint64_t zeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// 0x80 in every byte that is 255 or 128, a variation marker.
uint64_t markerBytes(uint64_t w) { return zeroBytes(~w) | zeroBytes(w ^ kTopBits); }

}  // namespace

MoveChecksums moveChecksums(const uint8_t* stored, unsigned length, uint8_t keyByte, uint8_t* work) {
  if (length == 0) return {kCrcStart, kCrcStart};
  // A block of one byte is stored plain, and byte 0 always is.
  const uint8_t* keys = kKeyRows[length > 1 ? keyByte : 0].data();
  auto keyWord = [keys](unsigned i) {
    const uint64_t k = load(keys + (i & 31));
    return i == 0 ? k & ~uint64_t(0xFF) : k;
  };
  uint64_t seen = 0;
  unsigned i = 0;
  for (; i + 16 <= length; i += 16) {
    const uint64_t a = load(stored + i) ^ keyWord(i);
    const uint64_t b = load(stored + i + 8) ^ keyWord(i + 8);
    store(work + i, a);
    store(work + i + 8, b);
    seen |= a | b;
  }
  if (i + 8 <= length) {
    const uint64_t a = load(stored + i) ^ keyWord(i);
    store(work + i, a);
    seen |= a;
    i += 8;
  }
  for (; i < length; ++i) {
    const uint8_t b = uint8_t(stored[i] ^ (i == 0 ? 0 : keys[i & 31]));
    work[i] = b;
    seen |= b;
  }
  const uint32_t full = signatureCrc(work, length);
  // Markers and comment marks all have the top bit set: a block without any
  // is its own main line.
  if ((seen & kTopBits) == 0) return {full, full};
  return {full, signatureCrc(work, extractMainLine(work, length))};
}

unsigned extractMainLine(uint8_t* moves, unsigned length) {
  // The bytes kept are written over the block front to back; a variation
  // that closes at depth 0 is dropped by moving the write position back to
  // where it opened. Comment marks are cleared as bytes are kept: a cleared
  // byte is below 128, so it is never taken for a marker later. Eight bytes
  // are taken at a time and only the markers among them looked at one by
  // one; no store reaches past the bytes already read.
  int16_t depth = 0;
  size_t start = 0;
  size_t kept = 0;
  unsigned i = 0;
#if defined(__SSE2__)
  // The same sixteen bytes at a time, as long as they last.
  const __m128i top = _mm_set1_epi8(char(0x80)), all = _mm_set1_epi8(char(0xFF));
  for (; i + 16 <= length; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + i));
    const __m128i markers = _mm_or_si128(_mm_cmpeq_epi8(w, all), _mm_cmpeq_epi8(w, top));
    const __m128i cleared = _mm_andnot_si128(_mm_andnot_si128(markers, top), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moves + kept), cleared);
    unsigned m = unsigned(_mm_movemask_epi8(markers));
    if (m == 0) {
      kept += 16;
      continue;
    }
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), cleared);
    ptrdiff_t base = ptrdiff_t(kept);
    for (; m != 0; m &= m - 1) {
      const unsigned j = unsigned(__builtin_ctz(m));
      if (bytes[j] == 255) {
        if (depth == 0) start = size_t(base + j);
        ++depth;
      } else if (--depth == 0) {
        std::memcpy(moves + start, bytes + j + 1, 15 - j);
        base = ptrdiff_t(start) - ptrdiff_t(j + 1);
      }
    }
    kept = size_t(base + 16);
  }
#endif
  for (; i + 8 <= length; i += 8) {
    const uint64_t w = load(moves + i);
    const uint64_t markers = markerBytes(w);
    const uint64_t cleared = w & ~(kTopBits ^ markers);
    store(moves + kept, cleared);
    // Output position of byte 0 of this word; it moves when a variation is
    // dropped, and may then lie below 0 (only positions from `start` on are
    // written).
    ptrdiff_t base = ptrdiff_t(kept);
    for (uint64_t m = markers; m != 0; m &= m - 1) {
      const unsigned j = unsigned(__builtin_ctzll(m)) / 8;
      if (uint8_t(w >> (8 * j)) == 255) {
        if (depth == 0) start = size_t(base + j);
        ++depth;
      } else if (--depth == 0) {
        // Drop the variation: the bytes after this one go where it opened.
        // Exactly those bytes are written, since the ones behind them in the
        // block are still to be read.
        for (unsigned k = j + 1; k < 8; ++k) moves[start + k - j - 1] = uint8_t(cleared >> (8 * k));
        base = ptrdiff_t(start) - ptrdiff_t(j + 1);
      }
    }
    kept = size_t(base + 8);
  }
  for (; i < length; ++i) {
    const uint8_t b = moves[i];
    if (b == 255) {
      if (depth == 0) start = kept;
      ++depth;
      moves[kept++] = b;
    } else if (b == 128) {
      if (--depth == 0) kept = start;
      else moves[kept++] = b;
    } else {
      moves[kept++] = uint8_t(b & 0x7F);
    }
  }
  return unsigned(kept);
}

}  // namespace twinhunt
