// HEADCSV run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

// The 15 columns of each report, header first and printed once however many databases follow. The
// generated-database test picks cells by position in this list: 1 is the game number, 2 and 3 the
// names, 4 the source, 14 the length.
const char kHeaderRow[] =
    "database,game,white,black,source,year,result,white_rating,black_rating,eco,"
    "moves,deleted,checksum_valid,start_position,length\n";

// What is not set here keeps the fixture's defaults, which the expected rows show as source Event,
// year 1990, 20 moves, and no ratings or ECO code. Results 0, 1 and 2 print as 0-1, 1/2-1/2 and
// 1-0.
Game plain(const std::string& players, unsigned result) {
  Game g;
  g.players = players;
  g.result = result;
  return g;
}

// One game for every column's edge; game 3 is damaged on disk by `writeEdges`.
std::vector<Game> edgeGames() {
  // Order matters: a game's position plus one is its number in the rows, `edgeRows` picks games by
  // index, and `writeEdges` damages whichever game stands third.
  std::vector<Game> games;
  Game full = plain("Kasparov,G-Anand,V", 2);
  full.source = "New York";
  full.year = 1995;
  full.whiteElo = 2805;
  full.blackElo = 2700;
  // The code is stored one up, with 0 for none: 269 means number 268, so C68, and 1 and 500
  // further down give A00 and E99. The sub-code takes at least two digits, hence C68/05 but
  // E99/127.
  full.eco = 269;
  full.ecoSubCode = 5;
  full.moveCount = 41;
  games.push_back(full);

  Game bare = plain("Analysis", 3);  // no '-': no names
  bare.source = "";
  // A zero year prints as an empty cell, while a zero move count prints as 0. Result 3 has no
  // score text and prints as the bare number.
  bare.year = 0;
  bare.moveCount = 0;
  games.push_back(bare);

  games.push_back(plain("Damaged-Game", 2));

  // The literal is split because the b after \x81 would otherwise be read as another hex digit.
  // The comma and the quotes force both names to be quoted in the CSV, with inner quotes doubled.
  Game texts = plain("H\x81" "bner, R-\"Fritz\" Smith", 1);
  texts.source = "Z\x81rich";
  games.push_back(texts);

  Game deleted = plain("A-B", 0);
  // A deleted game still gets its row, with 1 in the deleted column.
  deleted.deleted = true;
  deleted.eco = 500;
  deleted.ecoSubCode = 127;
  games.push_back(deleted);

  Game setUp = plain("A-B", 2);
  setUp.startPosition = Bytes(33, 7);
  setUp.eco = 1;
  games.push_back(setUp);

  Game badChecksum = plain("A-B", 2);
  // A wrong checksum only turns checksum_valid to 0; it does not make the game count as damaged.
  badChecksum.checksum = 0x77;
  games.push_back(badChecksum);
  return games;
}

// The last column is the size of the whole encoded record, so it is taken from the fixture's
// encoder instead of being written out as a number.
std::string length(const Game& g) { return std::to_string(fixture::encodeRecord(g).size()); }

// The rows of `edgeGames` under the database name `db`, with the texts as
// UTF-8 or, when `raw`, as stored.
std::string edgeRows(const std::string& db, bool raw) {
  // Rows go from game 2 to game 4 because g[2], the damaged game, has none. `db` is pasted in as
  // it stands, so a name that needs CSV quotes must be passed with them.
  const std::vector<Game> g = edgeGames();
  const std::string ue = raw ? "\x81" : "\u00FC";
  return db + ",1,\"Kasparov,G\",\"Anand,V\",New York,1995,1-0,2805,2700,C68/05,41,0,1,0," +
         length(g[0]) + "\n" +
         db + ",2,,,,,3,,,,0,0,1,0," + length(g[1]) + "\n" +
         db + ",4,\"H" + ue + "bner, R\",\"\"\"Fritz\"\" Smith\",Z" + ue +
         "rich,1990,1/2-1/2,,,,20,0,1,0," + length(g[3]) + "\n" +
         db + ",5,A,B,Event,1990,0-1,,,E99/127,20,1,1,0," + length(g[4]) + "\n" +
         db + ",6,A,B,Event,1990,1-0,,,A00/00,20,0,1,1," + length(g[5]) + "\n" +
         db + ",7,A,B,Event,1990,1-0,,,,20,0,0,0," + length(g[6]) + "\n";
}

class HeadcsvTest : public ::testing::Test {
 protected:
  fixture::RunResult headcsv(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("HEADCSV"), args, dir.path());
  }
  // Writes the edge games as NAME.CBF/.CBI with game 3's index entry
  // pointing far outside the games file.
  void writeEdges(const std::string& name) {
    fixture::writeDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI"), edgeGames());
    Bytes index = fixture::readFile(dir.file(name + ".CBI"));
    // Entries are four bytes each after a four-byte count, so game 3's starts at byte 12. Filling
    // it with 0xF0 gives an offset near four billion.
    for (int b = 0; b < 4; ++b) index[12 + b] = 0xF0;
    fixture::writeFile(dir.file(name + ".CBI"), index);
  }
  fixture::ScratchDir dir;
};

TEST_F(HeadcsvTest, NoDatabaseNamedPrintsUsage) {
  // An option alone does not count as a database, so both argument lists must end in the usage
  // text.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-RAW"}}) {
    auto r = headcsv(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the syntax line and leaves the rest open.
    EXPECT_EQ(r.err.rfind("Syntax: HEADCSV [-raw] file.cbf ...\n", 0), 0u) << r.err;
  }
}

TEST_F(HeadcsvTest, EveryColumnsEdgeAndTheDamagedGameLeftOut) {
  writeEdges("DB");
  // The file on disk is DB.CBF: the program completes the name to find it, but the first column
  // repeats the name as typed.
  auto r = headcsv({"db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeaderRow + edgeRows("db", false));
  EXPECT_EQ(r.err, "Damaged game 3: its index entry points outside the games file\n");

  // The option is accepted in any mix of case; it changes the text bytes only, so the damage
  // report must be the same.
  auto raw = headcsv({"-Raw", "db"});
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, kHeaderRow + edgeRows("db", true));
  EXPECT_EQ(raw.err, r.err);
}

TEST_F(HeadcsvTest, DatabasesInCommandLineOrderPastOneThatCannotOpen) {
  writeEdges("MY,DB");
  fixture::writeDatabase(dir.file("TWO.CBF"), dir.file("TWO.CBI"),
                         {plain("C-D", 2), plain("E-F", 1)});
  // A database that cannot be opened is reported and passed over. The status stays 0 because
  // others could be read, and the header row is not repeated between databases.
  auto r = headcsv({"two.cbf", "missing", "my,db"});
  EXPECT_EQ(r.status, 0);
  // One length serves both games, as their players texts are equally long and the result does not
  // change the record size.
  const std::string two = length(plain("C-D", 2));
  EXPECT_EQ(r.out, std::string(kHeaderRow) +
                       "two.cbf,1,C,D,Event,1990,1-0,,,,20,0,1,0," + two + "\n"
                       "two.cbf,2,E,F,Event,1990,1/2-1/2,,,,20,0,1,0," + two + "\n" +
                       edgeRows("\"my,db\"", false));
  EXPECT_EQ(r.err,
            "Cannot open file MISSING.CBF\n"
            "Damaged game 3: its index entry points outside the games file\n");
}

TEST_F(HeadcsvTest, OutputErrorsEndWithStatus1) {
  // With no database opened at all the status becomes 1, unlike the run above where one of three
  // was missing.
  auto none = headcsv({"missing", "gone"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Cannot open file MISSING.CBF\nCannot open file GONE.CBF\n");

  // Enough games for several blocks of output, all of which fail.
  ASSERT_EQ(fixture::runProgram(fixture::programPath("makesample"), {"BIG", "30000"}, dir.path())
                .status,
            0);
  // The argument after the command text becomes $0, which passes the program path without quoting
  // trouble. Each write to /dev/full fails for lack of space, and exec makes the status seen here
  // the program's own.
  auto full = fixture::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" big >/dev/full", fixture::programPath("HEADCSV")},
      dir.path());
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Cannot write the report to standard output\n"), std::string::npos)
      << full.err;
}

// Reads a CSV text by RFC 4180; false when it is malformed.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
  // Each pass of the loop below reads one field and the separator after it; a line feed also
  // closes the row.
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          // A doubled quote stands for one quote and a single one ends the field, so """Fritz""
          // Smith" reads as "Fritz" Smith.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        // A quote inside an unquoted field or a carriage return is refused, so rows must end in a
        // bare line feed.
        if (text[i] == '"' || text[i] == '\r') return false;
        field += text[i++];
      }
    }
    if (i >= text.size()) return false;  // every row ends with its line end
    row.push_back(std::move(field));
    // A moved-from string has no guaranteed content, so it is cleared before the next field is
    // appended to it.
    field.clear();
    if (text[i++] == '\n') rows.push_back(std::move(row)), row.clear();
  }
  // A text that ends just after a comma leaves a row begun but not closed, which is malformed too.
  return row.empty();
}

TEST_F(HeadcsvTest, GeneratedDatabaseGivesOneWellFormedRowPerGame) {
  ASSERT_EQ(fixture::runProgram(fixture::programPath("makesample"), {"SAMPLE", "3000"}, dir.path())
                .status,
            0);
  auto r = headcsv({"sample"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Some of the sample's names hold letters of the old code page (u-umlaut
  // 0x81), which come out in UTF-8.
  EXPECT_NE(r.out.find("M\xC3\xBCller"), std::string::npos);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(parseCsv(r.out, rows));
  ASSERT_EQ(rows.size(), 3001u);
  auto games = fixture::readDatabase(dir.file("SAMPLE.CBF"), dir.file("SAMPLE.CBI"));
  ASSERT_EQ(games.size(), 3000u);
  for (size_t k = 1; k < rows.size(); ++k) {
    const auto& row = rows[k];
    const auto& game = games[k - 1];
    ASSERT_EQ(row.size(), 15u) << k;
    EXPECT_EQ(row[1], std::to_string(k));
    // Names and source come back as stored where they are ASCII.
    bool ascii = true;
    for (unsigned char c : game.players + game.source) ascii = ascii && c < 0x80;
    if (ascii && game.players.find('-') != std::string::npos) {
      EXPECT_EQ(row[2] + "-" + row[3], game.players) << k;
      EXPECT_EQ(row[4], game.source) << k;
    }
    EXPECT_EQ(row[14], std::to_string(game.stored.size())) << k;
  }
}

}  // namespace
