/*
 * Checks how a players text is split into two name keys and how a NameCounts table numbers names.
 * The splitting cases compare the bytes of both keys and White's hash. The table tests enter a
 * list of names in two rounds: the first must hand out new numbers from 0, the second must find
 * the same numbers again with `added` false.
 */
#include "name_counts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace tallier {
namespace {

std::string text(const NameKey& key) { return std::string(key.bytes, key.length); }

TEST(SplitPlayers, FirstDashSplitsAndTheTextEndsAtItsFirstZero) {
  struct Case {
    // Texts with a zero inside pass their size to the constructor, since a bare literal would end
    // at that zero: of the 7 bytes of "A-B\0C-D" the split must see "A" and "B" only.
    std::string players;  // may hold zero bytes
    uint32_t length;
    bool split;
    const char* white;
    const char* black;
  } cases[] = {
      {"Smith-Jones-Brown", 17, true, "Smith", "Jones-Brown"},
      {"-Brown", 6, true, "", "Brown"},
      {"Smith-", 6, true, "Smith", ""},
      {"SMITH -Smith", 12, true, "SMITH ", "Smith"},
      {"NoDashHere", 10, false, "", ""},
      {"", 0, false, "", ""},
      {std::string("Ab\0-cd", 6), 6, false, "", ""},
      {std::string("A-B\0C-D", 7), 7, true, "A", "B"},
      {"A-BC-D", 3, true, "A", "B"},  // only `length` bytes belong to the text
      {"AB-C", 2, false, "", ""},
  };
  for (const Case& c : cases) {
    NameKey white, black;
    ASSERT_EQ(splitPlayers(c.players.data(), c.length, white, black), c.split) << c.players;
    if (!c.split) continue;
    EXPECT_EQ(text(white), c.white) << c.players;
    EXPECT_EQ(text(black), c.black) << c.players;
    // A key made by the split must find names entered through nameKey, so both ways have to give
    // the same hash.
    EXPECT_EQ(white.hash, hashName(c.white, uint32_t(std::strlen(c.white))));
  }
}

std::string playerName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "Player %d", i);
  return name;
}

TEST(NameCounts, NumbersNamesInOrderOfEntryAcrossGrowth) {
  NameCounts table;
  const int names = 70000;  // several times the initial room
  const char* first = nullptr;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < names; ++i) {
      std::string name = playerName(i);
      bool added;
      ASSERT_EQ(table.intern(nameKey(name.data(), uint32_t(name.size())), added), uint32_t(i));
      ASSERT_EQ(added, round == 0) << name;
      ++table.tally(uint32_t(i)).draws;
    }
    if (round == 0) first = table.name(0);
  }
  EXPECT_EQ(table.size(), uint32_t(names));
  EXPECT_EQ(table.name(0), first);  // names never move
  EXPECT_STREQ(table.name(0), "Player 0");
  EXPECT_STREQ(table.name(names - 1), playerName(names - 1).c_str());
  // One draw per round: the second round must have reached the entry made in the first.
  EXPECT_EQ(table.tally(12345).draws, 2u);
}

TEST(NameCounts, NamesAreComparedByteForByte) {
  // Prefixes, trailing spaces, case, the empty name, bytes from 0x80 up and
  // names longer than one machine word all stay apart.
  const std::string names[] = {"",        "A",        "a",        "A ",
                               "Ab",      "\xE9t\xE9", "\xE9t\xC9", "Kasparov, Garry",
                               "Kasparov, Garri", "Kasparov, Garry ", std::string(63, 'x'),
                               std::string(62, 'x')};
  NameCounts table;
  for (int round = 0; round < 2; ++round)
    for (uint32_t i = 0; i < std::size(names); ++i) {
      bool added;
      // The index is the expected number, so names wrongly taken for equal show up: were trailing
      // spaces ignored, "A " would come back as 1 instead of 3.
      EXPECT_EQ(table.intern(nameKey(names[i].data(), uint32_t(names[i].size())), added), i);
      EXPECT_EQ(added, round == 0) << names[i];
      EXPECT_EQ(table.name(i), names[i]);
    }
}

}  // namespace
}  // namespace tallier
