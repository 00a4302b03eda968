#include "players_text.h"

#include <cstring>

#include "scrambles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gamebase {

bool readPlayers(const RecordView& game, PlayersText& out) {
  const GameHeader& header = game.header;
  const unsigned p = header.playersLength();
  if (p == 0) {
    out.bytes[0] = 0;
    out.length = 0;
    return false;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out.bytes);
  descrambleTextWindow(header, game.storedText(), game.bytesFromText(), bytes, 64);
  std::memset(bytes + 64, 0, sizeof out.bytes - 64);
  // Bit i of each mask: byte i is a zero byte, a '-'.
  uint64_t zeros = 0, dashes = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    zeros |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) << (16 * k);
    dashes |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))))) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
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
