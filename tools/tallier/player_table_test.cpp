/*
 * Checks the player table through its public methods: result codes, splitting of players texts,
 * growth, first-seen order and adding ready-made counts. Most tests fill a fresh table and compare
 * all four counters of a name through expectCounts, so a count that landed in the wrong counter
 * fails too.
 */
#include "player_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tallier {
namespace {

// The players text as a game buffer holds it: the table splits it in place.
bool addGame(PlayerTable& table, std::string players, unsigned result) {
  // `players` is a copy, so the '-' overwritten by the split is never one in the caller's literal.
  return table.addGame(players.data(), result);
}

// The order wins, losses, draws, others is what the braced values in the tests below follow.
struct Counts {
  uint32_t wins, losses, draws, others;
};

Counts countsOf(PlayerTable& table, const char* name) {
  PlayerTally t;
  // A missing name is reported but does not stop the test; the counters then compare as zeros, the
  // defaults of PlayerTally.
  EXPECT_TRUE(table.find(name, t)) << name;
  return {t.wins, t.losses, t.draws, t.others};
}

void expectCounts(PlayerTable& table, const char* name, Counts want) {
  Counts got = countsOf(table, name);
  EXPECT_EQ(got.wins, want.wins) << name;
  EXPECT_EQ(got.losses, want.losses) << name;
  EXPECT_EQ(got.draws, want.draws) << name;
  EXPECT_EQ(got.others, want.others) << name;
}

TEST(OutcomesOf, ResultCodesGiveBothSidesTheirOutcome) {
  struct Case {
    unsigned result;
    Outcome white, black;
  } cases[] = {
      {2, Outcome::win, Outcome::loss},    {1, Outcome::draw, Outcome::draw},
      {0, Outcome::loss, Outcome::win},    {3, Outcome::other, Outcome::other},
      {4, Outcome::other, Outcome::other}, {255, Outcome::other, Outcome::other},
  };
  for (const Case& c : cases) {
    GameOutcomes o = outcomesOf(c.result);
    EXPECT_EQ(o.white, c.white) << c.result;
    EXPECT_EQ(o.black, c.black) << c.result;
  }
}

TEST(PlayerTable, SplitsAtTheFirstDashAndKeepsNamesExactly) {
  PlayerTable table;
  EXPECT_TRUE(addGame(table, "Smith-Jones-Brown", 2));
  EXPECT_TRUE(addGame(table, "-Brown", 0));
  EXPECT_TRUE(addGame(table, "SMITH -Smith", 1));
  EXPECT_FALSE(addGame(table, "NoDashHere", 2));
  EXPECT_FALSE(addGame(table, "", 2));

  // Smith wins the first game as White and draws the third as Black, which gives one win and one
  // draw in a single entry.
  expectCounts(table, "Smith", {1, 0, 1, 0});
  expectCounts(table, "Jones-Brown", {0, 1, 0, 0});
  expectCounts(table, "", {0, 1, 0, 0});
  expectCounts(table, "Brown", {1, 0, 0, 0});
  expectCounts(table, "SMITH ", {0, 0, 1, 0});
  PlayerTally unused;
  EXPECT_FALSE(table.find("NoDashHere", unused));
  EXPECT_FALSE(table.find("Jones", unused));
  // Smith, Jones-Brown, the empty name, Brown and "SMITH " with its space; the two texts without a
  // '-' entered nothing.
  EXPECT_EQ(table.distinctNames(), 5u);
}

TEST(PlayerTable, GamesWithoutResultCountAsOtherForBoth) {
  PlayerTable table;
  addGame(table, "A-B", 3);
  addGame(table, "A-B", 7);
  addGame(table, "B-A", 2);
  // Two games with codes 3 and 7 count as other, then A loses as Black in "B-A".
  expectCounts(table, "A", {0, 1, 0, 2});
  expectCounts(table, "B", {1, 0, 0, 2});
}

std::string playerName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%d", i);
  return name;
}

TEST(PlayerTable, KeepsCountingPastTheInitialRoomAndFirstSeenOrder) {
  PlayerTable table;
  const int names = 25000;  // the table starts with room for 10000
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < names; ++i) table.add(playerName(i).c_str(), Outcome::win);
  EXPECT_EQ(table.distinctNames(), uint32_t(names));
  // One win from each round, so the names were found again after the table had grown.
  expectCounts(table, "P0", {2, 0, 0, 0});
  expectCounts(table, "P24999", {2, 0, 0, 0});

  gamebase::StringTable& walk = table.names();
  int i = 0;
  // nextKey goes on from where the table's own walk stands, so firstKey has to come first; nullptr
  // ends the walk.
  for (const char* key = walk.firstKey(); key; key = walk.nextKey(), ++i)
    ASSERT_EQ(key, playerName(i));
  // The loop also ends quietly if keys run out early; this count catches that.
  EXPECT_EQ(i, names);
}

TEST(PlayerTable, EnteredNamesTakeAddedCounts) {
  PlayerTable table;
  EXPECT_TRUE(table.enter("B"));
  // Only the first byte is entered, so the name is "A", and entering "A" below finds it there.
  EXPECT_TRUE(table.enterNew("Axe", 1));
  EXPECT_FALSE(table.enter("B"));
  EXPECT_FALSE(table.enter("A"));
  EXPECT_EQ(table.distinctNames(), 2u);
  expectCounts(table, "A", {0, 0, 0, 0});
  EXPECT_TRUE(table.addCounts("A", PlayerTally{1, 2, 3, 4}));
  EXPECT_TRUE(table.addCounts("A", PlayerTally{10, 20, 30, 40}));
  // Adding counts to an unknown name does not enter it: the walk below ends after "B" and "A".
  EXPECT_FALSE(table.addCounts("C", PlayerTally{1, 1, 1, 1}));
  expectCounts(table, "A", {11, 22, 33, 44});
  gamebase::StringTable& walk = table.names();
  EXPECT_STREQ(walk.firstKey(), "B");
  EXPECT_STREQ(walk.nextKey(), "A");
  EXPECT_EQ(walk.nextKey(), nullptr);
}

TEST(PlayerTable, CountersGoPastSixteenBits) {
  PlayerTable table;
  // 40000 is above 32767, the largest signed 16-bit number.
  for (int i = 0; i < 40000; ++i) table.add("Busy", Outcome::draw);
  expectCounts(table, "Busy", {0, 0, 40000, 0});
}

}  // namespace
}  // namespace tallier
