/*
 * Checks the per-thread name table against known names and counters. Each test turns names into
 * probes over a reused buffer, feeds them to count, and then gathers the counters by entry number
 * to compare them. The first count of a name must return its stored head and each later one
 * nullptr, so the return value shows whether two names were taken as equal.
 */
#include "thread_counts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "name_counts.h"

namespace tallier {
namespace {

using gamebase::GameHeader;

// A probe reads 16 bytes from the name's start, as in a PlayersText buffer.
NameProbe probe(const std::string& name, std::string& buffer) {
  // The tail keeps 16 bytes readable even for the empty name, and its nonzero bytes would spoil
  // the head if probeName did not mask them. The probe points into `buffer`, so it is good only
  // until the next call.
  buffer = name + "-trailing bytes that are no part of the name";
  return probeName(buffer.data(), uint32_t(name.size()));
}

// Every entry's counters by entry number.
std::vector<PlayerTally> tallies(const ThreadCounts& table) {
  std::vector<PlayerTally> all(table.size());
  // Short names come in slot order, not entry order, so each tally is placed by its id; at()
  // throws on an id outside the table.
  table.forEach([&](uint32_t id, const PlayerTally& t) { all.at(id) = t; });
  return all;
}

TEST(ThreadCounts, NamesAreEqualOnlyByteForByte) {
  // The empty name, and names that share their first 8, 16 or 32 bytes or
  // differ only in length, around the edges of what entries hold inline.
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
      std::string(32, 'Q'),
      std::string(33, 'Q'),
      std::string(40, 'Q'),
      std::string(39, 'Q') + "R",
      std::string(40, 'Q') + "R",
      std::string(62, 'Z'),
  };
  ThreadCounts table;
  std::string buffer;
  for (size_t k = 0; k < names.size(); ++k) {
    const NameHead* head = table.count(probe(names[k], buffer), kWins);
    ASSERT_NE(head, nullptr) << names[k];
    // Ids run on across short and other names, since both kinds are stored through the same list.
    EXPECT_EQ(head->id, k);
    EXPECT_EQ(head->length, names[k].size());
    EXPECT_STREQ(head->text(), names[k].c_str());
    EXPECT_EQ(table.head(uint32_t(k)), head);
  }
  for (size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(table.count(probe(names[k], buffer), kDraws), nullptr) << names[k];
  const std::vector<PlayerTally> all = tallies(table);
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(all[k].wins, 1u) << names[k];
    EXPECT_EQ(all[k].draws, 1u) << names[k];
  }
}

TEST(ThreadCounts, KeepsNamesAndCountersWhileItGrows) {
  ThreadCounts table;
  std::string buffer;
  // Short names past several doublings of the table, and long ones.
  constexpr uint32_t kNames = 70000;
  // Every fifth name exceeds 16 bytes and takes the path for other names. The 56000 short ones
  // double the 16384 slots three times, on passing 13107, 26214 and 52428 names. The products stay
  // below 2^32, so no two names coincide.
  auto name = [](uint32_t k) {
    return (k % 5 == 0 ? "A long player name " : "P") + std::to_string(k * 7919u);
  };
  const NameHead* first = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t k = 0; k < kNames; ++k) {
      const NameHead* head = table.count(probe(name(k), buffer), k % 4);
      ASSERT_EQ(head != nullptr, pass == 0) << name(k);
      if (head) {
        ASSERT_EQ(head->id, k);
      }
      if (k == 0 && pass == 0) first = head;
    }
  }
  EXPECT_EQ(table.size(), kNames);
  // The head handed out before any growth must still be the stored one, as growing moves entries
  // but not names.
  EXPECT_EQ(table.head(0), first);
  EXPECT_EQ(first->text(), name(0));
  const std::vector<PlayerTally> all = tallies(table);
  for (uint32_t k = 0; k < kNames; ++k) {
    const uint32_t counts[4] = {all[k].wins, all[k].losses, all[k].draws, all[k].others};
    // Both passes raise the same counter, k % 4, hence 2 there and 0 elsewhere.
    for (unsigned c = 0; c < 4; ++c) ASSERT_EQ(counts[c], c == k % 4 ? 2u : 0u) << name(k);
  }
}

TEST(CountersOf, RaisesWhatOutcomesOfSays) {
  for (unsigned result = 0; result < 256; ++result) {
    const GameOutcomes outcomes = outcomesOf(result);
    const GameCounters counters = countersOf(result);
    PlayerTally expect[2];
    countOutcome(expect[0], outcomes.white);
    countOutcome(expect[1], outcomes.black);
    ThreadCounts table;
    std::string buffer;
    table.count(probe("W", buffer), counters.white);
    table.count(probe("B", buffer), counters.black);
    // W is entered first, so index 0 is White and 1 is Black.
    const std::vector<PlayerTally> got = tallies(table);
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
