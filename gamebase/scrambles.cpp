#include "scrambles.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gamebase {

namespace {

// Text keys. A text of n bytes has byte j XORed with s * 3^(n - 1 - j)
// (modulo 256), s = 3n modulo 256. Powers of 3 modulo 256 repeat every 64
// steps, so row s holds s * 3^((127 - i) mod 64) at i, and the keys of bytes
// j, j + 1, ... stand in row s one after the other from ((j - n) mod 64) on;
// the 16 entries past 64 let sixteen keys from any start be read at once.
struct TextKeys {
  uint8_t rows[256][80];
};

constexpr TextKeys makeTextKeys() {
  TextKeys keys{};
  uint8_t pow3[64]{};
  uint8_t power = 1;
  for (int u = 0; u < 64; ++u) {
    pow3[u] = power;
    power = uint8_t(power * 3);
  }
  for (int s = 0; s < 256; ++s)
    for (int i = 0; i < 80; ++i) keys.rows[s][i] = uint8_t(s * pow3[(127 - i) & 63]);
  return keys;
}

constexpr TextKeys kTextKeys = makeTextKeys();

// Move keys. The key of byte p (p >= 1) of a block of m bytes is b * 7^((b
// - p) mod 32) with b the low byte of m + 1 (49 b for byte m - 1, times 7 per
// byte down; 7^32 = 1 modulo 256): a pattern of 32 bytes that depends on b
// alone. Each row holds the pattern and its first 16 bytes again, so that
// sixteen keys from any position below 32 can be read in one piece.
struct MoveKeys {
  uint8_t rows[256][48];
};

constexpr MoveKeys makeMoveKeys() {
  MoveKeys keys{};
  uint8_t pow7[32]{};
  uint8_t power = 1;
  for (int e = 0; e < 32; ++e) {
    pow7[e] = power;
    power = uint8_t(power * 7);
  }
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned t = 0; t < 48; ++t) keys.rows[b][t] = uint8_t(b * pow7[(b - t) & 31]);
  return keys;
}

constexpr MoveKeys kMoveKeys = makeMoveKeys();

// XORs `count` bytes with the keys that stand from `key` on, eight at a time.
void xorKeys(uint8_t* bytes, const uint8_t* key, unsigned count) {
  unsigned p = 0;
  for (; p + 8 <= count; p += 8) {
    uint64_t word, k;
    std::memcpy(&word, bytes + p, 8);
    std::memcpy(&k, key + p, 8);
    word ^= k;
    std::memcpy(bytes + p, &word, 8);
  }
  for (; p < count; ++p) bytes[p] ^= key[p];
}

// XORs `count` text bytes with their keys, the first of them being byte
// `first` of a text of n bytes; in pieces that stay within a row.
void xorTextKeys(uint8_t* bytes, unsigned count, unsigned first, unsigned n) {
  const uint8_t* row = kTextKeys.rows[uint8_t(3 * n)];
  for (unsigned done = 0; done < count;) {
    const unsigned at = (first + done - n) & 63;
    const unsigned piece = count - done < 16 ? count - done : 16;
    xorKeys(bytes + done, row + at, piece);
    done += piece;
  }
}

}  // namespace

void scrambleText(const GameHeader& header, uint8_t* text) {
  const unsigned n = header.textLength();
  xorTextKeys(text, n, 0, n);
}

void scramblePlayers(const GameHeader& header, uint8_t* players) {
  xorTextKeys(players, header.playersLength(), 0, header.textLength());
}

void scrambleSource(const GameHeader& header, uint8_t* source) {
  xorTextKeys(source, header.sourceLength(), header.playersLength(), header.textLength());
}

void descrambleTextWindow(const GameHeader& header, const uint8_t* stored, size_t available,
                          uint8_t* out, unsigned window) {
  const unsigned n = header.textLength();
  // A record long enough is read in place, a window of fixed size; the text
  // of a shorter one is copied first.
  if (available < window) {
    copyTextBytes(out, stored, n < window ? n : window);
    stored = out;
  }
  const uint8_t* row = kTextKeys.rows[uint8_t(3 * n)];
  for (unsigned at = 0; at < window; at += 16) {
    const uint8_t* key = row + ((at - n) & 63);
#if defined(__SSE2__)
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + at)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out + at), v);
#else
    for (unsigned k = 0; k < 16; ++k) out[at + k] = uint8_t(stored[at + k] ^ key[k]);
#endif
  }
}

void scrambleMoves(const GameHeader& header, uint8_t* moves) {
  const unsigned m = header.moveBlockLength();
  if (m <= 1) return;
  const uint8_t* row = kMoveKeys.rows[header.bytes[3]];
  for (unsigned at = 1; at < m;) {
    const unsigned piece = m - at < 16 ? m - at : 16;
    xorKeys(moves + at, row + (at & 31), piece);
    at += piece;
  }
}

bool descrambleMovesInto(const GameHeader& header, const uint8_t* stored, uint8_t* out) {
  const unsigned length = header.moveBlockLength();
  if (length == 0) return false;
  const uint8_t* row = kMoveKeys.rows[length > 1 ? header.bytes[3] : 0];
#if defined(__SSE2__)
  if (length >= 16) {
    auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto descramble = [&](unsigned i) {
      const __m128i w = _mm_xor_si128(load16(stored + i), load16(row + (i & 31)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), w);
      return w;
    };
    // Byte 0 is stored plain: restored afterwards, and left out of `seen`
    // until then.
    __m128i seen = _mm_and_si128(descramble(0), _mm_set_epi64x(-1, ~int64_t(0xFF)));
    unsigned i = 16;
    for (; i + 16 <= length; i += 16) seen = _mm_or_si128(seen, descramble(i));
    // The bytes left over, as part of the last sixteen, some done again.
    if (i < length) seen = _mm_or_si128(seen, descramble(length - 16));
    out[0] = stored[0];
    return (_mm_movemask_epi8(seen) | (stored[0] & 0x80)) != 0;
  }
#endif
  uint8_t seen = stored[0];
  out[0] = stored[0];
  for (unsigned i = 1; i < length; ++i) {
    out[i] = uint8_t(stored[i] ^ row[i & 31]);
    seen |= out[i];
  }
  return (seen & 0x80) != 0;
}

void copyTextBytes(uint8_t* to, const uint8_t* from, unsigned n) {
  if (n >= 16) {
    for (unsigned k = 0; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    for (unsigned k = 0; k < n; ++k) to[k] = from[k];
  }
}

namespace reference {

void scrambleText(const GameHeader& header, uint8_t* text) {
  const unsigned n = header.textLength();
  uint8_t key = uint8_t(3 * n);
  for (unsigned j = n; j > 0; --j) {
    text[j - 1] ^= key;
    key = uint8_t(key * 3);
  }
}

void scrambleMoves(const GameHeader& header, uint8_t* moves) {
  const unsigned m = header.moveBlockLength();
  if (m <= 1) return;
  uint8_t key = uint8_t(49 * header.bytes[3]);
  for (unsigned p = m - 1; p >= 1; --p) {
    moves[p] ^= key;
    key = uint8_t(key * 7);
  }
}

}  // namespace reference

}  // namespace gamebase
