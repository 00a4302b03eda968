#include "rating_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using grader::LoadCounts;
using grader::RatingLists;

struct Loaded {
  RatingLists lists;
  LoadCounts counts;
};

Loaded load(const std::string& content) {
  Loaded loaded;
  FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  loaded.counts = grader::loadRatings(f, loaded.lists);
  std::fclose(f);
  return loaded;
}

// Many names of every length up to past 16 bytes, alike in all but one
// byte, some stored twice: each finds its latest list, and names never
// stored (also ones a byte longer or shorter) find nothing.
TEST(RatingLists, FindsEveryStoredNameAndNoOther) {
  RatingLists lists;
  std::map<std::string, uint16_t> latest;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 3000; k += round + 1) {
      std::string name(size_t(k % 41), 'a');
      if (!name.empty()) name[size_t(k % 7) % name.size()] = char('A' + k % 53);
      const uint16_t rating = uint16_t(2000 + k + round);
      lists.replace(name, {{1990, 1}, {1995, rating}, {1995, 7}});
      latest[name] = rating;
    }
  }
  for (const auto& [name, rating] : latest) {
    EXPECT_EQ(lists.find(name, 1995), rating) << name;
    EXPECT_EQ(lists.find(name, 1991), 0u) << name;
    if (!latest.count(name + "z")) {
      EXPECT_EQ(lists.find(name + "z", 1995), 0u) << name;
    }
  }
  EXPECT_EQ(RatingLists().find("anyone", 1995), 0u);
}

// A year counts as covered once any list has held an entry for it, so that
// a game of any other year may skip its look-ups.
TEST(RatingLists, CoversTheYearsOfEveryListStored) {
  RatingLists lists;
  for (unsigned year : {0u, 1995u, 65535u}) EXPECT_FALSE(lists.coversYear(uint16_t(year)));
  lists.replace("A", {{1995, 2500}, {0, 2400}, {63, 0}});
  lists.replace("B", {{64, 2300}, {65535, 2200}});
  lists.replace("A", {{2001, 2600}});  // A's earlier years stay covered
  for (unsigned year : {0u, 63u, 64u, 1995u, 2001u, 65535u})
    EXPECT_TRUE(lists.coversYear(uint16_t(year))) << year;
  for (unsigned year : {1u, 62u, 65u, 127u, 128u, 1994u, 1996u, 2000u, 65534u})
    EXPECT_FALSE(lists.coversYear(uint16_t(year))) << year;
}

TEST(RatingLine, YearThenRatingFromTheSixthCharacter) {
  struct Case {
    const char* line;
    unsigned year, rating;
  } cases[] = {
      {"1995 2505\n", 1995, 2505},
      {"1995:  2400 (FIDE)\n", 1995, 2400},  // blanks before the number are skipped
      {"1995x2505\n", 1995, 2505},
      {"95 2505\n", 95, 5},  // the field starts at the sixth character, not after the year
      {"1995\n", 1995, 0},                   // no rating field
      {"199\n", 199, 0},
      {"1995 -5\n", 1995, 65531},  // kept as 16 bits
      {"abcd 2400\n", 0, 2400},
  };
  for (const Case& c : cases) {
    grader::RatingEntry e = grader::parseRatingLine(c.line);
    EXPECT_EQ(e.year, c.year) << c.line;
    EXPECT_EQ(e.rating, c.rating) << c.line;
  }
}

TEST(PlayerLine, FirstAndLastCharacterDropped) {
  EXPECT_EQ(grader::nameOfPlayerLine("\"Kasparov,G\"\n"), "Kasparov,G");
  EXPECT_EQ(grader::nameOfPlayerLine("[Short, N ]\n"), "Short, N ");
  EXPECT_EQ(grader::nameOfPlayerLine("xy\n"), "");
  EXPECT_EQ(grader::nameOfPlayerLine("x\n"), "");
  EXPECT_EQ(grader::nameOfPlayerLine("\n"), "");
}

TEST(LoadRatings, BlocksEndAtEmptyLinesAndTheEndOfTheFile) {
  Loaded l = load(
      "\"Anand,V\"\n1994 2715\n1995 2725\n1995 2600\n\n"
      "\"Short,N\"\r\n1995 2655\r\n");  // last block without an empty line, CR LF ends
  EXPECT_EQ(l.counts.players, 2);
  EXPECT_EQ(l.counts.ratings, 4);
  EXPECT_EQ(l.lists.find("Anand,V", 1994), 2715u);
  EXPECT_EQ(l.lists.find("Anand,V", 1995), 2725u);  // the first of a year wins
  EXPECT_EQ(l.lists.find("Anand,V", 1996), 0u);
  EXPECT_EQ(l.lists.find("anand,V", 1994), 0u);
  EXPECT_EQ(l.lists.find("Short,N", 1995), 2655u);
}

TEST(LoadRatings, ALaterBlockReplacesTheEarlierOne) {
  Loaded l = load("'Tal,M'\n1960 2700\n1961 2650\n\n'Tal,M'\n1961 2600\n\n");
  EXPECT_EQ(l.counts.players, 2);
  EXPECT_EQ(l.counts.ratings, 3);
  EXPECT_EQ(l.lists.find("Tal,M", 1960), 0u);
  EXPECT_EQ(l.lists.find("Tal,M", 1961), 2600u);
}

TEST(LoadRatings, ALastLineWithoutLineEndIsReadLikeTheOthers) {
  // The same lists with and without the line end of the last line, a
  // rating line or a player line.
  for (const char* end : {"", "\n", "\r\n"}) {
    Loaded rating = load(std::string("'Tal,M'\n1960 2700\n1961 2650") + end);
    EXPECT_EQ(rating.counts.players, 1) << end;
    EXPECT_EQ(rating.counts.ratings, 2) << end;
    EXPECT_EQ(rating.lists.find("Tal,M", 1961), 2650u) << end;

    Loaded player = load(std::string("'Tal,M'\n1960 2700\n\n'Nunn,J'") + end);
    EXPECT_EQ(player.counts.players, 2) << end;
    EXPECT_EQ(player.counts.ratings, 1) << end;
    EXPECT_EQ(player.lists.find("Tal,M", 1960), 2700u) << end;
    EXPECT_EQ(player.lists.find("Nunn,J", 1960), 0u) << end;
  }
  // A last line longer than a read comes in pieces like any other: its
  // second piece, "x", is one more rating line of the block.
  Loaded longLast = load("'Tal,M'\n1960 2700" + std::string(69, ' ') + "x");
  EXPECT_EQ(longLast.counts.players, 1);
  EXPECT_EQ(longLast.counts.ratings, 2);
  EXPECT_EQ(longLast.lists.find("Tal,M", 1960), 2700u);

  Loaded empty = load("");
  EXPECT_EQ(empty.counts.players, 0);
  EXPECT_EQ(empty.lists.find("", 0), 0u);
}

TEST(LoadRatings, ASecondEmptyLineIsAPlayerLineOfTheEmptyName) {
  // The empty line after a block is read as the next player line; the
  // ratings that follow belong to the empty name, which no game looks up.
  Loaded l = load("'Tal,M'\n1960 2700\n\n\n1961 2650\n\n'Nunn,J'\n1961 2500\n\n");
  EXPECT_EQ(l.counts.players, 3);
  EXPECT_EQ(l.counts.ratings, 3);
  EXPECT_EQ(l.lists.find("", 1961), 2650u);
  EXPECT_EQ(l.lists.find("Nunn,J", 1961), 2500u);
}

TEST(LoadRatings, LongLinesComeInPiecesOf78Characters) {
  // A 78-character rating line leaves its line end for the next read, which
  // then ends the block; the next line is taken as a player line.
  std::string line78 = "1970 2600" + std::string(69, ' ');
  Loaded l = load("'Tal,M'\n" + line78 + "\n'Nunn,J'\n1970 2500\n\n");
  EXPECT_EQ(l.counts.players, 2);
  EXPECT_EQ(l.counts.ratings, 2);
  EXPECT_EQ(l.lists.find("Tal,M", 1970), 2600u);
  EXPECT_EQ(l.lists.find("Nunn,J", 1970), 2500u);
}

}  // namespace
