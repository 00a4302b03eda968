// TWINHUNT run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "fixture.h"
#include "game_database.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

// The start of stderr when the level is radical and there is no TWINHUNT.CFG in the directory. The
// practice test compares it in full, so a changed default weight fails there, and the scores
// quoted in these tests rest on the same weights.
const char kHead[] =
    "\n\nTWINHUNT 0.2 (32-bit) (Mar  2 1996)\n"
    "Using \"Radical\" method\n\n"
    "Cannot open TWINHUNT.CFG -- Using default scoring\n"
    "Weights are:\nVariationBonus=3\nCommentsBonus=1\nPlayersBonus=1\nSourceBonus=1\n"
    "YearBonus=8\nEloBonus=4\nResultBonus=8\nECOBonus=1\n\n";

// Follows the banner, or the complaint about a bad level. The command line tests compare it to the
// last character.
const char kUsage[] =
    "Syntax: TWINHUNT level data.cbf [-v or -p]\n"
    "where data.cbf is a ChessBase database\n"
    "and level is either conservative, liberal or radical\n"
    "You can -v for Verbose Mode or -p for Practice Mode\n";

// Stands in TWINHUNT.OUT between the lines for one main line and those for the next.
const char kSeparator[] = "-------------------------------\n";

// Eight games around two main lines, A and B. With the default weights the
// bare four-move games score 3 * (4 - 40) + 15 + 5 + 8 + 8 = -72.
//   1 A            -72
//   2 B            -72
//   3 A, rated     -64
//   4 A, deleted; 5 A, start position; 6 A, bad checksum: never compared
//   7 B with a variation added: -60
//   8 A, another year: -72
std::vector<Game> mixedGames() {
  const Bytes a = {10, 20, 30, 40};
  const Bytes b = {11, 21, 31, 41};
  std::vector<Game> games(8);
  for (Game& g : games) g.moves = a;
  games[1].moves = b;
  games[2].whiteElo = 2500;
  games[2].blackElo = 2450;
  games[3].deleted = true;
  games[4].startPosition = Bytes(33, 7);
  games[5].checksum = 0x77;
  games[5].players = "Other-Players";
  // Without the stretch from 255 to 128 this is main line B. Eight move bytes instead of four
  // raise the first term to 3 * (8 - 40) = -96, and -96 + 36 gives the -60 above.
  games[6].moves = {11, 21, 255, 5, 6, 128, 31, 41};
  // The other year and source leave the score as it was, but make this a copy that only the
  // radical level picks.
  games[7].year = 1991;
  games[7].source = "Other";
  return games;
}

// Replaces the two lines that vary from run to run, so that the rest of stderr can be compared
// exactly. The pattern wants both lines in this form, one after the other; if either changes,
// nothing is replaced and the comparison fails.
std::string withoutTimes(const std::string& err) {
  static const std::regex times("Elapsed time was [0-9]+\\.[0-9][0-9] seconds\nThroughput=[0-9]+ games/sec\n");
  return std::regex_replace(err, times, "<times>\n");
}

// gtest builds a new object of this class for each test, so a test has its own ScratchDir and sees
// no report, configuration or deletion marks from another.
class TwinhuntTest : public ::testing::Test {
 protected:
  // Hands dir.path() to the runner, so that a bare name such as db refers to the files the test
  // has put in dir.
  fixture::RunResult twinhunt(const std::vector<std::string>& args, const fixture::RunOptions& options = {}) {
    return fixture::runProgram(fixture::programPath("TWINHUNT"), args, dir.path(), options);
  }
  void writeMixed() { fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), mixedGames()); }
  Bytes games() { return fixture::readFile(dir.file("DB.CBF")); }
  Bytes index() { return fixture::readFile(dir.file("DB.CBI")); }
  fixture::ScratchDir dir;
};

TEST_F(TwinhuntTest, PracticeRunListsTheGamesWritesTheReportAndChangesNothing) {
  writeMixed();
  const Bytes gamesBefore = games(), indexBefore = index();
  auto r = twinhunt({"radical", "db", "-P"});
  EXPECT_EQ(r.status, 0);
  // The figures hang together: 8 games less one deleted, one with a start position and one with a
  // bad checksum leave 5 compared, and 3 of 5 is 60.00%. The counter overwrites itself with a
  // carriage return, so its steps are all still in the captured text.
  EXPECT_EQ(withoutTimes(r.err),
            std::string(kHead) +
                "Practice mode on\n\n"
                "First, we make a CRC index for games in db\n"
                "8 games reported\n"
                "Allocated 0 Kilobytes for index\n"
                "\rNext, we need to sort the index.  This may take a while!\n"
                "\rNow, we start looking for duplicates.  I'll count how many we find\n"
                "1  \r2  \r3  \r"
                "3 duplicates found\n"
                "Delete game 1\nDelete game 2\nDelete game 8\n"
                "\rWe are Done!\n\n"
                "<times>\n"
                "5 games compared\n"
                "1 games skipped because they were already marked as deleted\n"
                "1 games skipped because of start positions\n"
                "1 games skipped because of checksum errors\n\n"
                "3 duplicates found\n"
                "60.00% duplication\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(games(), gamesBefore);
  EXPECT_EQ(index(), indexBefore);

  // Scores print as unsigned 32-bit numbers. Within a main line the keeper
  // follows the winner; the order of the two main lines is the checksums'.
  const std::string runA = "1 (4294967224) vs 3 (4294967232) Delete 1\n"
                           "3 (4294967232) vs 8 (4294967224) Delete 8\n";
  // Game 7 at -60 beats game 2 at -72, so game 2 loses whichever of them comes first.
  const std::string runB1 = "2 (4294967224) vs 7 (4294967236) Delete 2\n";
  const std::string runB2 = "7 (4294967236) vs 2 (4294967224) Delete 2\n";
  const std::string report = fixture::readText(dir.file("TWINHUNT.OUT"));
  // Either main line may come first and the B pair may stand either way round, which makes four
  // valid reports. In runA game 3 wins at -64 and is then held against game 8.
  EXPECT_TRUE(report == runA + kSeparator + runB1 || report == runA + kSeparator + runB2 ||
              report == runB1 + kSeparator + runA || report == runB2 + kSeparator + runA)
      << report;
}

TEST_F(TwinhuntTest, EachLevelPicksItsOwnGames) {
  writeMixed();
  struct Case {
    const char* level;
    const char* method;
    const char* deleted;
  };
  // Each level adds to the one before. Conservative takes game 1, which lacks only the ratings of
  // game 3; liberal adds game 2, whose copy has a variation; radical adds game 8, where year and
  // source differ. The mixed spelling checks that level names match in any letter case.
  const Case cases[] = {
      {"CONSERVATIVE", "Conservative", "1 duplicates found\nDelete game 1\n"},
      {"LiBeRaL", "Liberal", "2 duplicates found\nDelete game 1\nDelete game 2\n"},
      {"radical", "Radical", "3 duplicates found\nDelete game 1\nDelete game 2\nDelete game 8\n"},
  };
  for (const Case& c : cases) {
    // Practice mode leaves the database unmarked, so the next level starts from the same eight
    // games.
    auto r = twinhunt({c.level, "DB.CBF", "-p"});
    EXPECT_EQ(r.status, 0) << c.level;
    EXPECT_NE(r.err.find(std::string("Using \"") + c.method + "\" method\n\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.deleted), std::string::npos) << r.err;
  }
}

TEST_F(TwinhuntTest, RealRunMarksExactlyTheListedGamesAndASecondRunFindsNone) {
  writeMixed();
  const auto before = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  const Bytes indexBefore = index();
  auto r = twinhunt({"radical", "db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("ECOBonus=1\n\nFirst, we make"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("3 duplicates found\nFinally, we mark as deleted the duplicate games\n"
                       "\rWe are Done!\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fixture::fileExists(dir.file("TWINHUNT.OUT")));

  const auto after = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t g = 0; g < after.size(); ++g) {
    const bool marked = g == 0 || g == 1 || g == 7;
    if (!marked) {
      EXPECT_EQ(after[g].stored, before[g].stored) << "game " << g + 1;
      continue;
    }
    EXPECT_TRUE(after[g].header.isDeleted()) << "game " << g + 1;
    EXPECT_EQ(after[g].header.bytes[13], after[g].header.checksumA()) << "game " << g + 1;
    for (int b = 0; b < 13; ++b)
      EXPECT_EQ(after[g].header.bytes[b], before[g].header.bytes[b] | (b == 10 ? 0x80 : 0));
    EXPECT_EQ(Bytes(after[g].stored.begin() + 14, after[g].stored.end()),
              Bytes(before[g].stored.begin() + 14, before[g].stored.end()));
  }
  EXPECT_EQ(index(), indexBefore);

  auto again = twinhunt({"radical", "db"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("I'll count how many we find\nNo duplicates found\n"), std::string::npos)
      << again.err;
  EXPECT_EQ(again.err.find("We are Done"), std::string::npos);
}

TEST_F(TwinhuntTest, WeightsComeFromTheConfigurationFile) {
  writeMixed();
  // The weights expected below show how this file is read: names match in any letter case, a
  // carriage return does no harm, the second YearBonus line does not replace the 20, zero and
  // negative values are taken, and a line without a weight is passed over. The lower case file
  // name is found as well.
  fixture::writeText(dir.file("twinhunt.cfg"),
                     "yearbonus=20\r\nYearBonus = 30\nEloBonus=-5\nVariationBonus=0\nno weight\n");
  // VariationBonus=0 removes the negative term, so the scores in this report are positive and
  // print as themselves.
  auto r = twinhunt({"radical", "db", "-v"});
  EXPECT_EQ(r.status, 0);
  // Weights must follow directly on the method line, without the message about default scoring.
  // The weights that the file does not set keep their defaults.
  EXPECT_NE(r.err.find("method\n\nWeights are:\nVariationBonus=0\nCommentsBonus=1\nPlayersBonus=1\n"
                       "SourceBonus=1\nYearBonus=20\nEloBonus=-5\nResultBonus=8\nECOBonus=1\n\n"
                       "Verbose mode on\n\nFirst"),
            std::string::npos)
      << r.err;
  // Game 3's ratings now cost it 10 points, so game 1 (15 + 5 + 20 + 8) stays.
  EXPECT_NE(fixture::readText(dir.file("TWINHUNT.OUT")).find("1 (48) vs 3 (38) Delete 3\n"),
            std::string::npos);
}

TEST_F(TwinhuntTest, CommandLineMistakesEndWithStatus1) {
  // With a single argument the usage text follows the banner at once, before any method or weights
  // are printed.
  auto none = twinhunt({"radical"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, std::string("\n\nTWINHUNT 0.2 (32-bit) (Mar  2 1996)\n") + kUsage);

  auto unknown = twinhunt({"fast", "db"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            std::string("\n\nTWINHUNT 0.2 (32-bit) (Mar  2 1996)\nUnknown option: \"fast\"\n") + kUsage);

  // A missing database is noticed only after the method and weights have been printed. The message
  // shows the name in upper case with .CBF added.
  auto missing = twinhunt({"liberal", "mainbase"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ECOBonus=1\n\nCannot open file MAINBASE.CBF\n"), std::string::npos)
      << missing.err;
}

// One game for each reason to skip leaves nothing to sort or compare. That counts as finding no
// duplicates, with status 1 and nothing in the report.
TEST_F(TwinhuntTest, NothingToCompareFindsNoDuplicates) {
  std::vector<Game> games(3);
  games[0].deleted = true;
  games[1].startPosition = Bytes(33, 1);
  games[2].checksum = 3;
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), games);
  auto r = twinhunt({"radical", "db", "-v"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("3 games reported\nAllocated 0 Kilobytes for index\n"
                       "\rNext, we need to sort the index.  This may take a while!\n"
                       "\rNow, we start looking for duplicates.  I'll count how many we find\n"
                       "No duplicates found\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readText(dir.file("TWINHUNT.OUT")), "");
}

// A directory named TWINHUNT.OUT makes opening the report for writing fail even for root, which a
// change of permissions would not. Without it this run would mark games 1, 2 and 8, so the
// unchanged games file shows that it stops before that.
TEST_F(TwinhuntTest, ReportThatCannotBeCreatedEndsWithoutDuplicates) {
  writeMixed();
  const Bytes before = games();
  ::mkdir(dir.file("TWINHUNT.OUT").c_str(), 0755);
  auto blocked = twinhunt({"radical", "db", "-v"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("count how many we find\nCannot open output file TWINHUNT.OUT\n"
                             "No duplicates found\n"),
            std::string::npos)
      << blocked.err;
  EXPECT_EQ(games(), before);
}

// 200 games in 100 pairs of copies: games 2k + 1 and 2k + 2 share their moves.
std::vector<Game> hundredPairs() {
  std::vector<Game> games(200);
  // For k = 4 and k = 5 this gives {2, 3}, a line no other pair has. The values end at 100, below
  // the 128 and 255 that enclose the variation in mixedGames().
  for (size_t k = 0; k < games.size(); ++k) games[k].moves = {uint8_t(k / 2), uint8_t(k / 2 + 1)};
  return games;
}

TEST_F(TwinhuntTest, FullDiskForTheReportStopsTheRunBeforeMarking) {
  fixture::writeDatabase(dir.file("BIG.CBF"), dir.file("BIG.CBI"), hundredPairs());
  const Bytes before = fixture::readFile(dir.file("BIG.CBF"));
  fixture::RunOptions fullDisk;
  // A duplicate takes a report line of at least 42 bytes, so 100 of them need 4200 or more even
  // without the separators.
  fullDisk.fileSizeLimit = 4000;  // room for the console output, not for the report
  auto full = twinhunt({"conservative", "big", "-v"}, fullDisk);
  EXPECT_EQ(full.status, 1);
  // The count reaches 100 before the failure is reported. The missing total and the unchanged file
  // then show that the run ends before the marking step, which -v without -p would otherwise
  // reach.
  EXPECT_NE(full.err.find("100  \rCannot write file TWINHUNT.OUT\n"), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find("duplicates found"), std::string::npos) << full.err;
  EXPECT_EQ(fixture::readFile(dir.file("BIG.CBF")), before);
}

TEST_F(TwinhuntTest, AReportFromAnEarlierRunIsReplacedWhole) {
  // The report is written over an earlier one in place: whatever that held,
  // longer or shorter, only the new report is left; so also when the run
  // stops for want of room, with what it could write.
  fixture::writeDatabase(dir.file("BIG.CBF"), dir.file("BIG.CBI"), hundredPairs());
  fixture::RunOptions fullDisk;
  fullDisk.fileSizeLimit = 4000;
  const struct {
    const char* name;
    fixture::RunOptions options;
  } runs[] = {{"complete", {}}, {"short of room", fullDisk}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    ::unlink(dir.file("TWINHUNT.OUT").c_str());
    // This run follows the unlink, so it gives the model of a report written where none was.
    // Practice mode leaves the database alone, so the repeats below work on the same games.
    const auto fresh = twinhunt({"conservative", "big", "-p"}, run.options);
    const std::string expected = fixture::readText(dir.file("TWINHUNT.OUT"));
    ASSERT_FALSE(expected.empty());
    // 20000 bytes are more than either report, so any leftover tail would show, and they also
    // exceed the 4000 byte limit of the second run. 10 bytes are fewer than the report, and the
    // last file is empty.
    for (const std::string& earlier : {std::string(20000, 'z'), std::string(10, 'z'), std::string()}) {
      fixture::writeText(dir.file("TWINHUNT.OUT"), earlier);
      const auto again = twinhunt({"conservative", "big", "-p"}, run.options);
      EXPECT_EQ(again.status, fresh.status);
      EXPECT_EQ(withoutTimes(again.err), withoutTimes(fresh.err));
      EXPECT_EQ(fixture::readText(dir.file("TWINHUNT.OUT")), expected) << earlier.size() << " bytes before";
    }
  }
}

TEST_F(TwinhuntTest, DatabaseHeldByAReaderIsComparedButNotMarked) {
  writeMixed();
  const Bytes before = games();
  // Another program reads the database: reading is shared, marking is not.
  gamebase::GameDatabase reader;
  ASSERT_TRUE(reader.open(dir.file("DB"), gamebase::Access::Read, gamebase::Visits::InOrder));
  auto r = twinhunt({"radical", "db"});
  reader.close();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Finally, we mark as deleted the duplicate games\nCannot open file DB.CBF\n"
                       "DB.CBF is in use by another program\n\rWe are Done!\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(games(), before);
}

TEST_F(TwinhuntTest, LargerDatabaseShowsProgressWhileIndexingAndMarking) {
  fixture::writeDatabase(dir.file("BIG.CBF"), dir.file("BIG.CBI"), hundredPairs());
  auto r = twinhunt({"conservative", "big"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("200 games reported\nAllocated 3 Kilobytes for index\n0%\r2%\r3%\r"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("99  \r100  \r100 duplicates found\n"
                       "Finally, we mark as deleted the duplicate games\n1%\r3%\r5%\r"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("200 games compared\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n100 duplicates found\n50.00% duplication\n"), std::string::npos) << r.err;
  auto after = fixture::readDatabase(dir.file("BIG.CBF"), dir.file("BIG.CBI"));
  // Equal scores keep the first game of a pair, so the odd zero-based positions, games 2, 4 and so
  // on, are the marked ones. Numbers up to 200 fit in one byte, so the byte order used by the sort
  // is numeric order here.
  for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].header.isDeleted(), k % 2 == 1) << k;
}

TEST_F(TwinhuntTest, MainLineSharedByHalfTheDatabaseIsFoundWhole) {
  // 1500 copies of one game among 1500 games of main lines of their own:
  // one run holds half the index, and the sort must order it by the game
  // numbers alone.
  std::vector<Game> games(3000);
  std::vector<uint32_t> copies;
  for (uint32_t k = 0; k < games.size(); ++k) {
    if (k % 2 == 0) {
      copies.push_back(k + 1);
    } else {
      // The last two bytes together identify k: 2345 gives {10, 20, 45, 23}. Neither reaches 128.
      games[k].moves = {10, 20, uint8_t(k % 100), uint8_t(k / 100)};
    }
  }
  fixture::writeDatabase(dir.file("CROWD.CBF"), dir.file("CROWD.CBI"), games);
  auto r = twinhunt({"radical", "crowd", "-p"});
  EXPECT_EQ(r.status, 0);
  // Within the run the copies follow the byte images of their numbers,
  // least significant byte first; all score alike, so the first keeps.
  std::vector<uint32_t> order = copies;
  // Comparing the swapped values compares the lowest byte first. 257 is stored as 01 01 00 00 and
  // 3 as 03 00 00 00, so 257 comes before 3.
  std::sort(order.begin(), order.end(),
            [](uint32_t a, uint32_t b) { return __builtin_bswap32(a) < __builtin_bswap32(b); });
  ASSERT_EQ(order[0], 1u);
  const std::string report = fixture::readText(dir.file("TWINHUNT.OUT"));
  // The report opens with "1 (", so the score runs from position 3 to the closing bracket. Taking
  // it from the report keeps the test independent of what a default Game scores.
  const std::string score = report.substr(3, report.find(')') - 3);
  std::string expected, deleted;
  for (size_t k = 1; k < order.size(); ++k)
    expected += "1 (" + score + ") vs " + std::to_string(order[k]) + " (" + score + ") Delete " +
                std::to_string(order[k]) + "\n";
  // The console lists the losers by game number, not in the order of the report. The 1500 copies
  // less the one kept make 1499.
  for (size_t k = 1; k < copies.size(); ++k) deleted += "Delete game " + std::to_string(copies[k]) + "\n";
  // A separator follows unless the run is at the end of the index.
  EXPECT_TRUE(report == expected || report == expected + kSeparator) << report.substr(0, 200);
  EXPECT_NE(r.err.find("1499 duplicates found\n" + deleted + "\rWe are Done!"), std::string::npos);
}

TEST_F(TwinhuntTest, DamagedGamesAreNamedAndLeftOut) {
  std::vector<Bytes> records;
  for (const Game& g : mixedGames()) records.push_back(fixture::encodeRecord(g));
  // A ninth, sound record goes behind the mixed games. The index is written while the file is
  // whole, so it still covers this record after the cut.
  records.push_back(fixture::encodeRecord(Game{}));
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes cut = fixture::readFile(dir.file("CUT.CBF"));
  cut.resize(cut.size() - 2);  // the last record runs past the end
  fixture::writeFile(dir.file("CUT.CBF"), cut);
  auto r = twinhunt({"radical", "cut", "-p"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("9 games reported\nAllocated 0 Kilobytes for index\n"
                       "Damaged game 9: its record runs past the end of the games file\n"),
            std::string::npos)
      << r.err;
  // The same three games as with the whole file: the damaged one neither joins a comparison nor
  // stops the run.
  EXPECT_NE(r.err.find("Delete game 1\nDelete game 2\nDelete game 8\n\rWe are Done"), std::string::npos);
  EXPECT_EQ(fixture::readFile(dir.file("CUT.CBF")), cut);
}

}  // namespace
