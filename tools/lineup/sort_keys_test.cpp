#include "sort_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace lineup {
namespace {

using gamebase::GameHeader;

// Lower-case letters must come out descending, and the uses flags must follow the letters wherever
// they stand in the word.
TEST(ParseSortKeys, FillsTheKeyListInLetterOrder) {
  KeyList keys;
  ASSERT_TRUE(parseSortKeys("yWsEl", keys));
  ASSERT_EQ(keys.count, 5);
  const SortKey expected[] = {{Property::Year, true},
                              {Property::White, false},
                              {Property::Source, true},
                              {Property::Eco, false},
                              {Property::Length, true}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(keys.keys[k].property, expected[k].property) << k;
    EXPECT_EQ(keys.keys[k].descending, expected[k].descending) << k;
  }
  EXPECT_TRUE(keys.uses(Property::White));
  EXPECT_FALSE(keys.uses(Property::Black));
  EXPECT_FALSE(keys.uses(Property::Result));
  EXPECT_TRUE(keys.needsTexts());

  ASSERT_TRUE(parseSortKeys("YERL", keys));
  EXPECT_FALSE(keys.needsTexts());
  // The list is reused on purpose: parseSortKeys clears it first, so the four keys of the word
  // before must be gone.
  ASSERT_TRUE(parseSortKeys("", keys));
  EXPECT_EQ(keys.count, 0);
}

// "YX" fails after a good letter, "x" at once. "WBSYERL" fills all seven places, so the "w" after
// it is refused for the count although it is a known letter.
TEST(ParseSortKeys, RefusesUnknownLettersAndAnEighthKey) {
  KeyList keys;
  EXPECT_FALSE(parseSortKeys("YX", keys));
  EXPECT_FALSE(parseSortKeys("x", keys));
  EXPECT_FALSE(parseSortKeys("Y-", keys));
  EXPECT_TRUE(parseSortKeys("WBSYERL", keys));
  EXPECT_FALSE(parseSortKeys("WBSYERLw", keys));
}

TEST(AllocationBytes, CountsOrderLocationAndEachPropertyOnce) {
  KeyList keys;
  ASSERT_TRUE(parseSortKeys("YSWBR", keys));
  // Per game 4 + 8 for order and location, then 2 + 26 + 16 + 16 + 1 for the columns: 73 bytes.
  EXPECT_EQ(allocationBytes(keys, 1000000), 73000000u);
  // The year is keyed twice but has one column: 12 + 2 = 14 bytes per game.
  ASSERT_TRUE(parseSortKeys("Yy", keys));
  EXPECT_EQ(allocationBytes(keys, 1000), 14000u);
  ASSERT_TRUE(parseSortKeys("E", keys));
  EXPECT_EQ(allocationBytes(keys, 1), 19u);
}

TEST(PutEcoKey, WritesTheOpeningTextOfEveryCode) {
  uint8_t slot[7];
  putEcoKey(0, 5, slot);
  EXPECT_EQ(std::string(slot, slot + 7), std::string(7, '\0'));
  for (unsigned eco = 1; eco < 512; ++eco) {
    for (unsigned sub = 0; sub < 128; ++sub) {
      char text[8];
      std::snprintf(text, sizeof text, "%c%02d/%02d", 'A' + int(eco - 1) / 100, int(eco - 1) % 100, int(sub));
      std::string expected(text);
      expected.resize(7, '\0');
      putEcoKey(eco, sub, slot);
      ASSERT_EQ(std::string(slot, slot + 7), expected) << eco << "/" << sub;
    }
  }
}

// Compares the sort keys of games i and j, chunk by chunk: negative when i
// sorts first, positive when j does, zero when they are equal.
int compareKeys(const KeyTable& table, uint32_t i, uint32_t j) {
  for (unsigned c = 0; c < table.chunkCount(); ++c) {
    const uint64_t a = table.chunk(i, c), b = table.chunk(j, c);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// A game reduced to what the keys read.
struct Values {
  // Two games left at these defaults tie under every key, so a case decides only by the fields it
  // sets.
  const char* players = "A-B";
  const char* source = "Event";
  unsigned year = 1990;
  unsigned eco = 0;
  unsigned sub = 0;
  unsigned result = 1;
  unsigned moves = 30;
};

GameHeader headerOf(const Values& v) {
  GameHeader h;
  h.setYear(v.year);
  h.setEco(v.eco);
  h.setEcoSubCode(v.sub);
  h.setResult(v.result);
  // Written straight into the header byte that moveCount is expected to read; the Length test
  // depends on this position.
  h.bytes[12] = uint8_t(v.moves);
  return h;
}

// The sign of the key comparison of game a against game b under `word`.
int compareUnder(const char* word, const Values& a, const Values& b) {
  KeyList keys;
  EXPECT_TRUE(parseSortKeys(word, keys));
  KeyTable table;
  EXPECT_TRUE(table.allocate(keys, 2));
  table.store(0, headerOf(a), a.players, a.source);
  table.store(1, headerOf(b), b.players, b.source);
  const int r = compareKeys(table, 0, 1);
  EXPECT_EQ(compareKeys(table, 1, 0), -r) << "not antisymmetric";
  return r;
}

// Each of these helpers changes just the fields it is named for and leaves the rest at the
// defaults.
Values withPlayers(const char* players) {
  Values v;
  v.players = players;
  return v;
}
Values withSource(const char* source) {
  Values v;
  v.source = source;
  return v;
}
Values withYear(unsigned year) {
  Values v;
  v.year = year;
  return v;
}
Values withEco(unsigned eco, unsigned sub) {
  Values v;
  v.eco = eco;
  v.sub = sub;
  return v;
}
Values withResult(unsigned result) {
  Values v;
  v.result = result;
  return v;
}
Values withYearAndSource(unsigned year, const char* source) {
  Values v;
  v.year = year;
  v.source = source;
  return v;
}

struct CompareCase {
  const char* what;
  const char* word;
  Values a;
  Values b;
  int expected;
};

TEST(CompareGames, OrdersByEachKeyAndDirection) {
  // The expected value is the sign for a against b. In the second case Black is "Brenmor-Tull"
  // against "Brenmor", so a sorts last, though its White name would put it first. In the
  // descending result case 2 and 0 are stored as 0xFD and 0xFF, so the white win comes first.
  const CompareCase cases[] = {
      {"White is the text before the first hyphen", "W", withPlayers("Tull-Hask"),
       withPlayers("Tull-Aben"), 0},
      {"Black is everything after the first hyphen", "B", withPlayers("Dorvalin-Brenmor-Tull"),
       withPlayers("Zed-Brenmor"), 1},
      {"no hyphen: the whole text is White", "W", withPlayers("Tull"), withPlayers("Tull-X"), 0},
      {"no hyphen: Black is empty and sorts first", "B", withPlayers("Zed"), withPlayers("A-A"), -1},
      {"White cut to 15 characters", "W", withPlayers("Abcdefghijklmnop-X"),
       withPlayers("Abcdefghijklmnoz-Y"), 0},
      {"White differing in character 15", "W", withPlayers("Abcdefghijklmnp-X"),
       withPlayers("Abcdefghijklmno-Y"), 1},
      {"a prefix sorts first", "W", withPlayers("Tal-X"), withPlayers("Tall-X"), -1},
      {"bytes from 0x80 up sort after ASCII", "W", withPlayers("\x81zz-X"), withPlayers("zzz-X"), 1},
      {"descending White", "w", withPlayers("Anand-X"), withPlayers("Karpov-X"), 1},
      {"Source cut to 25 characters", "S", withSource("Wijk aan Zee Hoogovens 1999"),
       withSource("Wijk aan Zee Hoogovens 19xx"), 0},
      {"Source differing in character 25", "s", withSource("Wijk aan Zee Hoogovens 1a"),
       withSource("Wijk aan Zee Hoogovens 1b"), 1},
      {"no year comes first", "Y", withYear(0), withYear(1772), -1},
      {"years ascending", "Y", withYear(2026), withYear(1995), 1},
      {"years descending", "y", withYear(1995), withYear(2026), 1},
      {"Yy: the descending year never decides", "Yy", withYear(1990), withYear(1990), 0},
      {"no opening code comes first", "E", withEco(0, 0), withEco(1, 0), -1},
      {"C68/05 before C68/10", "E", withEco(269, 5), withEco(269, 10), -1},
      {"C68/10 before C69/00", "E", withEco(269, 10), withEco(270, 0), -1},
      {"sub-code 100 sorts as text, between 10 and 11", "E", withEco(269, 100), withEco(269, 11),
       -1},
      {"sub-code 100 after 10", "E", withEco(269, 100), withEco(269, 10), 1},
      {"black wins before draws", "R", withResult(0), withResult(1), -1},
      {"white wins after draws", "R", withResult(2), withResult(1), 1},
      {"descending result", "r", withResult(2), withResult(0), -1},
      {"Ys: source descending within a year", "Ys", withYearAndSource(1990, "A"),
       withYearAndSource(1990, "B"), 1},
      {"Ys: the year decides first", "Ys", withYearAndSource(1989, "A"),
       withYearAndSource(1990, "B"), -1},
      {"no keys: everything is equal", "", withYear(1), withYear(2000), 0},
  };
  // The description is printed on failure, since all cases share this one line.
  for (const CompareCase& c : cases)
    EXPECT_EQ(compareUnder(c.word, c.a, c.b), c.expected) << c.what;
}

TEST(CompareGames, LengthComparesTheMoveCount) {
  Values shortGame, longGame;
  shortGame.moves = 20;
  // 255 is the byte 0xFF, which sorts after 20 only because bytes are compared unsigned.
  longGame.moves = 255;
  EXPECT_EQ(compareUnder("L", shortGame, longGame), -1);
  EXPECT_EQ(compareUnder("l", shortGame, longGame), 1);
}

}  // namespace
}  // namespace lineup
