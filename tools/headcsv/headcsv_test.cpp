#include "scrambles.h"
#include "headcsv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "header.h"

namespace {

using gamebase::GameHeader;
using gamebase::RecordView;

TEST(DatabaseField, NameAsTypedWithItsComma) {
  EXPECT_EQ(headcsv::databaseField("db"), "db,");
  EXPECT_EQ(headcsv::databaseField("my,games.cbf"), "\"my,games.cbf\",");
  // A file name's bytes are the system's, not the code page's.
  EXPECT_EQ(headcsv::databaseField("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9,");
}

// A stored record: the header and the two texts (a row is made from them
// alone), then zeros standing for the other blocks up to `length` (at most
// 1 KiB of them), and the located game over it. The checksum is set to its
// right value, or a wrong one when `badChecksum`.
struct Stored {
  std::vector<uint8_t> bytes;
  RecordView game;
};

Stored store(GameHeader h, const std::string& players, const std::string& source,
             uint32_t length, bool badChecksum = false) {
  h.setPlayersLength(unsigned(players.size()));
  h.setSourceLength(unsigned(source.size()));
  h.setMoveBlockLength(0);
  h.setChecksum();
  while (badChecksum && (h.bytes[13] == h.checksumA() || h.bytes[13] == h.checksumB()))
    ++h.bytes[13];
  Stored s;
  s.game.header = h;
  std::string texts = players + source;
  s.bytes.assign(texts.begin(), texts.end());
  gamebase::scrambleText(h, s.bytes.data());
  h.scramble();
  s.bytes.insert(s.bytes.begin(), h.bytes, h.bytes + gamebase::kHeaderBytes);
  // A row may read the record behind its texts, never past its end.
  s.bytes.resize(std::max<size_t>(s.bytes.size(), std::min<size_t>(length, 1024)));
  s.game.bytes = s.bytes.data();
  s.game.length = length;
  return s;
}

TEST(AppendRow, EveryColumnOfAnOrdinaryGame) {
  GameHeader h;
  h.setYear(1995);
  h.setResult(2);
  h.setWhiteElo(2805);
  h.setBlackElo(2700);
  // Codes count from 1 for A00, a hundred to a letter: 269 - 1 = 268 gives the third letter and
  // 68, so C68.
  h.setEco(269);
  h.setEcoSubCode(5);
  h.bytes[12] = 41;
  Stored s = store(h, "Kasparov,G-Anand,V", "New York PCA/WCh", 123);
  std::string out = "before\n";
  headcsv::appendRow(out, "db,", 7, s.game, false);
  EXPECT_EQ(out,
            "before\n"
            "db,7,\"Kasparov,G\",\"Anand,V\",New York PCA/WCh,1995,1-0,2805,2700,C68/05,41,0,1,0,123\n");
}

// The row of a drawn game of 1990 with the given texts, 99 bytes long.
std::string rowOf(const std::string& players, const std::string& source, bool raw) {
  GameHeader h;
  h.setYear(1990);
  h.setResult(1);
  Stored s = store(h, players, source, 99);
  std::string out;
  headcsv::appendRow(out, "db,", 1, s.game, raw);
  return out;
}

TEST(AppendRow, TextsQuotedOnlyWhenNeededAndTheUpperHalfConverted) {
  const struct {
    std::string text;
    bool raw;
    std::string field;
  } cases[] = {
      {"", false, ""},
      {"Kasparov, G", false, "\"Kasparov, G\""},
      {"The \"Open\"", false, "\"The \"\"Open\"\"\""},
      {"\"", false, "\"\"\"\""},
      {"a\rb", false, "\"a\rb\""},
      {"a\nb", false, "\"a\nb\""},
      {"H\x81" "bner", false, "H\u00FC" "bner"},
      {"H\x81" "bner", true, "H\x81" "bner"},
      {"\x81,\"", false, "\"\u00FC,\"\"\""},
      {"\x81,\"", true, "\"\x81,\"\"\""},
      {"O'Kelly; Smith\t(jr)", false, "O'Kelly; Smith\t(jr)"},
      {std::string(63, '\xDB'), false, [] {
         std::string s;
         for (int k = 0; k < 63; ++k) s += "\u2588";
         return s;
       }()},
  };
  const std::string rest = ",1990,1/2-1/2,,,,0,0,1,0,99\n";
  for (const auto& c : cases) {
    EXPECT_EQ(rowOf("", c.text, c.raw), "db,1,,," + c.field + rest)
        << c.text << (c.raw ? " raw" : "");
    if (c.text.size() < 62) {
      EXPECT_EQ(rowOf(c.text + "-B", "", c.raw), "db,1," + c.field + ",B," + rest)
          << c.text << (c.raw ? " raw" : "");
    }
  }
}

TEST(AppendRow, OpeningAsTheLibraryWritesItForEveryCodeAndSubCode) {
  for (unsigned eco = 1; eco < 512; ++eco)
    for (unsigned sub = 0; sub < 128; ++sub) {
      GameHeader h;
      h.setEco(eco);
      h.setEcoSubCode(sub);
      Stored s = store(h, "", "", 40);
      char opening[8];
      std::snprintf(opening, sizeof opening, "%c%02d/%02d", 'A' + int(eco - 1) / 100, int(eco - 1) % 100, int(sub));
      std::string out;
      headcsv::appendRow(out, "db,", 1, s.game, false);
      ASSERT_EQ(out, "db,1,,,,1900,0-1,,," + std::string(opening) + ",0,0,1,0,40\n")
          << eco << "/" << sub;
    }
}

TEST(AppendRow, EdgesOfEveryColumn) {
  struct Case {
    const char* what;
    GameHeader header;
    std::string players, source;
    bool raw;
    bool badChecksum;
    std::string row;
  };
  // Year 1990 and a draw are the common ground, so a case changes just the fields it is about.
  auto header = [](auto change) {
    GameHeader h;
    h.setYear(1990);
    h.setResult(1);
    change(h);
    return h;
  };
  std::vector<Case> cases = {
      {"no year, no ratings, no opening, result 3, no '-'",
       header([](GameHeader& h) {
         // Differs from an untouched header, whose year prints as 1900: setting 0 leaves the
         // column empty.
         h.setYear(0);
         h.setResult(3);
       }),
       "Analysis", "", false, false, "db,1,,,,,3,,,,0,0,1,0,99\n"},
      {"draw, deleted, start position, bad checksum",
       header([](GameHeader& h) {
         h.setDeleted();
         // Bit 0 of byte 10 turns the column after the deleted flag from 1 to 0.
         h.bytes[10] |= 0x01;
       }),
       "A-B", "S", false, true, "db,1,A,B,S,1990,1/2-1/2,,,,0,1,0,1,99\n"},
      {"black wins; only the first '-' splits; a sub-code of three digits",
       header([](GameHeader& h) {
         h.setResult(0);
         h.setWhiteElo(1605);
         h.setEco(500);
         h.setEcoSubCode(127);
         h.bytes[12] = 255;
       }),
       "Smith-Jones-Brown", "", false, false, "db,1,Smith,Jones-Brown,,1990,0-1,1605,,E99/127,255,0,1,0,99\n"},
      {"a quote and a byte above 0x7F",
       header([](GameHeader&) {}), "H\x81" "bner-\"Fritz\"", "Z\x81rich",
       false, false, "db,1,H\u00FC" "bner,\"\"\"Fritz\"\"\",Z\u00FC" "rich,1990,1/2-1/2,,,,0,0,1,0,99\n"},
      {"the same bytes raw", header([](GameHeader&) {}),
       "H\x81" "bner-\"Fritz\"", "Z\x81rich", true, false,
       "db,1,H\x81" "bner,\"\"\"Fritz\"\"\",Z\x81" "rich,1990,1/2-1/2,,,,0,0,1,0,99\n"},
      {"a zero byte ends a text", header([](GameHeader&) {}),
       std::string("A-B\0-C", 6), std::string("S\0T", 3), false, false,
       "db,1,A,B,S,1990,1/2-1/2,,,,0,0,1,0,99\n"},
  };
  for (const Case& c : cases) {
    Stored s = store(c.header, c.players, c.source, 99, c.badChecksum);
    std::string out;
    headcsv::appendRow(out, "db,", 1, s.game, c.raw);
    EXPECT_EQ(out, c.row) << c.what;
  }
}

TEST(AppendRow, LargestGameNumberAndLength) {
  GameHeader h;
  // Only 1024 bytes back this length, so a row has to print the number without reading that far.
  Stored s = store(h, "", "", 4294967295u);
  std::string out;
  headcsv::appendRow(out, "\"a,b\",", 4294967295u, s.game, false);
  EXPECT_EQ(out, "\"a,b\",4294967295,,,,1900,0-1,,,,0,0,1,0,4294967295\n");
}

}  // namespace
