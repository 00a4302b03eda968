#include "scrambles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

using gamebase::GameHeader;

#include "main_line.h"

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

// The quick scrambles against the byte-by-byte ones, for every length.
TEST(Scrambles, MatchTheKeyChainForEveryLength) {
  for (unsigned length = 0; length < 400; ++length) {
    std::vector<uint8_t> bytes(length + 1);
    for (unsigned i = 0; i < length; ++i) bytes[i] = uint8_t(i * 37 + length);
    std::vector<uint8_t> expected = bytes;
    GameHeader h;
    h.setMoveBlockLength(length);
    gamebase::reference::scrambleMoves(h, expected.data());
    std::vector<uint8_t> moves = bytes;
    gamebase::scrambleMoves(h, moves.data());
    EXPECT_EQ(moves, expected) << "moves of length " << length;

    if (length > 126) continue;
    GameHeader t;
    t.setPlayersLength(length / 2);
    t.setSourceLength(length - length / 2);
    expected = bytes;
    gamebase::reference::scrambleText(t, expected.data());
    std::vector<uint8_t> text = bytes;
    gamebase::scrambleText(t, text.data());
    EXPECT_EQ(text, expected) << "text of length " << length;
    // The players alone and the source alone, for every split of the text,
    // come out as their parts of the whole text do.
    for (unsigned p = 0; p <= length && p < 64; ++p) {
      if (length - p >= 64) continue;
      GameHeader split;
      split.setPlayersLength(p);
      split.setSourceLength(length - p);
      std::vector<uint8_t> whole = bytes, players(bytes.begin(), bytes.begin() + p);
      std::vector<uint8_t> source(bytes.begin() + p, bytes.begin() + length);
      gamebase::scrambleText(split, whole.data());
      gamebase::scramblePlayers(split, players.data());
      gamebase::scrambleSource(split, source.data());
      EXPECT_TRUE(std::equal(players.begin(), players.end(), whole.begin()))
          << "players " << p << " of " << length;
      EXPECT_TRUE(std::equal(source.begin(), source.end(), whole.begin() + p))
          << "source behind " << p << " of " << length;
    }
  }
}

// A record's text read sixteen bytes at a time, in place or copied out of a
// short record, comes out as the plain text for every length and split.
TEST(Scrambles, TextWindowHoldsThePlainText) {
  for (unsigned length = 0; length <= 126; ++length) {
    for (unsigned window : {64u, 128u}) {
      GameHeader h;
      h.setPlayersLength(std::min(length, 63u));
      h.setSourceLength(length - std::min(length, 63u));
      std::vector<uint8_t> plain(length);
      for (unsigned i = 0; i < length; ++i) plain[i] = uint8_t(i * 11 + 3);
      std::vector<uint8_t> stored(length + 200, 0xEE);
      std::copy(plain.begin(), plain.end(), stored.begin());
      gamebase::reference::scrambleText(h, stored.data());
      for (size_t available : {size_t(length), stored.size()}) {
        alignas(16) uint8_t out[128 + 16];
        gamebase::descrambleTextWindow(h, stored.data(), available, out, window);
        const unsigned shown = std::min(length, window);
        ASSERT_TRUE(std::equal(out, out + shown, plain.begin()))
            << length << " bytes, window " << window << ", " << available << " available";
      }
    }
  }
}

TEST(Scrambles, MovesDescrambledIntoACopyTellWhetherAnyTopBitIsSet) {
  for (unsigned length = 0; length < 100; ++length) {
    for (int marked = -1; marked < int(length); marked += 7) {
      GameHeader h;
      h.setMoveBlockLength(length);
      std::vector<uint8_t> plain(length);
      for (unsigned i = 0; i < length; ++i) plain[i] = uint8_t((i * 5 + 1) & 0x7F);
      if (marked >= 0) plain[unsigned(marked)] = 0x90;
      std::vector<uint8_t> stored = plain;
      gamebase::reference::scrambleMoves(h, stored.data());
      std::vector<uint8_t> out(length + 16);
      EXPECT_EQ(gamebase::descrambleMovesInto(h, stored.data(), out.data()), marked >= 0);
      ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + length), plain) << length << " bytes";
    }
  }
}
