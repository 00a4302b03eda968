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

// The text and move scrambles XOR the bytes from the last one down with a key
// that is multiplied by 3 (texts) or 7 (moves) after every byte. The powers of
// 3 and 7 modulo 256 repeat every 64 steps, so for every start key the next 64
// keys are worked out once, stored backwards, and XORed onto the bytes 64 at a
// time from the top, a machine word at a time.
namespace {

struct KeyTables {
  uint8_t times3[256][64];  // [start][63 - t] = start * 3^t
  uint8_t times7[256][64];  // [start][63 - t] = start * 7^t
};

constexpr KeyTables makeKeyTables() {
  KeyTables tables{};
  for (int start = 0; start < 256; ++start) {
    uint8_t three = uint8_t(start), seven = uint8_t(start);
    for (int t = 0; t < 64; ++t) {
      tables.times3[start][63 - t] = three;
      tables.times7[start][63 - t] = seven;
      three = uint8_t(three * 3);
      seven = uint8_t(seven * 7);
    }
  }
  return tables;
}

constexpr KeyTables kKeyTables = makeKeyTables();

void xorBytes(uint8_t* bytes, const uint8_t* keys, unsigned n) {
  unsigned p = 0;
  for (; p + 8 <= n; p += 8) {
    uint64_t word, key;
    std::memcpy(&word, bytes + p, 8);
    std::memcpy(&key, keys + p, 8);
    word ^= key;
    std::memcpy(bytes + p, &word, 8);
  }
  for (; p < n; ++p) bytes[p] ^= keys[p];
}

// XORs bytes [first, end) so that byte end - 1 - t gets the t-th key after
// `reversedKeys` (which holds keys 63 .. 0).
void applyKeyStream(uint8_t* bytes, unsigned first, unsigned end, const uint8_t* reversedKeys) {
  unsigned high = end;
  while (high > first) {
    unsigned low = high - first > 64 ? high - 64 : first;
    unsigned n = high - low;
    xorBytes(bytes + low, reversedKeys + 64 - n, n);
    high = low;
  }
}

}  // namespace

void scrambleText(const GameHeader& header, uint8_t* text) {
  unsigned n = header.textLength();
  if (n == 0) return;
  applyKeyStream(text, 0, n, kKeyTables.times3[uint8_t(3 * n)]);
}

void scramblePlayers(const GameHeader& header, uint8_t* players) {
  const unsigned p = header.playersLength();
  if (p == 0) return;
  // The last players byte gets the key the source's bytes leave: the start
  // key times 3 once for every source byte.
  uint8_t key = uint8_t(3 * header.textLength());
  for (unsigned s = header.sourceLength(); s > 0; --s) key = uint8_t(key * 3);
  applyKeyStream(players, 0, p, kKeyTables.times3[key]);
}

void scrambleSource(const GameHeader& header, uint8_t* source) {
  // The source is the end of the text: its keys are the text's first ones.
  const unsigned s = header.sourceLength();
  if (s == 0) return;
  applyKeyStream(source, 0, s, kKeyTables.times3[uint8_t(3 * header.textLength())]);
}

void scrambleMoves(const GameHeader& header, uint8_t* moves) {
  unsigned m = header.moveBlockLength();
  if (m <= 1) return;
  applyKeyStream(moves, 1, m, kKeyTables.times7[uint8_t(49 * header.bytes[3])]);
}

bool stripVariations(GameHeader& header, uint8_t* moves) {
  // The block is copied down onto itself; a variation at the top level is
  // copied too and dropped by moving the write position back to its start
  // when it closes. The depth is 16 bits wide, as it always was, so a block
  // that nests deeper than that still comes out the same.
  const unsigned length = header.moveBlockLength();
  int16_t depth = 0;
  unsigned start = 0;
  unsigned out = 0;
  unsigned i = 0;
  // Eight bytes at a time: the word is copied, then its markers (found with
  // the test of stripCommentMarkers: top bit set, low seven bits all zero or
  // all one) are taken in order. When one closes a variation, the write
  // position moves back and the walk goes on from the byte after it.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  while (i + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, moves + i, 8);
    const uint64_t low = word & kLow7;
    const uint64_t lowNotZero = (low + kLow7) & ~kLow7;
    const uint64_t lowAllOnes = (low + 0x0101010101010101ull) & ~kLow7;
    uint64_t markers = word & ~kLow7 & (~lowNotZero | lowAllOnes);
    unsigned closedAt = 8;
    while (markers) {
      const unsigned b = unsigned(__builtin_ctzll(markers)) / 8;
      markers &= markers - 1;
      if (uint8_t(word >> (8 * b)) == 255) {
        if (depth == 0) start = out + b;
        ++depth;
      } else if (--depth == 0) {
        closedAt = b;
        break;
      }
    }
    if (closedAt == 8) {
      std::memcpy(moves + out, &word, 8);
      i += 8;
      out += 8;
    } else {
      // Only the bytes before a variation that opened in this word stay;
      // writing more could overwrite bytes still to be read.
      if (start > out) std::memcpy(moves + out, &word, start - out);
      i += closedAt + 1;
      out = start;
    }
  }
  for (; i < length; ++i) {
    const uint8_t b = moves[i];
    moves[out++] = b;
    if (b == 255) {
      if (depth == 0) start = out - 1;
      ++depth;
    } else if (b == 128) {
      --depth;
      if (depth == 0) out = start;
    }
  }
  header.setMoveBlockLength(out);
  return depth == 0;
}

void stripCommentMarkers(GameHeader& header, uint8_t* moves) {
  unsigned length = header.moveBlockLength();
  unsigned i = 0;
  // Eight bytes at a time: a byte keeps its top bit only when its low seven
  // bits are all zero (128) or all one (255). Adding 0x7F or 0x01 to a 7-bit
  // value never carries into the next byte, so the tests run side by side.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kTop = 0x8080808080808080ull;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, moves + i, 8);
    uint64_t low = word & kLow7;
    uint64_t lowNotZero = (low + kLow7) & kTop;
    uint64_t lowAllOnes = (low + 0x0101010101010101ull) & kTop;
    uint64_t keepTop = (~lowNotZero | lowAllOnes) & kTop;
    word = low | (word & keepTop);
    std::memcpy(moves + i, &word, 8);
  }
  for (; i < length; ++i) {
    uint8_t b = moves[i];
    if (b != 255 && b != 128) moves[i] = uint8_t(b & 0x7F);
  }
  header.setAnnotationLength(0);
}

namespace {

// Sixteen bytes side by side (plain SSE2 on x86-64).
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Runs `piece(offset, stored, key, n)` over the stored move block that
// `header` describes, from the top down in groups of up to 64 bytes: for
// every sixteen bytes of the block (the last of a group zero-padded, `n`
// telling how many are real) with their keys (0 for the first byte, which is
// stored as it is). `offset` is where the piece stands in the block.
template <class Piece>
void forEachMovePiece(const GameHeader& header, const uint8_t* stored, Piece&& piece) {
  const unsigned length = header.moveBlockLength();
  if (length == 0) return;
  Bytes16 first{}, none{};
  first[0] = stored[0];
  piece(0u, first, none, 1u);
  const uint8_t* keys = kKeyTables.times7[uint8_t(49 * header.bytes[3])];
  unsigned high = length;
  while (high > 1) {
    const unsigned low = high - 1 > 64 ? high - 64 : 1;
    const unsigned n = high - low;
    const uint8_t* key = keys + 64 - n;
    unsigned p = 0;
    for (; p + 16 <= n; p += 16) {
      Bytes16 w, k;
      std::memcpy(&w, stored + low + p, 16);
      std::memcpy(&k, key + p, 16);
      piece(low + p, w, k, 16u);
    }
    if (p < n) {
      Bytes16 w{}, k{};
      std::memcpy(&w, stored + low + p, n - p);
      std::memcpy(&k, key + p, n - p);
      piece(low + p, w, k, n - p);
    }
    high = low;
  }
}

// The tests of stripCommentMarkers on sixteen descrambled bytes at once: a
// byte with its top bit set is a marker when its low seven bits are all zero
// or all one, and a commented move otherwise. Zero padding is neither.
struct MarkTally {
  Bytes16 markers{};
  Bytes16 commented{};

  // Returns the top bits of the commented moves among the sixteen bytes.
  Bytes16 add(Bytes16 plain) {
    const Bytes16 top = plain & 0x80;
    const Bytes16 low = plain & 0x7F;
    const Bytes16 markerLow = Bytes16((low == 0) | (low == 0x7F));
    const Bytes16 comment = top & ~markerLow;
    markers |= top & markerLow;
    commented |= comment;
    return comment;
  }
  static bool any(Bytes16 v) {
    uint64_t half[2];
    std::memcpy(half, &v, 16);
    return (half[0] | half[1]) != 0;
  }
  unsigned marks() const {
    return (any(markers) ? kVariationMarkers : 0) | (any(commented) ? kCommentedMoves : 0);
  }
};

}  // namespace

unsigned moveMarks(const GameHeader& header, const uint8_t* stored) {
  MarkTally tally;
  forEachMovePiece(header, stored, [&](unsigned, Bytes16 piece, Bytes16 key, unsigned) {
    tally.add(piece ^ key);
  });
  return tally.marks();
}

unsigned copyMovesClearingComments(const GameHeader& header, const uint8_t* stored,
                                   uint8_t* out) {
  // Clearing a top bit of the descrambled byte clears it in the stored one:
  // the key is XORed on either side.
  MarkTally tally;
  forEachMovePiece(header, stored, [&](unsigned at, Bytes16 piece, Bytes16 key, unsigned n) {
    piece ^= tally.add(piece ^ key);
    std::memcpy(out + at, &piece, n);
  });
  return tally.marks();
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
