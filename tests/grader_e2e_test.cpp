// GRADER run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nGRADER 0.1\n\n";

// A rating list with a replaced block, CR LF line ends in one block and a
// last line without a line end (read like the others).
const char kGraderDat[] =
    "\"Anand,V\"\n1995 2725\n1996 2735\n\n"
    "\"Short,N\"\n1995 2500\n\n"
    "\"Kasparov,G\"\r\n1995 2805\r\n\r\n"
    "\"Short,N\"\n1995 2655\n\n"
    "\"Low,L\"\n1995 1600\n\n"
    "\"Top,T\"\n1995 3000\n\n"
    "\"Undated\"\n   0 2400\n\n"
    "\"Code,C\"\n1995 2505\n\n"
    "\"Code,D\"\n1995 2503\n\n"
    "\"Spaced \"\n1995 2350\n1996 2360";
const char kLoaded[] = "12 ratings loaded for 10 players\n\n";

// A rating of 0 stands for none, which is what GRADER fills in.
Game game(const char* players, unsigned year, unsigned white = 0, unsigned black = 0) {
  Game g;
  g.players = players;
  g.year = year;
  g.whiteElo = white;
  g.blackElo = black;
  return g;
}

std::vector<Game> ratingGames() {
  std::vector<Game> games = {
      game("Anand,V-Short,N", 1995),              // 0: both found
      game("Anand,V-Short,N", 1996, 2500),        // 1: White rated, Black not listed for 1996
      game("Kasparov,G-Anand,V", 1995, 0, 2600),  // 2: bad checksum, White found
      game("Anand,V Short,N", 1995),              // 3: no hyphen
      game("Low,L-Top,T", 1995),                  // 4: 1600 counts as none, 3000 as code 255
      game("Undated-Nobody", 0),                  // 5: year 0 matches the entry for year 0
      game("Code,C-Code,D", 1995),                // 6: 2505 is code 181, 2503 rounds down
      game("Spaced -X", 1995),                    // 7: the trailing space is part of the name
      game("Spaced -X", 1996),                    // 8: the last line, without line end
      game("Spaced-X", 1995),                     // 9
  };
  games[2].checksum = 0x77;
  games[2].extraBits10 = 0x40;
  games[2].extraBits11 = 0x40;
  games[6].eco = 269;
  games[6].ecoSubCode = 100;
  return games;
}

const char kPracticeLines[] =
    "0 Anand,V (1995) -> 2725\n"
    "0 Short,N (1995) -> 2655\n"
    "2 Kasparov,G (1995) -> 2805\n"
    "4 Low,L (1995) -> 1600\n"
    "4 Top,T (1995) -> 3000\n"
    "5 Undated (0) -> 2400\n"
    "6 Code,C (1995) -> 2505\n"
    "6 Code,D (1995) -> 2503\n"
    "7 Spaced  (1995) -> 2350\n"
    "8 Spaced  (1996) -> 2360\n";

// The output without its last line, the elapsed time, which it checks.
std::string withoutElapsedTime(const std::string& err) {
  // Anchored at the end, so the elapsed time must be the very last line; the seconds vary from run
  // to run and cannot be compared.
  static const std::regex last("Elapsed Time = [0-9]+ seconds\n$");
  EXPECT_TRUE(std::regex_search(err, last)) << err;
  return std::regex_replace(err, last, "");
}

// Every byte of both files is as before, except bytes 8, 9 and 13 of the
// decoded headers of the games in `changed`, which carry a valid checksum.
void expectOnlyRatingsChanged(const std::vector<fixture::Decoded>& before, const Bytes& indexBefore,
                              const std::string& games, const std::string& index,
                              const std::set<size_t>& changed) {
  // Ratings are replaced inside the headers, so no record moves and the index has to stay the same
  // byte for byte.
  EXPECT_EQ(fixture::readFile(index), indexBefore);
  auto after = fixture::readDatabase(games, index);
  ASSERT_EQ(after.size(), before.size());
  for (size_t g = 0; g < after.size(); ++g) {
    // Compares everything behind the 14 header bytes in its stored form, for changed and unchanged
    // games alike.
    EXPECT_EQ(Bytes(after[g].stored.begin() + 14, after[g].stored.end()),
              Bytes(before[g].stored.begin() + 14, before[g].stored.end()))
        << "game " << g;
    if (!changed.count(g)) {
      EXPECT_EQ(after[g].stored, before[g].stored) << "game " << g;
      continue;
    }
    for (int b = 0; b < 14; ++b) {
      // Bytes 8 and 9 hold the codes of White's and Black's ratings, and 13 the checksum over the
      // header.
      if (b == 8 || b == 9 || b == 13) continue;
      EXPECT_EQ(after[g].header.bytes[b], before[g].header.bytes[b]) << "game " << g;
    }
    EXPECT_EQ(after[g].header.bytes[13], after[g].header.checksumA()) << "game " << g;
  }
}

class GraderTest : public ::testing::Test {
 protected:
  fixture::RunResult grader(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("GRADER"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(GraderTest, NoArgumentPrintsUsage) {
  auto r = grader({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: GRADER [-practice] file\n"
                       "where \"file\" is the name of the ChessBase file\n\n"
                       "GRADER MAINBASE.CBF\n");
}

TEST_F(GraderTest, MissingRatingListIsNamedAndEndsTheRun) {
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), ratingGames());
  Bytes games = fixture::readFile(dir.file("DB.CBF"));
  for (const char* first : {"db", "-practice"}) {
    auto r = grader({first, "db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kBanner) + "Cannot load file grader.dat\n");
  }
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
}

TEST_F(GraderTest, AddsMissingRatingsInPlace) {
  fixture::writeText(dir.file("grader.dat"), kGraderDat);
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), ratingGames());
  auto before = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  Bytes indexBefore = fixture::readFile(dir.file("DB.CBI"));

  auto r = grader({"db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutElapsedTime(r.err), std::string(kBanner) + kLoaded +
                                           "Processing DB.CBF\n10 games reported\n"
                                           "\n\n10 ratings added\n");
  EXPECT_EQ(r.out, "");

  expectOnlyRatingsChanged(before, indexBefore, dir.file("DB.CBF"), dir.file("DB.CBI"),
                           {0, 2, 4, 5, 6, 7, 8});
  auto after = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(after[0].header.whiteElo(), 2725u);
  EXPECT_EQ(after[0].header.blackElo(), 2655u);
  EXPECT_EQ(after[2].header.whiteElo(), 2805u);
  EXPECT_EQ(after[2].header.blackElo(), 2600u);
  EXPECT_EQ(after[4].header.bytes[8], 0);
  EXPECT_EQ(after[4].header.bytes[9], 255);
  EXPECT_EQ(after[5].header.whiteElo(), 2400u);
  EXPECT_EQ(after[6].header.bytes[8], 181);
  EXPECT_EQ(after[6].header.blackElo(), 2500u);
  EXPECT_EQ(after[7].header.whiteElo(), 2350u);
  EXPECT_EQ(after[8].header.whiteElo(), 2360u);
  EXPECT_EQ(after[1].header.blackElo(), 0u);
}

TEST_F(GraderTest, PracticeListsTheSameAndWritesNothing) {
  fixture::writeText(dir.file("grader.dat"), kGraderDat);
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), ratingGames());
  Bytes games = fixture::readFile(dir.file("DB.CBF"));
  Bytes index = fixture::readFile(dir.file("DB.CBI"));

  auto r = grader({"-PRACTICE", "DB.cbf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutElapsedTime(r.err),
            std::string(kBanner) + kLoaded +
                "Practice mode on - changes will not be written\n\n"
                "Processing DB.CBF\n10 games reported\n" +
                kPracticeLines + "\n\n10 ratings added\n");
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBI")), index);
}

TEST_F(GraderTest, SeveralDatabasesRestartTheNumbering) {
  // Names in the list may stand in single quotes as well as double ones.
  fixture::writeText(dir.file("grader.dat"), "'A'\n1990 2400\n\n");
  std::vector<Game> hundred(100, game("-", 1990));
  // The same player on both sides, so game 99 is reported twice, once for each colour.
  hundred[99] = game("A-A", 1990);
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"), hundred);
  fixture::writeDatabase(dir.file("two.cbf"), dir.file("two.cbi"), {game("X-A", 1990)});
  // Encoded one by one so that the length of the first record is known when the files are compared
  // below.
  auto records = std::vector<Bytes>{fixture::encodeRecord(game("A-B", 1990)),
                                    fixture::encodeRecord(game("A-B", 1990))};
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes cut = fixture::readFile(dir.file("CUT.CBF"));
  // Only the games file is shortened; the index still lists two games, so the damage shows when
  // the second is read.
  cut.resize(cut.size() - 3);  // the second record runs past the end
  fixture::writeFile(dir.file("CUT.CBF"), cut);

  // Only a leading -practice is an option; the second one is taken for a file name and reported as
  // missing.
  auto r = grader({"-practice", "one", "missing", "-practice", "Two", "cut"});
  EXPECT_EQ(r.status, 0);
  std::string progress;
  // A hundred games give fifty progress marks, 1%, 3% and so on to 99%; the databases of one and
  // two games give none.
  for (int p = 1; p < 100; p += 2) progress += std::to_string(p) + "%\r";
  // Files that are missing or damaged do not stop the run or change its status. The four ratings
  // are two from ONE and one each from TWO and CUT. Game lines count from 0 in every database,
  // while the damage message counts from 1.
  EXPECT_EQ(withoutElapsedTime(r.err),
            std::string(kBanner) + "1 ratings loaded for 1 players\n\n" +
                "Practice mode on - changes will not be written\n\n"
                "Processing ONE.CBF\n100 games reported\n" +
                progress +
                "99 A (1990) -> 2400\n99 A (1990) -> 2400\n"
                "Cannot open file MISSING.CBF\n"
                "Cannot open file -PRACTICE.CBF\n"
                "Processing TWO.CBF\n1 games reported\n0 A (1990) -> 2400\n"
                "Processing CUT.CBF\n2 games reported\n0 A (1990) -> 2400\n"
                "Damaged game 2: its record runs past the end of the games file\n"
                "\n\n4 ratings added\n");

  auto real = grader({"cut"});
  EXPECT_EQ(real.status, 0);
  Bytes after = fixture::readFile(dir.file("CUT.CBF"));
  // From the second record on, the cut file must be untouched by the real run: a record that runs
  // past the end is not written to.
  EXPECT_EQ(Bytes(after.begin() + long(records[0].size()), after.end()),
            Bytes(cut.begin() + long(records[0].size()), cut.end()));
}

}  // namespace
