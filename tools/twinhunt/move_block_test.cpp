#include "main_line.h"
#include "scrambles.h"
#include "move_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "crc.h"
#include "header.h"

namespace twinhunt {
namespace {

using Bytes = std::vector<uint8_t>;

// The main line as the library's two editing operations make it.
Bytes libraryMainLine(Bytes moves) {
  gamebase::GameHeader h;
  h.setMoveBlockLength(unsigned(moves.size()));
  gamebase::stripVariations(h, moves.data());
  gamebase::stripCommentMarkers(h, moves.data());
  moves.resize(h.moveBlockLength());
  return moves;
}

Bytes mainLine(Bytes moves) {
  moves.resize(extractMainLine(moves.data(), unsigned(moves.size())));
  return moves;
}

struct Random {
  uint32_t state;
  uint32_t next() { return (state = state * 1103515245u + 12345u) >> 16; }
};

// Blocks drawn from the bytes that matter: markers, commented and plain moves.
Bytes markerHeavyBlock(Random& rnd, size_t length) {
  static const uint8_t alphabet[] = {255, 255, 128, 128, 5, 0x85, 0x7F, 0xFE, 0x81, 0x00};
  Bytes block(length);
  for (uint8_t& b : block) b = alphabet[rnd.next() % sizeof alphabet];
  return block;
}

TEST(MainLine, DropsVariationsAndCommentMarks) {
  const struct {
    Bytes block, expected;
  } cases[] = {
      {{10, 255, 20, 255, 30, 128, 40, 128, 50}, {10, 50}},
      {{0x8A, 255, 1, 128, 0x94, 255, 2, 128}, {10, 20}},
      {{10, 128, 0xA0}, {10, 128, 0x20}},                      // unmatched end stays
      {{255, 0x8A}, {255, 10}},                                 // unclosed start stays
      {{10, 128, 255, 255, 20, 128, 30}, {10, 128, 255, 30}},  // depth back at 0 late
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mainLine(c.block), c.expected);
    EXPECT_EQ(libraryMainLine(c.block), c.expected);
  }
}

TEST(MainLine, AgreesWithTheLibraryOnBlocksFullOfMarkers) {
  Random rnd{7};
  for (int round = 0; round < 5000; ++round) {
    Bytes block = markerHeavyBlock(rnd, rnd.next() % 60);
    ASSERT_EQ(mainLine(block), libraryMainLine(block)) << "round " << round;
  }
}

TEST(MainLine, AgreesWithTheLibraryOnLongBlocksWithFewMarkers) {
  // Variations that open and close many bytes apart, nest, or stay open.
  Random rnd{31};
  for (int round = 0; round < 3000; ++round) {
    Bytes block(rnd.next() % 400);
    for (uint8_t& b : block) {
      const uint32_t r = rnd.next() % 100;
      b = r < 3 ? 255 : r < 6 ? 128 : r < 20 ? uint8_t(0x80 | (rnd.next() % 127 + 1)) : uint8_t(rnd.next() % 128);
    }
    ASSERT_EQ(mainLine(block), libraryMainLine(block)) << "round " << round;
  }
}

TEST(MoveChecksums, AgreeWithDescramblingAndStrippingThroughTheLibrary) {
  Random rnd{99};
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 257u, 1000u, 65534u, 65535u}) lengths.push_back(n);
  for (size_t length : lengths) {
    for (int variant = 0; variant < 3; ++variant) {
      Bytes plain = markerHeavyBlock(rnd, length);
      if (variant == 1)  // plain moves only: the main line is the block
        for (uint8_t& b : plain) b &= 0x7F;
      gamebase::GameHeader h;
      h.setMoveBlockLength(unsigned(length));
      Bytes stored = plain;
      gamebase::scrambleMoves(h, stored.data());

      Bytes work(moveWorkBytes(length));
      MoveChecksums sums = moveChecksums(stored.data(), unsigned(length), h.bytes[3], work.data());
      Bytes main = libraryMainLine(plain);
      ASSERT_EQ(sums.full, signatureCrc(plain.data(), plain.size())) << "length " << length;
      ASSERT_EQ(sums.mainLine, signatureCrc(main.data(), main.size())) << "length " << length;
    }
  }
}

// A block whose variations all close: moves, some commented, with
// variations opened at random depths (up to `deepest`) and closed later.
Bytes balancedBlock(Random& rnd, size_t length, unsigned deepest) {
  Bytes block;
  unsigned depth = 0;
  while (block.size() + depth < length) {
    const uint32_t r = rnd.next() % 100;
    if (r < 12 && depth < deepest) {
      block.push_back(255);
      ++depth;
    } else if (r < 24 && depth > 0) {
      block.push_back(128);
      --depth;
    } else {
      block.push_back(r < 40 ? uint8_t(0x80 | (rnd.next() % 127 + 1)) : uint8_t(rnd.next() % 128));
    }
  }
  block.insert(block.end(), depth, 128);
  return block;
}

TEST(MoveChecksums, BalancedVariationsAtAnyDepthGiveTheLibrarysMainLine) {
  // Balanced blocks take the quick extraction unless they nest beyond what
  // a byte counts; the exact one must give the same there.
  Random rnd{2024};
  for (int round = 0; round < 4000; ++round) {
    const size_t length = round < 3000 ? rnd.next() % 200 : 200 + rnd.next() % 2000;
    const unsigned deepest = round % 4 == 3 ? 300 : 1 + rnd.next() % 6;
    Bytes plain = balancedBlock(rnd, length, deepest);
    if (round % 500 == 0) plain = Bytes(130, 255), plain.resize(260, 128);  // deeper than 127
    gamebase::GameHeader h;
    h.setMoveBlockLength(unsigned(plain.size()));
    Bytes stored = plain;
    gamebase::scrambleMoves(h, stored.data());
    Bytes work(moveWorkBytes(plain.size()));
    const MoveChecksums sums = moveChecksums(stored.data(), unsigned(plain.size()), h.bytes[3], work.data());
    const Bytes main = libraryMainLine(plain);
    ASSERT_EQ(sums.full, signatureCrc(plain.data(), plain.size())) << "round " << round;
    ASSERT_EQ(sums.mainLine, signatureCrc(main.data(), main.size())) << "round " << round;
  }
}

}  // namespace
}  // namespace twinhunt
