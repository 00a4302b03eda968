#include "main_line.h"
#include "scrambles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using gamebase::GameHeader;

TEST(StripVariations, Cases) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    bool balanced;
  };
  const Case cases[] = {
      {{10, 255, 20, 255, 30, 128, 40, 128, 50}, {10, 50}, true},
      {{10, 128, 20}, {10, 128, 20}, false},
      {{255, 10}, {255, 10}, false},
      {{255, 1, 128, 255, 2, 128, 3}, {3}, true},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> moves = c.in;
    moves.resize(moves.size() + 1);
    GameHeader h;
    h.setMoveBlockLength(unsigned(c.in.size()));
    EXPECT_EQ(gamebase::stripVariations(h, moves.data()), c.balanced);
    ASSERT_EQ(h.moveBlockLength(), c.out.size());
    EXPECT_EQ(std::vector<uint8_t>(moves.begin(), moves.begin() + long(c.out.size())), c.out);
  }
}

// The byte-by-byte removal of the variations, on a vector.
bool stripVariationsByDefinition(std::vector<uint8_t>& moves) {
  GameHeader h;
  h.setMoveBlockLength(unsigned(moves.size()));
  moves.resize(moves.size() + 1);
  const bool balanced = gamebase::reference::stripVariations(h, moves.data());
  moves.resize(h.moveBlockLength());
  return balanced;
}

TEST(StripVariations, MatchesTheDefinitionOnMixedBlocks) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> block(next() % 90);
    for (uint8_t& b : block) {
      const unsigned r = next() % 10;
      b = r == 0 ? 255 : r == 1 ? 128 : r == 2 ? uint8_t(0x80 + next() % 0x7F) : uint8_t(next() & 0x7F);
    }
    std::vector<uint8_t> expected = block;
    const bool balanced = stripVariationsByDefinition(expected);
    std::vector<uint8_t> moves = block;
    moves.resize(moves.size() + 1);
    GameHeader h;
    h.setMoveBlockLength(unsigned(block.size()));
    ASSERT_EQ(gamebase::stripVariations(h, moves.data()), balanced) << "round " << round;
    ASSERT_EQ(h.moveBlockLength(), expected.size()) << "round " << round;
    moves.resize(expected.size());
    ASSERT_EQ(moves, expected) << "round " << round;
  }
}

TEST(StripCommentMarkers, EveryByteValueInEveryPosition) {
  std::vector<uint8_t> moves(256 + 7);
  for (unsigned shift = 0; shift < 8; ++shift) {
    for (unsigned v = 0; v < 256; ++v) moves[v + shift] = uint8_t(v);
    GameHeader h;
    h.setMoveBlockLength(256 + shift);
    gamebase::stripCommentMarkers(h, moves.data());
    for (unsigned v = 0; v < 256; ++v) {
      uint8_t expected = (v == 255 || v == 128) ? uint8_t(v) : uint8_t(v & 0x7F);
      ASSERT_EQ(moves[v + shift], expected) << v << " at shift " << shift;
    }
  }
}

TEST(StripCommentMarkers, KeepsMarkersClearsCommentBits) {
  uint8_t moves[] = {255, 0x85, 128, 0x7F, 0xC0};
  GameHeader h;
  h.setMoveBlockLength(5);
  h.setAnnotationLength(300);
  gamebase::stripCommentMarkers(h, moves);
  EXPECT_EQ(moves[0], 255);
  EXPECT_EQ(moves[1], 0x05);
  EXPECT_EQ(moves[2], 128);
  EXPECT_EQ(moves[3], 0x7F);
  EXPECT_EQ(moves[4], 0x40);
  EXPECT_EQ(h.annotationLength(), 0u);
}

// Random blocks with balanced, unbalanced and deeply nested markers and
// every kind of byte: the main line found in a record equals the two
// byte-by-byte editing operations' result.
TEST(MainLine, MatchesTheEditingOperations) {
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 4000; ++round) {
    const unsigned length = next() % 300;
    std::vector<uint8_t> block(length);
    const unsigned style = round % 4;
    int depth = 0;
    for (uint8_t& b : block) {
      const unsigned r = next() % 12;
      if (style == 3 && r < 6) {
        b = 255;  // nesting past 127
        ++depth;
      } else if (r == 0 || (style == 1 && r == 1 && depth > 0)) {
        b = 255;
        ++depth;
      } else if (r == 1 && (style != 1 || depth > 0)) {
        b = 128;
        --depth;
      } else {
        b = r == 2 ? uint8_t(0x80 + 1 + next() % 0x7E) : uint8_t(next() & 0x7F);
      }
    }
    if (style == 1)
      for (; depth > 0; --depth) block.push_back(128);
    std::vector<uint8_t> expected = block;
    expected.resize(block.size() + 1);
    const unsigned expectedLength = gamebase::reference::extractMainLine(expected.data(), unsigned(block.size()));
    expected.resize(expectedLength);

    std::vector<uint8_t> exact = block;
    exact.resize(block.size() + 16);
    exact.resize(gamebase::extractMainLine(exact.data(), unsigned(block.size())));
    ASSERT_EQ(exact, expected) << "round " << round;

    // Through a stored record.
    GameHeader h;
    h.setMoveBlockLength(unsigned(block.size()));
    std::vector<uint8_t> record(gamebase::kHeaderBytes + block.size());
    std::copy(block.begin(), block.end(), record.begin() + gamebase::kHeaderBytes);
    gamebase::reference::scrambleMoves(h, record.data() + gamebase::kHeaderBytes);
    gamebase::RecordView view{record.data(), uint32_t(record.size()), h};
    std::vector<uint8_t> work(gamebase::mainLineWorkBytes(block.size()));
    const gamebase::MovesAndMainLine found = gamebase::readMainLine(view, work.data());
    ASSERT_EQ(std::vector<uint8_t>(found.moves, found.moves + found.length), block);
    ASSERT_EQ(std::vector<uint8_t>(found.mainLine, found.mainLine + found.mainLineLength), expected)
        << "round " << round;
  }
}
