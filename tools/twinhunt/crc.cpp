#include "crc.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace twinhunt {

namespace {

// Blocks longer than this are better served one at a time, each by four
// remainders side by side.
constexpr size_t kPairMost = 256;

uint32_t tableCrc(uint32_t crc, const uint8_t* data, size_t length) {
  for (; length >= 16; data += 16, length -= 16)
    crc = crcSixteenBytes(crc, littleEndian64(data), littleEndian64(data + 8));
  if (length >= 8) {
    crc = crcEightBytes(crc, littleEndian64(data));
    data += 8;
    length -= 8;
  }
  while (length-- > 0) crc = crcByte(crc, *data++);
  return crc;
}

#if defined(__x86_64__)

// Carry-less multiplication folds the message sixteen bytes at a time into a
// 128-bit remainder with the same checksum: multiplying its two halves by
// fixed powers of x modulo the polynomial (bit-reflected, as the instruction
// wants them) carries it 128 bits further along the message, where the next
// sixteen bytes are added. Four remainders 64 bytes apart run side by side
// on long blocks. The bytes after the last full sixteen are taken in one
// more fold: the remainder is split where they make it overflow.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The checksum of a message that goes on from the remainder `x` with the
// `length` < 16 bytes at `data`, the last sixteen bytes of the message
// ending there. Without branches: no bytes left is the same computation.
__attribute__((target("pclmul,ssse3"))) inline uint32_t finish(__m128i x, const uint8_t* data,
                                                             size_t length) {
  const __m128i by1 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // With r bytes left, the message goes on as x followed by them: its
  // first r bytes (behind zeros, which change nothing) are folded, and the
  // other 16 - r bytes followed by the r new ones are added.
  alignas(16) static constexpr uint8_t kShift[48] = {
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  alignas(16) static constexpr uint8_t kMask[32] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i head = _mm_shuffle_epi8(x, load(kShift + length));
  const __m128i rest = _mm_shuffle_epi8(x, load(kShift + 16 + length));
  // The last sixteen bytes of the message end with the r new ones.
  const __m128i last = _mm_and_si128(load(data + length - 16), load(kMask + length));
  x = _mm_xor_si128(fold(head, by1), _mm_or_si128(rest, last));
  // 128 bits to 64, then to 32, and the remainder of those by Barrett
  // reduction (multiplying by the reciprocal of the polynomial).
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, by1, 0x10), _mm_srli_si128(x, 8));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, 0x163cd6124ll), 0x00),
                    _mm_srli_si128(x, 4));
  const __m128i poly = _mm_set_epi64x(0x1f7011641ll, 0x1db710641ll);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
}

__attribute__((target("pclmul,ssse3"))) uint32_t clmulCrc(uint32_t crc, const uint8_t* data,
                                                       size_t length) {
  // Moves a remainder 512 and 128 bits on. Folding is bound by the latency of
  // the multiplication: four independent remainders keep it busy.
  const __m128i by4 = _mm_set_epi64x(0x1c6e41596ll, 0x154442bd4ll);
  const __m128i by1 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m128i x = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
  if (length >= 64) {
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
      x = _mm_xor_si128(fold(x, by4), load(data));
      x1 = _mm_xor_si128(fold(x1, by4), load(data + 16));
      x2 = _mm_xor_si128(fold(x2, by4), load(data + 32));
      x3 = _mm_xor_si128(fold(x3, by4), load(data + 48));
    }
    x = _mm_xor_si128(fold(x, by1), x1);
    x = _mm_xor_si128(fold(x, by1), x2);
    x = _mm_xor_si128(fold(x, by1), x3);
  } else {
    data += 16;
    length -= 16;
  }
  for (; length >= 16; data += 16, length -= 16) x = _mm_xor_si128(fold(x, by1), load(data));
  return finish(x, data, length);
}

// Two checksums at once, of blocks of at least 16 bytes: one remainder
// each, folded side by side in one loop. Each fold waits for the one before
// it, so two chains keep the multiplier twice as busy as one; and the loop
// ends once for both, which a processor guesses wrong about once per pair
// rather than once per block. The chain with fewer blocks keeps its
// remainder while the other goes on.
__attribute__((target("pclmul,ssse3"))) CrcPair clmulCrcPair(const uint8_t* a, size_t aLength,
                                                           const uint8_t* b, size_t bLength) {
  const __m128i by1 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i start = _mm_cvtsi32_si128(int(kCrcStart));
  __m128i x = _mm_xor_si128(load(a), start), y = _mm_xor_si128(load(b), start);
  // Blocks of sixteen after the first; the bytes after them are the tail.
  const size_t aBlocks = aLength / 16 - 1, bBlocks = bLength / 16 - 1;
  const size_t blocks = aBlocks > bBlocks ? aBlocks : bBlocks;
  for (size_t k = 1; k <= blocks; ++k) {
    // A chain past its last block folds its last block again, and drops it.
    const size_t ka = k <= aBlocks ? k : aBlocks, kb = k <= bBlocks ? k : bBlocks;
    const __m128i keepA = _mm_set1_epi32(-int(k <= aBlocks)), keepB = _mm_set1_epi32(-int(k <= bBlocks));
    const __m128i xa = _mm_xor_si128(fold(x, by1), load(a + 16 * ka));
    const __m128i yb = _mm_xor_si128(fold(y, by1), load(b + 16 * kb));
    x = _mm_or_si128(_mm_and_si128(keepA, xa), _mm_andnot_si128(keepA, x));
    y = _mm_or_si128(_mm_and_si128(keepB, yb), _mm_andnot_si128(keepB, y));
  }
  const size_t aDone = 16 * (aBlocks + 1), bDone = 16 * (bBlocks + 1);
  return {finish(x, a + aDone, aLength - aDone), finish(y, b + bDone, bLength - bDone)};
}

bool haveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return have;
}

#endif

}  // namespace

uint32_t signatureCrc(const uint8_t* data, size_t length) {
#if defined(__x86_64__)
  if (length >= 16 && haveClmul()) return clmulCrc(kCrcStart, data, length);
#endif
  return tableCrc(kCrcStart, data, length);
}

CrcPair signatureCrcPair(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
#if defined(__x86_64__)
  if (aLength >= 16 && bLength >= 16 && aLength <= kPairMost && bLength <= kPairMost && haveClmul())
    return clmulCrcPair(a, aLength, b, bLength);
#endif
  return {signatureCrc(a, aLength), signatureCrc(b, bLength)};
}

uint32_t signatureCrcByTables(const uint8_t* data, size_t length) {
  return tableCrc(kCrcStart, data, length);
}

}  // namespace twinhunt
