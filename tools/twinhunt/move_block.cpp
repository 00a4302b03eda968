#include "move_block.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "crc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace twinhunt {

namespace {

constexpr uint64_t kTopBits = 0x8080808080808080ull;

// Key rows of the move scramble. The key runs from the last byte of the
// block down, times 7 per byte, starting at 49 times byte 3 of the header;
// since 7^32 = 1 modulo 256 and byte 3 is the block length plus one modulo
// 256, the key of byte p is keyByte * 7^((keyByte - p) mod 32): a pattern of
// 32 bytes that depends on keyByte alone. Each row holds the pattern and its
// first 16 bytes again, so that any 16 bytes from a position below 32 can be
// read in one piece.
constexpr size_t kRow = 48;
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

// Copies n < 16 bytes in at most two overlapping moves of fixed size.
inline void copyShort(uint8_t* to, const uint8_t* from, unsigned n) {
  if (n >= 8) {
    store(to, load(from));
    store(to + n - 8, load(from + n - 8));
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// 0x80 in every byte of v that is 0, and 0 elsewhere; exact, since no
// addition carries from one byte into the next.
uint64_t zeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// 0x80 in every byte that is 255 or 128, a variation marker.
uint64_t markerBytes(uint64_t w) { return zeroBytes(~w) | zeroBytes(w ^ kTopBits); }

#if defined(__x86_64__)

// For each set of kept bytes among eight (a bit each), the byte shuffle that
// gathers them at the front, and their number.
struct GatherTable {
  uint8_t order[256][8];
  uint8_t count[256];
};

constexpr GatherTable makeGatherTable() {
  GatherTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned j = 0; j < 8; ++j)
      if (m & (1u << j)) t.order[m][n++] = uint8_t(j);
    for (unsigned k = n; k < 8; ++k) t.order[m][k] = 0x80;
    t.count[m] = uint8_t(n);
  }
  return t;
}

constexpr GatherTable kGather = makeGatherTable();

// The main line of the descrambled block at `moves` (`padded` bytes, a
// multiple of sixteen) written to `out`, sixteen bytes at a time without a
// branch per marker: the nesting depth after each byte is a running sum of
// +1 for every 255 and -1 for every 128, and when the variations of the
// block are balanced (the depth never falls below 0 and ends at 0) the main
// line is exactly the bytes at depth 0 that close nothing, each with its
// comment mark cleared. Returns the length written, or -1 when the depth
// goes below 0, beyond 127 or does not end at 0, where the order of the
// markers decides more than that and the exact extraction must run.
// `out` has room for `padded` + 8 bytes.
__attribute__((target("ssse3"))) long balancedMainLine(const uint8_t* moves, unsigned padded, uint8_t* out) {
  const __m128i open = _mm_set1_epi8(char(0xFF)), close = _mm_set1_epi8(char(0x80));
  const __m128i low7 = _mm_set1_epi8(0x7F), last = _mm_set1_epi8(15), eight = _mm_set1_epi8(8);
  __m128i carry = _mm_setzero_si128();
  __m128i negative = _mm_setzero_si128();
  uint8_t* const start = out;
  for (unsigned i = 0; i < padded; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + i));
    const __m128i closes = _mm_cmpeq_epi8(w, close);
    // +1 for an opening byte (0 - -1), -1 for a closing one.
    __m128i depth = _mm_sub_epi8(closes, _mm_cmpeq_epi8(w, open));
    depth = _mm_add_epi8(depth, _mm_slli_si128(depth, 1));
    depth = _mm_add_epi8(depth, _mm_slli_si128(depth, 2));
    depth = _mm_add_epi8(depth, _mm_slli_si128(depth, 4));
    depth = _mm_add_epi8(depth, _mm_slli_si128(depth, 8));
    depth = _mm_add_epi8(depth, carry);
    // A depth past 127 wraps to a negative byte, and is caught with them.
    negative = _mm_or_si128(negative, depth);
    carry = _mm_shuffle_epi8(depth, last);
    const __m128i kept = _mm_andnot_si128(closes, _mm_cmpeq_epi8(depth, _mm_setzero_si128()));
    const unsigned mask = unsigned(_mm_movemask_epi8(kept));
    const __m128i bytes = _mm_and_si128(w, low7);
    const unsigned low = mask & 0xFF, high = mask >> 8;
    const __m128i lowOrder = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather.order[low]));
    const __m128i highOrder = _mm_add_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather.order[high])), eight);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, lowOrder));
    out += kGather.count[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, highOrder));
    out += kGather.count[high];
  }
  if (_mm_movemask_epi8(negative) != 0 || _mm_cvtsi128_si32(carry) != 0) return -1;
  return long(out - start);
}

bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

#endif

}  // namespace

MoveChecksums moveChecksums(const uint8_t* stored, unsigned length, uint8_t keyByte, uint8_t* work) {
  if (length == 0) return {kCrcStart, kCrcStart};
  // A block of one byte is stored plain, and byte 0 always is.
  const uint8_t* keys = kKeyRows[length > 1 ? keyByte : 0].data();
  bool marked;  // some byte has its top bit set
#if defined(__SSE2__)
  if (length >= 16) {
    auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto descramble = [&](unsigned i) {
      const __m128i w = _mm_xor_si128(load16(stored + i), load16(keys + (i & 31)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i), w);
      return w;
    };
    // Byte 0 is restored afterwards; until then it is left out of `seen`.
    __m128i seen = _mm_and_si128(descramble(0), _mm_set_epi64x(-1, ~int64_t(0xFF)));
    unsigned i = 16;
    for (; i + 16 <= length; i += 16) seen = _mm_or_si128(seen, descramble(i));
    // The bytes left over as part of the last sixteen, some done again.
    if (i < length) seen = _mm_or_si128(seen, descramble(length - 16));
    work[0] = stored[0];
    marked = (_mm_movemask_epi8(seen) | (stored[0] & 0x80)) != 0;
  } else
#endif
  {
    uint64_t seen = stored[0];
    work[0] = stored[0];
    for (unsigned i = 1; i < length; ++i) {
      const uint8_t b = uint8_t(stored[i] ^ keys[i & 31]);
      work[i] = b;
      seen |= b;
    }
    marked = (seen & 0x80) != 0;
  }
  // Markers and comment marks all have the top bit set: a block without any
  // is its own main line.
  if (!marked) {
    const uint32_t full = signatureCrc(work, length);
    return {full, full};
  }
  // Padded with zeros to a multiple of sixteen bytes, which the extraction
  // keeps at the end of the main line, and which are then cut off again.
  const unsigned padded = (length + 15) & ~15u;
  store(work + length, 0);
  store(work + length + 8, 0);
#if defined(__x86_64__)
  // Balanced variations, the rule in real games, are removed by the quick
  // extraction into the second half of the work area; anything else by the
  // exact one, in place.
  if (haveSsse3()) {
    uint8_t* const line = work + padded;
    const long kept = balancedMainLine(work, padded, line);
    if (kept >= 0) {
      const CrcPair sums = signatureCrcPair(work, length, line, size_t(kept) - (padded - length));
      return {sums.first, sums.second};
    }
  }
#endif
  const uint32_t full = signatureCrc(work, length);
  return {full, signatureCrc(work, extractMainLine(work, padded) - (padded - length))};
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
        copyShort(moves + start, bytes + j + 1, 15 - j);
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
