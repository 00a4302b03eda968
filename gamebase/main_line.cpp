#include "main_line.h"

#include <cstring>

#include "scrambles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gamebase {

namespace {

constexpr uint64_t kTopBits = 0x8080808080808080ull;

uint64_t load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
void store(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }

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

bool stripVariations(GameHeader& header, uint8_t* moves) {
  // The block is copied down onto itself; a variation at the top level is
  // copied too and dropped by moving the write position back to its start
  // when it closes. The depth is a signed 16-bit count, as the format's
  // description has it, so a block that nests deeper wraps as it does there.
  const unsigned length = header.moveBlockLength();
  int16_t depth = 0;
  unsigned start = 0;
  unsigned out = 0;
  unsigned i = 0;
  // Eight bytes at a time: the word is copied, then its markers (found with
  // the test of stripCommentMarkers: top bit set, low seven bits all zero or
  // all one) are taken in order. When one closes a variation, the write
  // position moves back and the walk goes on from the byte after it.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  while (i + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, moves + i, 8);
    const uint64_t low = word & kLow7;
    const uint64_t lowNotZero = (low + kLow7) & ~kLow7;
    const uint64_t lowAllOnes = (low + 0x0101010101010101ull) & ~kLow7;
    uint64_t markers = word & ~kLow7 & (~lowNotZero | lowAllOnes);
    unsigned closedAt = 8;
    while (markers) {
      const unsigned b = unsigned(__builtin_ctzll(markers)) / 8;
      markers &= markers - 1;
      if (uint8_t(word >> (8 * b)) == 255) {
        if (depth == 0) start = out + b;
        ++depth;
      } else if (--depth == 0) {
        closedAt = b;
        break;
      }
    }
    if (closedAt == 8) {
      std::memcpy(moves + out, &word, 8);
      i += 8;
      out += 8;
    } else {
      // Only the bytes before a variation that opened in this word stay;
      // writing more could overwrite bytes still to be read.
      if (start > out) std::memcpy(moves + out, &word, start - out);
      i += closedAt + 1;
      out = start;
    }
  }
  for (; i < length; ++i) {
    const uint8_t b = moves[i];
    moves[out++] = b;
    if (b == 255) {
      if (depth == 0) start = out - 1;
      ++depth;
    } else if (b == 128) {
      --depth;
      if (depth == 0) out = start;
    }
  }
  header.setMoveBlockLength(out);
  return depth == 0;
}

void stripCommentMarkers(GameHeader& header, uint8_t* moves) {
  unsigned length = header.moveBlockLength();
  unsigned i = 0;
  // Eight bytes at a time: a byte keeps its top bit only when its low seven
  // bits are all zero (128) or all one (255). Adding 0x7F or 0x01 to a 7-bit
  // value never carries into the next byte, so the tests run side by side.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kTop = 0x8080808080808080ull;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, moves + i, 8);
    uint64_t low = word & kLow7;
    uint64_t lowNotZero = (low + kLow7) & kTop;
    uint64_t lowAllOnes = (low + 0x0101010101010101ull) & kTop;
    uint64_t keepTop = (~lowNotZero | lowAllOnes) & kTop;
    word = low | (word & keepTop);
    std::memcpy(moves + i, &word, 8);
  }
  for (; i < length; ++i) {
    uint8_t b = moves[i];
    if (b != 255 && b != 128) moves[i] = uint8_t(b & 0x7F);
  }
  header.setAnnotationLength(0);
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

MovesAndMainLine readMainLine(const RecordView& game, uint8_t* work) {
  const unsigned length = game.header.moveBlockLength();
  if (length == 0) return {work, 0, work, 0};
  // Markers and comment marks all have the top bit set: a block without any
  // is its own main line.
  if (!descrambleMovesInto(game.header, game.storedMoves(), work)) return {work, length, work, length};
  // Padded with zeros to a multiple of sixteen bytes, which the extraction
  // keeps at the end of the main line, and which are then cut off again.
  const unsigned padded = (length + 15) & ~15u;
  std::memset(work + length, 0, 16);
  uint8_t* const line = work + padded;
#if defined(__x86_64__)
  // Balanced variations, the rule in real games, are removed by the quick
  // extraction; anything else by the exact one.
  if (haveSsse3()) {
    const long kept = balancedMainLine(work, padded, line);
    if (kept >= 0) return {work, length, line, unsigned(kept) - (padded - length)};
  }
#endif
  std::memcpy(line, work, padded);
  return {work, length, line, extractMainLine(line, padded) - (padded - length)};
}

namespace reference {

bool stripVariations(GameHeader& header, uint8_t* moves) {
  unsigned length = header.moveBlockLength();
  int16_t depth = 0;
  unsigned start = 0;
  for (unsigned i = 0; i < length;) {
    if (moves[i] == 255) {
      if (depth == 0) start = i;
      ++depth;
    } else if (moves[i] == 128 && --depth == 0) {
      std::memmove(moves + start, moves + i + 1, length - i - 1);
      length -= i - start + 1;
      i = start;
      continue;
    }
    ++i;
  }
  header.setMoveBlockLength(length);
  return depth == 0;
}

void stripCommentMarkers(GameHeader& header, uint8_t* moves) {
  for (unsigned i = 0; i < header.moveBlockLength(); ++i)
    if (moves[i] != 255 && moves[i] != 128) moves[i] &= 0x7F;
  header.setAnnotationLength(0);
}

unsigned extractMainLine(uint8_t* moves, unsigned length) {
  GameHeader header;
  header.setMoveBlockLength(length);
  reference::stripVariations(header, moves);
  reference::stripCommentMarkers(header, moves);
  return header.moveBlockLength();
}

}  // namespace reference

}  // namespace gamebase
