#include "crc.h"

namespace twinhunt {

uint32_t signatureCrc(const uint8_t* data, size_t length) {
  uint32_t crc = kCrcStart;
  for (; length >= 8; data += 8, length -= 8) {
    uint32_t lo = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                  uint32_t(data[3]) << 24;
    uint32_t hi = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                  uint32_t(data[7]) << 24;
    crc = crcEightBytes(crc, lo, hi);
  }
  while (length-- > 0) crc = crcByte(crc, *data++);
  return crc;
}

}  // namespace twinhunt
