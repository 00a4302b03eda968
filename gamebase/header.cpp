#include "header.h"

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

}  // namespace

void GameHeader::descramble() {
  for (int i = 0; i < 14; ++i) bytes[i] ^= kHeaderKeys[i];
  bytes[11] ^= textLengthKey(*this);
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
  return uint8_t(bytes[0] * bytes[3] * uint8_t(bytes[8] + 1) * 193);
}

uint8_t GameHeader::checksumB() const {
  return uint8_t(37 * bytes[0] + bytes[9] + bytes[5]);
}

bool GameHeader::checksumValid() const {
  return bytes[13] == checksumA() || bytes[13] == checksumB();
}

void scrambleText(const GameHeader& header, uint8_t* text) {
  unsigned n = header.textLength();
  uint8_t key = uint8_t(3 * n);
  for (unsigned i = n; i-- > 0;) {
    text[i] ^= key;
    key = uint8_t(key * 3);
  }
}

void scrambleMoves(const GameHeader& header, uint8_t* moves) {
  unsigned m = header.moveBlockLength();
  if (m <= 1) return;
  uint8_t key = uint8_t(49 * header.bytes[3]);
  for (unsigned i = m - 1; i >= 1; --i) {
    moves[i] ^= key;
    key = uint8_t(key * 7);
  }
}

bool stripVariations(GameHeader& header, uint8_t* moves) {
  unsigned length = header.moveBlockLength();
  int16_t depth = 0;
  unsigned start = 0;
  unsigned i = 0;
  while (i < length) {
    uint8_t b = moves[i];
    if (b == 255) {
      if (depth == 0) start = i;
      ++depth;
    } else if (b == 128) {
      --depth;
      if (depth == 0) {
        std::memmove(moves + start, moves + i + 1, length - i - 1);
        length -= i - start + 1;
        i = start;
        continue;
      }
    }
    ++i;
  }
  header.setMoveBlockLength(length);
  return depth == 0;
}

void stripCommentMarkers(GameHeader& header, uint8_t* moves) {
  unsigned length = header.moveBlockLength();
  for (unsigned i = 0; i < length; ++i) {
    if (moves[i] != 255 && moves[i] != 128) moves[i] &= 0x7F;
  }
  header.setAnnotationLength(0);
}

void ecoText(unsigned eco, char* out) {
  int v = int(eco) - 1;
  std::snprintf(out, 4, "%c%02d", 'A' + v / 100, v % 100);
}

void ecoText(unsigned eco, unsigned subCode, char* out) {
  int v = int(eco) - 1;
  std::snprintf(out, 8, "%c%02d/%02d", 'A' + v / 100, v % 100, int(subCode));
}

}  // namespace gamebase
