#include "thread_counts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "name_counts.h"

namespace tallier {
namespace {

using gamebase::GameHeader;

// Every players length with a spread of source lengths, random texts with
// dashes and zero bytes: the players part read on its own must split as
// the whole descrambled text does, also when only the text may be read.
TEST(ReadPlayers, AgreesWithDescramblingTheWholeText) {
  std::mt19937 random(7);
  const char alphabet[] = "ab-\0XY z";
  for (unsigned p = 0; p < 64; ++p) {
    for (unsigned source : {0u, 1u, 2u, 7u, 31u, 62u, 63u}) {
      for (int round = 0; round < 4; ++round) {
        const unsigned n = p + source;
        std::vector<uint8_t> plain(n + 80);
        for (uint8_t& b : plain) b = uint8_t(alphabet[random() % 8]);
        GameHeader header{};
        header.setPlayersLength(p);
        header.setSourceLength(source);
        std::vector<uint8_t> stored = plain;
        gamebase::scrambleText(header, stored.data());
        NameKey white, black;
        const bool split =
            splitPlayers(reinterpret_cast<const char*>(plain.data()), p, white, black);
        for (size_t available : {size_t(n), stored.size()}) {
          PlayersText text;
          ASSERT_EQ(readPlayers(header, stored.data(), available, text), split)
              << "p " << p << " source " << source;
          if (!split) continue;
          EXPECT_EQ(std::string(text.bytes, text.whiteLength),
                    std::string(white.bytes, white.length));
          EXPECT_EQ(std::string(text.bytes + text.blackStart, text.blackLength),
                    std::string(black.bytes, black.length));
        }
      }
    }
  }
}

// A probe reads 16 bytes from the name's start, as in a PlayersText buffer.
NameProbe probe(const std::string& name, std::string& buffer) {
  buffer = name + "-trailing bytes that are no part of the name";
  return probeName(buffer.data(), uint32_t(name.size()));
}

TEST(ThreadCounts, NamesAreEqualOnlyByteForByte) {
  // Names that share their first 8 or 16 bytes or differ only in length,
  // around the 8- and 16-byte edges of the inline head.
  const std::vector<std::string> names = {
      "",
      "A",
      "A ",
      "Abcdefg",
      "Abcdefgh",
      "Abcdefghi",
      "Abcdefghijklmno",
      "Abcdefghijklmnop",
      "Abcdefghijklmnopq",
      "Abcdefghijklmnopr",
      "Abcdefghijklmnopqrstuvwxyz0123",
      "Abcdefghijklmnopqrstuvwxyz0124",
      "Abcdefghijklmnopqrstuvwxyz01234",
      std::string(62, 'Z'),
  };
  ThreadCounts table;
  std::string buffer;
  for (size_t k = 0; k < names.size(); ++k) {
    bool added = false;
    EXPECT_EQ(table.intern(probe(names[k], buffer), added), k) << names[k];
    EXPECT_TRUE(added) << names[k];
  }
  for (size_t k = 0; k < names.size(); ++k) {
    bool added = true;
    EXPECT_EQ(table.intern(probe(names[k], buffer), added), k) << names[k];
    EXPECT_FALSE(added) << names[k];
    const NameHead* head = table.head(uint32_t(k));
    EXPECT_EQ(head->id, k);
    EXPECT_EQ(head->length, names[k].size());
    EXPECT_STREQ(head->text(), names[k].c_str());
  }
}

TEST(ThreadCounts, KeepsNamesAndCountersWhileItGrows) {
  ThreadCounts table;
  std::string buffer;
  const NameHead* first = nullptr;
  constexpr uint32_t kNames = 70000;  // past several doublings of the slots
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t k = 0; k < kNames; ++k) {
      const std::string name = "Player " + std::to_string(k * 7919u);
      bool added;
      ASSERT_EQ(table.intern(probe(name, buffer), added), k);
      ASSERT_EQ(added, pass == 0);
      table.count(k, k % 4);
      if (k == 0) first = table.head(0);
    }
  }
  EXPECT_EQ(table.size(), kNames);
  EXPECT_EQ(table.head(0), first);
  EXPECT_STREQ(first->text(), "Player 0");
  const PlayerTally t = table.tally(5);  // counter 1 twice
  EXPECT_EQ(t.losses, 2u);
  EXPECT_EQ(t.wins + t.draws + t.others, 0u);
}

TEST(CountersOf, RaisesWhatOutcomesOfSays) {
  for (unsigned result = 0; result < 256; ++result) {
    const GameOutcomes outcomes = outcomesOf(result);
    const GameCounters counters = countersOf(result);
    PlayerTally expect[2], got[2];
    countOutcome(expect[0], outcomes.white);
    countOutcome(expect[1], outcomes.black);
    ThreadCounts table;
    std::string buffer;
    bool added;
    const uint32_t white = table.intern(probe("W", buffer), added);
    const uint32_t black = table.intern(probe("B", buffer), added);
    table.count(white, counters.white);
    table.count(black, counters.black);
    got[0] = table.tally(white);
    got[1] = table.tally(black);
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(got[side].wins, expect[side].wins) << result;
      EXPECT_EQ(got[side].losses, expect[side].losses) << result;
      EXPECT_EQ(got[side].draws, expect[side].draws) << result;
      EXPECT_EQ(got[side].others, expect[side].others) << result;
    }
  }
}

}  // namespace
}  // namespace tallier
