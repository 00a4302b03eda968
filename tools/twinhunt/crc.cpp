#include "crc.h"

#include <array>
#include <bit>
#include <cstring>

namespace twinhunt {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Eight tables for taking eight bytes per step: table 0 is the classic
// byte-at-a-time table, table k advances a byte through k further zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables makeTables() {
  CrcTables t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t r = k;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? kPolynomial : 0);
    t[0][k] = r;
  }
  for (uint32_t k = 0; k < 256; ++k)
    for (int s = 1; s < 8; ++s) t[s][k] = (t[s - 1][k] >> 8) ^ t[0][t[s - 1][k] & 0xFF];
  return t;
}

constexpr CrcTables kTables = makeTables();

}  // namespace

uint32_t signatureCrc(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  if constexpr (std::endian::native == std::endian::little) {
    while (length >= 8) {
      uint32_t lo, hi;
      std::memcpy(&lo, data, 4);
      std::memcpy(&hi, data + 4, 4);
      lo ^= crc;
      crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^
            kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
            kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
      data += 8;
      length -= 8;
    }
  }
  while (length-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *data++) & 0xFF];
  return crc;
}

}  // namespace twinhunt
