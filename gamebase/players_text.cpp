#include "players_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gamebase {

namespace {

// The text scramble XORs the text from its last byte down with a key that is
// multiplied by 3 after every byte, starting from 3 times the text length.
// So the last players byte gets start * 3^sourceLength, and the players
// bytes below it that key times 3, 9, ...; powers of 3 modulo 256 repeat
// every 64 steps, so the players part (at most 63 bytes) needs the 64 keys
// after one start key. Row s holds s * 3^u at [63 - u]: the players bytes
// [0, p) take the row's bytes from 64 - p on, which may run into the next
// row (or the padding after the last) for bytes past the players part.
struct PlayerKeys {
  uint8_t rows[256 * 64 + 64];
  uint8_t pow3[64];
};

constexpr PlayerKeys makePlayerKeys() {
  PlayerKeys keys{};
  uint8_t power = 1;
  for (int u = 0; u < 64; ++u) {
    keys.pow3[u] = power;
    power = uint8_t(power * 3);
  }
  for (int s = 0; s < 256; ++s)
    for (int u = 0; u < 64; ++u) keys.rows[s * 64 + 63 - u] = uint8_t(s * keys.pow3[u]);
  return keys;
}

constexpr PlayerKeys kPlayerKeys = makePlayerKeys();

}  // namespace

bool readPlayers(const GameHeader& header, const uint8_t* stored, size_t available,
                 PlayersText& out) {
  const unsigned p = header.playersLength();
  if (p == 0) {
    out.bytes[0] = 0;
    out.length = 0;
    return false;
  }
  const unsigned n = header.textLength();
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out.bytes);
  if (available >= 64) {
    std::memcpy(bytes, stored, 64);
  } else {
    std::memset(bytes, 0, 64);
    copyTextBytes(bytes, stored, p);
  }
  std::memset(bytes + 64, 0, sizeof out.bytes - 64);
  const uint8_t start = uint8_t(3 * n * kPlayerKeys.pow3[n - p]);
  const uint8_t* keys = kPlayerKeys.rows + size_t(start) * 64 + 64 - p;
  // Bit i of each mask: byte i is a zero byte, a '-'.
  uint64_t zeros = 0, dashes = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    __m128i* at = reinterpret_cast<__m128i*>(bytes + 16 * k);
    const __m128i v = _mm_xor_si128(_mm_load_si128(at),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * k)));
    _mm_store_si128(at, v);
    zeros |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) << (16 * k);
    dashes |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))))) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
    bytes[i] ^= keys[i];
    zeros |= uint64_t(bytes[i] == 0) << i;
    dashes |= uint64_t(bytes[i] == '-') << i;
  }
#endif
  // The text ends at its first zero byte or after p bytes (p < 64).
  const unsigned end = unsigned(__builtin_ctzll(zeros | (uint64_t(1) << p)));
  out.length = end;
  bytes[end] = 0;
  const uint64_t before = dashes & ((uint64_t(1) << end) - 1);
  if (before == 0) return false;
  const unsigned dash = unsigned(__builtin_ctzll(before));
  out.whiteLength = dash;
  out.blackStart = dash + 1;
  out.blackLength = end - dash - 1;
  return true;
}

}  // namespace gamebase
