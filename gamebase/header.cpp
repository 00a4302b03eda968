#include "header.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace gamebase {

namespace {

// Key of each header position: 101 for byte 13, each lower position three
// times the key of the one above it (mod 256).
constexpr uint8_t kHeaderKeys[14] = {63,  21,  7,   173, 143, 133, 215,
                                     157, 223, 245, 167, 141, 47,  101};

uint8_t textLengthKey(const GameHeader& h) {
  return uint8_t(h.playersLength() + h.sourceLength() + 14);
}

// Where byte k of eight read into a word lies in it.
constexpr unsigned shiftOf(unsigned k) {
  return std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
}
constexpr uint8_t byteOf(uint64_t word, unsigned k) { return uint8_t(word >> shiftOf(k)); }
constexpr uint64_t wordOfByte(uint8_t byte, unsigned k) { return uint64_t(byte) << shiftOf(k); }

// The keys of bytes first .. first + 7 as a word.
constexpr uint64_t keyWord(unsigned first) {
  uint64_t word = 0;
  for (unsigned k = 0; k < 8; ++k) word |= wordOfByte(kHeaderKeys[first + k], k);
  return word;
}

}  // namespace

void GameHeader::descramble() {
  for (int i = 0; i < 14; ++i) bytes[i] ^= kHeaderKeys[i];
  bytes[11] ^= textLengthKey(*this);
}

void GameHeader::loadStored(const uint8_t* stored) {
  // In two words that overlap by two bytes, each stored once: a header
  // written a byte at a time and then read a word at a time (as copying it
  // does) makes the processor wait until the bytes reach its cache.
  uint64_t low, high;
  std::memcpy(&low, stored, 8);
  std::memcpy(&high, stored + 6, 8);
  low ^= keyWord(0);
  high ^= keyWord(6);
  const unsigned textLength = (byteOf(low, 4) & 0x3F) + (byteOf(low, 5) & 0x3F);
  high ^= wordOfByte(uint8_t(textLength + 14), 11 - 6);
  std::memcpy(bytes, &low, 8);
  std::memcpy(bytes + 6, &high, 8);
}

void GameHeader::scramble() {
  bytes[11] ^= textLengthKey(*this);
  for (int i = 0; i < 14; ++i) bytes[i] ^= kHeaderKeys[i];
}

void GameHeader::setEco(unsigned code) {
  bytes[10] = uint8_t((bytes[10] & ~0x3E) | ((code & 0x1F) << 1));
  bytes[4] = uint8_t((bytes[4] & 0x3F) | ((code & 0x60) << 1));
  bytes[5] = uint8_t((bytes[5] & 0x3F) | ((code & 0x180) >> 1));
}

uint8_t GameHeader::checksumA() const {
  // In unsigned arithmetic: the product of three bytes and 193 overflows an
  // int (a year before 1900 with a long move block and a high rating).
  return uint8_t(unsigned(bytes[0]) * bytes[3] * uint8_t(bytes[8] + 1) * 193u);
}

uint8_t GameHeader::checksumB() const {
  return uint8_t(37 * bytes[0] + bytes[9] + bytes[5]);
}

bool GameHeader::checksumValid() const {
  return bytes[13] == checksumA() || bytes[13] == checksumB();
}

void findValidChecksums(const uint8_t* stored, size_t count, uint8_t* valid) {
  // The bytes the two checksums read, descrambled with their keys; byte 11,
  // the one whose key also depends on the text lengths, is not among them.
  // Everything is taken modulo 256, as the checksums are, so that the loop
  // runs on many offsets at once.
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* s = stored + k;
    const uint8_t year = uint8_t(s[0] ^ kHeaderKeys[0]);
    const uint8_t moves = uint8_t(s[3] ^ kHeaderKeys[3]);
    const uint8_t source = uint8_t(s[5] ^ kHeaderKeys[5]);
    const uint8_t white = uint8_t(s[8] ^ kHeaderKeys[8]);
    const uint8_t black = uint8_t(s[9] ^ kHeaderKeys[9]);
    const uint8_t checksum = uint8_t(s[13] ^ kHeaderKeys[13]);
    const uint8_t a = uint8_t(uint8_t(uint8_t(year * moves) * uint8_t(white + 1)) * uint8_t(193));
    const uint8_t b = uint8_t(uint8_t(37 * year) + black + source);
    valid[k] = uint8_t((checksum == a) | (checksum == b));
  }
}

void ecoText(unsigned eco, char* out) {
  int v = int(eco) - 1;
  std::snprintf(out, 4, "%c%02d", 'A' + v / 100, v % 100);
}

}  // namespace gamebase
