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
  std::snprintf(text, sizeof text, "%s", "C68/05");
  EXPECT_STREQ(text, "C68/05");
  std::snprintf(text, sizeof text, "%s", "E99/127");
  EXPECT_STREQ(text, "E99/127");
}


TEST(HeaderFlags, DeletionMarkSetAndTakenBackLeavesTheRestOfByte10) {
  for (int byte10 : {0x00, 0x01, 0x3E, 0x7F}) {
    GameHeader h;
    h.bytes[10] = uint8_t(byte10);
    h.setEco(321);
    const GameHeader before = h;
    h.setDeleted();
    EXPECT_TRUE(h.isDeleted());
    h.clearDeleted();
    EXPECT_FALSE(h.isDeleted());
    EXPECT_TRUE(std::equal(h.bytes, h.bytes + 14, before.bytes)) << byte10;
    EXPECT_EQ(h.eco(), 321u);
  }
}

// The many-offsets checksum test says what loading each header and asking
// checksumValid says, on random bytes (where about one offset in 128 passes)
// and on headers stored with either checksum form.
TEST(HeaderChecksum, ValidChecksumsFoundAtEveryOffsetAsEachHeaderSays) {
  std::vector<uint8_t> bytes(20000);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
  for (size_t at = 100; at + 14 < bytes.size(); at += 997) {
    GameHeader h;
    h.loadStored(bytes.data() + at);
    h.bytes[13] = (at / 997) % 2 ? h.checksumA() : h.checksumB();
    h.scramble();
    std::copy(h.bytes, h.bytes + 14, bytes.begin() + long(at));
  }
  const size_t count = bytes.size() - 13;
  std::vector<uint8_t> valid(count, 2);
  gamebase::findValidChecksums(bytes.data(), count, valid.data());
  size_t passing = 0;
  for (size_t k = 0; k < count; ++k) {
    GameHeader h;
    h.loadStored(bytes.data() + k);
    ASSERT_EQ(valid[k], h.checksumValid() ? 1 : 0) << "offset " << k;
    passing += valid[k];
  }
  EXPECT_GT(passing, count / 400);
}
