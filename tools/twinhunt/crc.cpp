#include "crc.h"

namespace twinhunt {

uint32_t signatureCrc(const uint8_t* data, size_t length) {
  uint32_t crc = kCrcStart;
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

}  // namespace twinhunt
