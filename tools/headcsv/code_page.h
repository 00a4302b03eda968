// The 8-bit character set of the stored texts: bytes below 0x80 are ASCII,
// the bytes from 0x80 up are the characters of the old PC code page 437
// (accented letters, a few currency signs, box drawing, Greek letters).
#pragma once

#include <array>
#include <cstdint>

namespace headcsv {

/// The UTF-8 form of one byte of the 8-bit text: one byte for ASCII, two or
/// three for the upper half.
struct Utf8Char {
  uint8_t length;
  char bytes[3];
};

/// The UTF-8 bytes of every byte value 0 .. 255.
extern const std::array<Utf8Char, 256> kUtf8OfByte;

}  // namespace headcsv
