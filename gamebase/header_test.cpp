/*
 * GoogleTest checks of the 14-byte game header and of the scrambles and edits applied to a
 * record's texts and move block. A test typically builds a decoded header through the setters,
 * hands it to the code with a byte buffer, and compares the result with worked bytes or with a
 * slow, plain version written out here. The header has to be set up first, since its lengths
 * decide both how many bytes are touched and which key they start from. Generated data comes from
 * fixed seeds, so a failure repeats on the next run.
 */
#include "header.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

using gamebase::GameHeader;

namespace {

// Values fill the header from byte 0 and bytes not listed stay zero. There is no bound check, so a
// list may hold at most 14 values.
GameHeader fromBytes(std::initializer_list<int> values) {
  GameHeader h;
  int i = 0;
  for (int v : values) h.bytes[i++] = uint8_t(v);
  return h;
}

// Uses EXPECT rather than ASSERT so that one run shows each wrong byte with its index.
void expectBytes(const GameHeader& h, std::initializer_list<int> values) {
  int i = 0;
  for (int v : values) {
    EXPECT_EQ(h.bytes[i], v) << "byte " << i;
    ++i;
  }
}

}  // namespace

// Zero bytes XORed with the keys give the keys themselves, except at byte 11: it also takes the
// text length key, which is 0 + 0 + 14 here, so 141 ^ 14 = 131 is stored.
TEST(HeaderScramble, AllZeroHeaderStoresTheKeys) {
  GameHeader h;
  h.scramble();
  expectBytes(h, {63, 21, 7, 173, 143, 133, 215, 157, 223, 245, 167, 131, 47, 101});
  h.descramble();
  expectBytes(h, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(HeaderScramble, WorkedExampleOf1995WithChecksum35) {
  GameHeader h;
  h.setYear(1995);
  h.setResult(2);
  h.setMoveBlockLength(40);
  h.setPlayersLength(20);
  h.setSourceLength(10);
  h.setWhiteElo(2500);
  h.setBlackElo(2450);
  h.bytes[12] = 30;
  // Byte 0 is 95, byte 3 is 41 (length 40 plus one) and byte 8 is 180, so the first form is 95 *
  // 41 * 181 * 193 mod 256 = 35. The second is 37 * 95 + 170 + 10 = 3695, which is 111 mod 256.
  EXPECT_EQ(h.checksumA(), 35);
  EXPECT_EQ(h.checksumB(), 111);
  h.setChecksum();
  GameHeader stored = h;
  stored.scramble();
  // Byte 11 was 0 and becomes 141 ^ (20 + 10 + 14) = 161; byte 13 becomes 35 ^ 101 = 70. The
  // checksum is set before scrambling because it is computed from decoded bytes.
  expectBytes(stored, {96, 23, 7, 132, 155, 143, 215, 157, 107, 95, 167, 161, 49, 70});
  stored.descramble();
  for (int i = 0; i < 14; ++i) EXPECT_EQ(stored.bytes[i], h.bytes[i]);
}

// Decoding straight from the stored bytes gives what copying them and
// descrambling gives, for every pair of text lengths (bytes 4 and 5) and
// varied other bytes.
TEST(HeaderScramble, LoadStoredMatchesCopyAndDescramble) {
  uint32_t seed = 12345;
  for (int players = 0; players < 256; players += 3) {
    for (int source = 0; source < 256; source += 5) {
      uint8_t stored[14];
      for (uint8_t& b : stored) {
        seed = seed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        b = uint8_t(seed >> 24);
      }
      // Set after the random fill, which would otherwise overwrite them. Their low six bits, once
      // decoded, are the text lengths that enter the key of byte 11.
      stored[4] = uint8_t(players);
      stored[5] = uint8_t(source);
      GameHeader copied;
      std::copy(stored, stored + 14, copied.bytes);
      copied.descramble();
      GameHeader loaded;
      loaded.loadStored(stored);
      ASSERT_TRUE(std::equal(copied.bytes, copied.bytes + 14, loaded.bytes))
          << players << " " << source;
    }
  }
}

TEST(HeaderChecksum, EitherFormVerifiesAndSetWritesTheFirst) {
  // Byte 13 starts as 111, the second form for these bytes; 36 further down matches neither form.
  GameHeader h = fromBytes({95, 2, 0, 41, 20, 10, 0, 0, 180, 170, 0, 0, 30, 111});
  EXPECT_TRUE(h.checksumValid());
  h.setChecksum();
  EXPECT_EQ(h.bytes[13], 35);
  h.bytes[13] = 36;
  EXPECT_FALSE(h.checksumValid());
}

TEST(HeaderChecksum, LargestBytesKeepTheLowBitsOfTheProduct) {
  // 200 * 255 * 255 * 193 does not fit an int; only its low eight bits count.
  GameHeader h = fromBytes({200, 0, 0, 255, 0, 0, 0, 0, 254, 255, 0, 0, 0, 0});
  // 255 is -1 modulo 256, so the two factors cancel and 200 * 193 mod 256 = 200 remains.
  EXPECT_EQ(h.checksumA(), uint8_t(200ull * 255 * 255 * 193));
  EXPECT_EQ(h.checksumB(), uint8_t(37 * 200 + 255));
}

TEST(HeaderFields, YearsRatingsAndCodes) {
  GameHeader h;
  h.bytes[0] = 127;
  EXPECT_EQ(h.year(), 0u);
  // Byte 0 is read as signed: 0x80 is -128, the earliest year, and 126 gives the latest, 2026.
  h.bytes[0] = 0x80;
  EXPECT_EQ(h.year(), 1772u);
  h.bytes[0] = 126;
  EXPECT_EQ(h.year(), 2026u);
  // 2027 would need byte 127, which is the mark for no year, so it reads back as 0.
  h.setYear(1900 + 127);
  EXPECT_EQ(h.year(), 0u);
  h.setYear(0);
  EXPECT_EQ(h.bytes[0], 127);

  h.setWhiteElo(1604);
  EXPECT_EQ(h.bytes[8], 0);
  EXPECT_EQ(h.whiteElo(), 0u);
  // Ratings round down to a step of five: (1609 - 1600) / 5 = 1, which reads back as 1605.
  h.setWhiteElo(1609);
  EXPECT_EQ(h.bytes[8], 1);
  EXPECT_EQ(h.whiteElo(), 1605u);
  h.setBlackElo(1600 + 5 * 255 + 400);
  EXPECT_EQ(h.bytes[9], 255);

  // Each 9-bit opening code survives its three places; other bits stay.
  h.bytes[4] = 0x15;
  h.bytes[5] = 0x2A;
  h.bytes[10] = 0xC1;
  // Code 269 puts 13 into byte 10 and its top bit into bit 7 of byte 5; 511 is no opening but sets
  // all nine bits.
  for (unsigned code : {0u, 1u, 269u, 500u, 511u}) {
    h.setEco(code);
    EXPECT_EQ(h.eco(), code);
    EXPECT_EQ(h.playersLength(), 0x15u);
    EXPECT_EQ(h.sourceLength(), 0x2Au);
    EXPECT_EQ(h.bytes[10] & 0xC1, 0xC1);
  }
  h.bytes[11] = 0x40;
  // Bit 6 of the sub-code moves to bit 7 of byte 11, around the 0x40 set above, which must
  // survive.
  h.setEcoSubCode(127);
  EXPECT_EQ(h.ecoSubCode(), 127u);
  EXPECT_EQ(h.bytes[11], 0xFF);

  // The stored value is the length plus one, so zero bytes wrap to 65535. A fresh header therefore
  // doesn't describe an empty move block; setMoveBlockLength(0) does.
  h.bytes[2] = 0;
  h.bytes[3] = 0;
  EXPECT_EQ(h.moveBlockLength(), 65535u);
}

TEST(HeaderFields, OpeningCodeText) {
  char text[8];
  gamebase::ecoText(1, text);
  EXPECT_STREQ(text, "A00");
  gamebase::ecoText(269, text);
  EXPECT_STREQ(text, "C68");
  gamebase::ecoText(500, text);
  EXPECT_STREQ(text, "E99");
  gamebase::ecoText(269, 5, text);
  EXPECT_STREQ(text, "C68/05");
  // A three-digit sub-code fills the buffer exactly: seven characters and the terminator.
  gamebase::ecoText(500, 127, text);
  EXPECT_STREQ(text, "E99/127");
}

// With n = 3 the last byte gets key 3 * 3 = 9, the one before it 27 and the first 81: 0x42 ^ 0x09
// = 0x4B.
TEST(TextScramble, PlayersTextAMinusB) {
  GameHeader h;
  h.setPlayersLength(3);
  uint8_t text[] = {0x41, 0x2D, 0x42};
  gamebase::scrambleText(h, text);
  EXPECT_EQ(text[0], 0x10);
  EXPECT_EQ(text[1], 0x36);
  EXPECT_EQ(text[2], 0x4B);
  gamebase::scrambleText(h, text);
  EXPECT_EQ(text[0], 0x41);
  EXPECT_EQ(text[2], 0x42);
}

// Zero bytes show the keys: byte 3 of the header is 5, so the last move byte gets 49 * 5 = 0xF5,
// then times 7 each step down, 0xB3 and 0xE5. Byte 0 gets none.
TEST(MoveScramble, FourZeroBytesAndShortBlocks) {
  GameHeader h;
  h.setMoveBlockLength(4);
  uint8_t moves[] = {0, 0, 0, 0};
  gamebase::scrambleMoves(h, moves);
  EXPECT_EQ(moves[0], 0x00);
  EXPECT_EQ(moves[1], 0xE5);
  EXPECT_EQ(moves[2], 0xB3);
  EXPECT_EQ(moves[3], 0xF5);
  uint8_t one[] = {7};
  h.setMoveBlockLength(1);
  gamebase::scrambleMoves(h, one);
  EXPECT_EQ(one[0], 7);
}

// The scrambles as their definition reads: a key multiplied after every byte.
TEST(Scrambles, MatchTheKeyChainForEveryLength) {
  for (unsigned length = 0; length < 400; ++length) {
    // The extra byte is part of the comparisons of moves and text below, so a change behind the
    // block shows up.
    std::vector<uint8_t> bytes(length + 1);
    for (unsigned i = 0; i < length; ++i) bytes[i] = uint8_t(i * 37 + length);
    std::vector<uint8_t> expected = bytes;
    GameHeader h;
    h.setMoveBlockLength(length);
    // Also keeps length - 1 from wrapping around at length 0.
    if (length > 1) {
      uint8_t key = uint8_t(49 * h.bytes[3]);
      for (unsigned i = length - 1; i >= 1; --i, key = uint8_t(key * 7)) expected[i] ^= key;
    }
    std::vector<uint8_t> moves = bytes;
    gamebase::scrambleMoves(h, moves.data());
    EXPECT_EQ(moves, expected) << "moves of length " << length;

    // Each text length has six bits, so two texts hold at most 63 + 63 bytes.
    if (length > 126) continue;
    GameHeader t;
    t.setPlayersLength(length / 2);
    t.setSourceLength(length - length / 2);
    expected = bytes;
    uint8_t key = uint8_t(3 * length);
    for (unsigned i = length; i-- > 0; key = uint8_t(key * 3)) expected[i] ^= key;
    std::vector<uint8_t> text = bytes;
    gamebase::scrambleText(t, text.data());
    EXPECT_EQ(text, expected) << "text of length " << length;
    // The players alone and the source alone, for every split of the text,
    // come out as their parts of the whole text do.
    for (unsigned p = 0; p <= length && p < 64; ++p) {
      // A source of 64 or more would be cut to six bits by the setter and no longer match the
      // split.
      if (length - p >= 64) continue;
      GameHeader split;
      split.setPlayersLength(p);
      split.setSourceLength(length - p);
      std::vector<uint8_t> whole = bytes, players(bytes.begin(), bytes.begin() + p);
      std::vector<uint8_t> source(bytes.begin() + p, bytes.begin() + length);
      gamebase::scrambleText(split, whole.data());
      // For two players bytes and one source byte the source gets key 9, so the last players byte
      // must start at 27.
      gamebase::scramblePlayers(split, players.data());
      gamebase::scrambleSource(split, source.data());
      EXPECT_TRUE(std::equal(players.begin(), players.end(), whole.begin()))
          << "players " << p << " of " << length;
      EXPECT_TRUE(std::equal(source.begin(), source.end(), whole.begin() + p))
          << "source behind " << p << " of " << length;
    }
  }
}

TEST(StripVariations, Cases) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    bool balanced;
  };
  // Only the first case is long enough for the eight-byte path. A closing marker with nothing open
  // takes the depth to -1 and cuts nothing; an opening one that never closes keeps its bytes too.
  const Case cases[] = {
      {{10, 255, 20, 255, 30, 128, 40, 128, 50}, {10, 50}, true},
      {{10, 128, 20}, {10, 128, 20}, false},
      {{255, 10}, {255, 10}, false},
      {{255, 1, 128, 255, 2, 128, 3}, {3}, true},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> moves = c.in;
    // Gives the empty case an element, as data() of an empty vector may be null.
    moves.resize(moves.size() + 1);
    GameHeader h;
    h.setMoveBlockLength(unsigned(c.in.size()));
    EXPECT_EQ(gamebase::stripVariations(h, moves.data()), c.balanced);
    // Must hold before the next line, which uses the length to form a range.
    ASSERT_EQ(h.moveBlockLength(), c.out.size());
    EXPECT_EQ(std::vector<uint8_t>(moves.begin(), moves.begin() + long(c.out.size())), c.out);
  }
}

// One marked byte at every position of blocks of every length up to a few
// key groups, read through the scramble; the byte behind the block is a
// marker that must not count. The copy with comments cleared is the stored
// form of the stripped block.
TEST(MoveMarks, FindsAndClearsEachKindInEveryPositionOfTheStoredBlock) {
  const struct {
    uint8_t value;
    unsigned marks;
  } kinds[] = {{255, gamebase::kVariationMarkers},
               {128, gamebase::kVariationMarkers},
               {0x85, gamebase::kCommentedMoves},
               {254, gamebase::kCommentedMoves},
               {0x7F, 0}};
  for (unsigned length = 0; length < 140; ++length) {
    GameHeader h;
    h.setMoveBlockLength(length);
    for (unsigned at = 0; at < length; ++at) {
      for (const auto& kind : kinds) {
        std::vector<uint8_t> moves(length + 1);
        for (unsigned i = 0; i < length; ++i) moves[i] = uint8_t((i * 13 + length) & 0x7F);
        moves[at] = kind.value;
        std::vector<uint8_t> cleared = moves;
        // Stripping works on plain bytes, so it comes before the scramble. It leaves the move
        // block length alone, so both copies get the same key.
        gamebase::stripCommentMarkers(h, cleared.data());
        gamebase::scrambleMoves(h, cleared.data());
        gamebase::scrambleMoves(h, moves.data());
        moves[length] = 255;
        ASSERT_EQ(gamebase::moveMarks(h, moves.data()), kind.marks)
            << "value " << int(kind.value) << " at " << at << " of " << length;
        std::vector<uint8_t> copy(length + 1, 7);
        ASSERT_EQ(gamebase::copyMovesClearingComments(h, moves.data(), copy.data()), kind.marks);
        cleared[length] = 7;  // the byte behind the block is left alone
        ASSERT_EQ(copy, cleared) << "value " << int(kind.value) << " at " << at << " of " << length;
      }
    }
  }
  // 0x90 stands in byte 0, which is stored unscrambled and read as a piece of its own; the marks
  // of different bytes are combined.
  uint8_t both[] = {0x90, 1, 255, 2, 128};
  GameHeader h;
  h.setMoveBlockLength(5);
  gamebase::scrambleMoves(h, both);
  EXPECT_EQ(gamebase::moveMarks(h, both),
            gamebase::kVariationMarkers | gamebase::kCommentedMoves);
}

// The variations as their definition reads: each time a top-level one
// closes, it is cut out and the walk goes on where it began.
bool stripVariationsByDefinition(std::vector<uint8_t>& moves) {
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < moves.size();) {
    if (moves[i] == 255) {
      // Only an opening at depth 0 sets the start, so nested variations go with the outer one.
      if (depth == 0) start = i;
      ++depth;
    } else if (moves[i] == 128 && --depth == 0) {
      moves.erase(moves.begin() + long(start), moves.begin() + long(i) + 1);
      // In {10, 255, 1, 128, 5} bytes 1 to 3 are erased and 5 slides to index 1, so the walk
      // resumes there without stepping on.
      i = start;
      continue;
    }
    ++i;
  }
  return depth == 0;
}

TEST(StripVariations, MatchesTheDefinitionOnMixedBlocks) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 3000; ++round) {
    // Up to 89 bytes, enough for several eight-byte words and a tail of single bytes.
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
    // Drops the leftovers of the in-place copy behind the new end.
    moves.resize(expected.size());
    ASSERT_EQ(moves, expected) << "round " << round;
  }
}

TEST(StripCommentMarkers, EveryByteValueInEveryPosition) {
  // Room for the 256 values at the largest shift. At shift 3 the length is 259, so values 253 to
  // 255 fall to the single-byte loop.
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
