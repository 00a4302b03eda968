// The checksum behind game signatures: the reflected CRC-32 polynomial
// 0xEDB88320 with the register starting at all ones and no final inversion,
// so the value is the complement of the usual CRC-32 ("abc" gives 0xCADBBE3D).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twinhunt {

namespace crc_tables {

using Tables = std::array<std::array<uint32_t, 256>, 16>;

// Table 0 is the classic byte-at-a-time table; table k carries a byte
// through k further zero bytes, so that sixteen bytes are taken per step.
constexpr Tables make() {
  Tables t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t r = k;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
    t[0][k] = r;
  }
  for (uint32_t k = 0; k < 256; ++k)
    for (int s = 1; s < 16; ++s) t[s][k] = (t[s - 1][k] >> 8) ^ t[0][t[s - 1][k] & 0xFF];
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

/// Feeds sixteen bytes into the register, given as the numbers `a` (bytes
/// 0-7) and `b` (bytes 8-15), each byte 0 in the low bits.
inline uint32_t crcSixteenBytes(uint32_t crc, uint64_t a, uint64_t b) {
  const auto& t = crc_tables::kTables;
  const uint32_t w0 = uint32_t(a) ^ crc, w1 = uint32_t(a >> 32);
  const uint32_t w2 = uint32_t(b), w3 = uint32_t(b >> 32);
  return t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
         t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
         t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
         t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
}

/// Feeds eight bytes into the register, given as a number with byte 0 in
/// the low bits.
inline uint32_t crcEightBytes(uint32_t crc, uint64_t a) {
  const auto& t = crc_tables::kTables;
  const uint32_t w0 = uint32_t(a) ^ crc, w1 = uint32_t(a >> 32);
  return t[7][w0 & 0xFF] ^ t[6][(w0 >> 8) & 0xFF] ^ t[5][(w0 >> 16) & 0xFF] ^ t[4][w0 >> 24] ^
         t[3][w1 & 0xFF] ^ t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
}

/// The eight bytes at `p` as a number, byte 0 in the low bits.
inline uint64_t littleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

/// Stores `v` as eight bytes at `p`, byte 0 from the low bits.
inline void storeLittleEndian64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

/// The checksum of `length` bytes at `data`; with carry-less multiplication
/// where the processor has it.
uint32_t signatureCrc(const uint8_t* data, size_t length);

/// The checksums of two blocks, worked out side by side where that is
/// quicker than one after the other.
struct CrcPair {
  uint32_t first, second;
};
CrcPair signatureCrcPair(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

/// The same checksum from the tables alone.
uint32_t signatureCrcByTables(const uint8_t* data, size_t length);

}  // namespace twinhunt
