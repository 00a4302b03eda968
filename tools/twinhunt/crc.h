// The checksum behind game signatures: the reflected CRC-32 polynomial
// 0xEDB88320 with the register starting at all ones and no final inversion,
// so the value is the complement of the usual CRC-32 ("abc" gives 0xCADBBE3D).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace twinhunt {

namespace crc_tables {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the classic byte-at-a-time table; table k carries a byte
// through k further zero bytes, so that eight bytes are taken per step.
constexpr Tables make() {
  Tables t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t r = k;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
    t[0][k] = r;
  }
  for (uint32_t k = 0; k < 256; ++k)
    for (int s = 1; s < 8; ++s) t[s][k] = (t[s - 1][k] >> 8) ^ t[0][t[s - 1][k] & 0xFF];
  return t;
}

inline constexpr Tables kTables = make();

}  // namespace crc_tables

/// The register start value.
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

/// Feeds one byte into the register.
inline uint32_t crcByte(uint32_t crc, uint8_t b) {
  return (crc >> 8) ^ crc_tables::kTables[0][(crc ^ b) & 0xFF];
}

/// Feeds eight bytes into the register, given as the numbers `lo` (bytes 0-3)
/// and `hi` (bytes 4-7), each byte 0 in the low bits.
inline uint32_t crcEightBytes(uint32_t crc, uint32_t lo, uint32_t hi) {
  const auto& t = crc_tables::kTables;
  lo ^= crc;
  return t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
         t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
}

/// The checksum of `length` bytes at `data`.
uint32_t signatureCrc(const uint8_t* data, size_t length);

}  // namespace twinhunt
