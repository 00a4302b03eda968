#include "grader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using gamebase::GameHeader;

GameHeader header(unsigned year, unsigned white, unsigned black) {
  GameHeader h;
  h.setYear(year);
  h.setWhiteElo(white);
  h.setBlackElo(black);
  return h;
}

// The rule as the scan applies it: to the players text split at its first
// '-' (a text without one gives two empty names, which find nothing).
grader::GameRatings findFor(const grader::RatingLists& lists, const GameHeader& h,
                            std::string_view players) {
  gamebase::PlayerNames names;
  gamebase::splitPlayers(players, names);
  return grader::findMissingRatings(lists, h, names);
}

// Besides plain entries this holds the edge cases the tests lean on: a rating below 1605, two
// entries for one year with 0 first, an entry for year 0, and a rating too large to be coded.
grader::RatingLists sampleLists() {
  grader::RatingLists lists;
  lists.replace("Anand,V", {{1995, 2725}, {1996, 2735}});
  lists.replace("Short,N", {{1995, 2655}});
  lists.replace("Low,L", {{1995, 1600}});
  lists.replace("Zero,Z", {{1995, 0}, {1995, 2300}});
  lists.replace("Undated", {{0, 2400}});
  lists.replace("Top,T", {{1995, 3000}});
  return lists;
}

TEST(FindMissingRatings, OnlyUnratedNamedSidesOfAListedYear) {
  const grader::RatingLists lists = sampleLists();
  struct Case {
    const char* players;
    GameHeader header;
    unsigned white, black;
  } cases[] = {
      {"Anand,V-Short,N", header(1995, 0, 0), 2725, 2655},
      {"Anand,V-Short,N", header(1995, 2500, 0), 0, 2655},  // a present rating stays
      {"Anand,V-Short,N", header(1996, 0, 0), 2735, 0},     // Short has no 1996 entry
      {"Anand,V Short,N", header(1995, 0, 0), 0, 0},        // no hyphen, no names
      {"-Short,N", header(1995, 0, 0), 0, 2655},
      {"Short,N-Anand,V-x", header(1995, 0, 0), 2655, 0},   // Black is "Anand,V-x"
      {"Zero,Z-Low,L", header(1995, 0, 0), 0, 1600},        // the first entry of a year wins
      {"Undated-Undated", header(0, 0, 0), 2400, 2400},     // no year matches year 0
      {"Undated-Anand,V", header(1995, 0, 0), 0, 2725},
  };
  for (const Case& c : cases) {
    grader::GameRatings found = findFor(lists, c.header, c.players);
    EXPECT_EQ(found.white.rating, c.white) << c.players;
    EXPECT_EQ(found.black.rating, c.black) << c.players;
  }
}

TEST(ApplyRatings, StoresCodesAndKeepsTheOtherBytes) {
  const grader::RatingLists lists = sampleLists();
  GameHeader h = header(1995, 0, 2500);
  h.bytes[10] = 0x5B;
  h.bytes[11] = 0xC7;
  GameHeader before = h;
  ASSERT_TRUE(grader::applyRatings(findFor(lists, h, "Anand,V-x"), h));
  EXPECT_EQ(h.whiteElo(), 2725u);
  EXPECT_EQ(h.blackElo(), 2500u);
  for (unsigned b = 0; b < gamebase::kHeaderBytes; ++b) {
    if (b == 8) continue;
    EXPECT_EQ(h.bytes[b], before.bytes[b]) << b;
  }

  // Found but below 1605: counted, and stored as no rating.
  GameHeader low = header(1995, 0, 0);
  grader::GameRatings found = findFor(lists, low, "Low,L-Top,T");
  EXPECT_EQ(found.count(), 2);
  EXPECT_TRUE(grader::applyRatings(found, low));
  EXPECT_EQ(low.bytes[8], 0);
  EXPECT_EQ(low.bytes[9], 255);  // above the largest codable rating

  GameHeader none = header(1995, 0, 0);
  EXPECT_FALSE(grader::applyRatings(findFor(lists, none, "Nobody-Else"), none));
}

TEST(AppendPracticeLine, WritesWhatPrintfWrites) {
  const std::string longName(70, 'n');
  // The name with a zero byte is printed only up to it, as "Ab". Names of 63 and 64 characters can
  // take the hand-written path, while 70 goes through the library.
  const std::string_view names[] = {"Anand,V", "", std::string_view("Ab\0cd", 5),
                                    std::string_view(longName).substr(0, 63),
                                    std::string_view(longName).substr(0, 64), longName};
  // 2147483647 is the last game number written by hand; the larger ones come out as negative ints,
  // 4294967295 as -1.
  const uint32_t games[] = {0, 7, 100, 99999, 2147483647u, 2147483648u, 4294967295u};
  const unsigned years[] = {0, 9, 1995, 65535};
  const unsigned ratings[] = {1, 2725, 65535};
  for (std::string_view name : names)
    for (uint32_t game : games)
      for (unsigned year : years)
        for (unsigned rating : ratings) {
          char expected[160];
          const int n = std::snprintf(expected, sizeof expected, "%d %.*s (%d) -> %d\n", int(game),
                                      int(name.size()), name.data(), int(year), int(rating));
          std::string text = "before|";
          grader::appendPracticeLine(text, game, {name, rating}, year);
          EXPECT_EQ(text, "before|" + std::string(expected, size_t(n)))
              << game << " " << year << " " << rating << " " << name.size();
        }
  std::string text;
  grader::appendPracticeLine(text, 5, {"Anand,V", 0}, 1995);
  EXPECT_EQ(text, "");
}

}  // namespace
