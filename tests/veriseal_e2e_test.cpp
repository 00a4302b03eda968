// VERISEAL run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nVERISEAL 0.2 (Mar  2 1996)\n";

// Four games, the third of which gets the checksum 0x77 whatever its header says. Players, ratings
// and year vary so that the records are not all alike.
std::vector<Game> threeGamesThirdDamaged() {
  std::vector<Game> games(4);
  games[0].players = "Short,N-Timman,J";
  games[1].whiteElo = 2600;
  games[2].checksum = 0x77;
  games[2].year = 1995;
  games[2].whiteElo = 2500;
  return games;
}

class VerisealTest : public ::testing::Test {
 protected:
  // Runs in the test's own directory, where the databases are written and looked up by bare name.
  fixture::RunResult veriseal(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("VERISEAL"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(VerisealTest, NoArgumentPrintsUsage) {
  auto r = veriseal({});
  EXPECT_EQ(r.status, 1);
  // rfind from position 0 can match only at the very start, so the banner has to come first.
  EXPECT_EQ(r.err.rfind(kBanner, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Syntax: VERISEAL [-practice] file.cbf \n"
                       "where \"file\" is a ChessBase database name\n"),
            std::string::npos);
  EXPECT_EQ(r.err.find("Done!"), std::string::npos);
}

TEST_F(VerisealTest, PracticeAloneSummarisesNothing) {
  // The switch is accepted in upper case. With no database named nothing is processed, yet the run
  // ends normally and the throughput must come out as 0.
  auto r = veriseal({"-PRACTICE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Practice mode on - changes will not be written\n\nDone!\n"
                       "0 bad checksum's found\nThroughput=0 games/sec\n"),
            std::string::npos)
      << r.err;
}

TEST_F(VerisealTest, CleanDatabaseStaysByteForByte) {
  fixture::writeDatabase(dir.file("CLEAN.CBF"), dir.file("CLEAN.CBI"), std::vector<Game>(3));
  Bytes games = fixture::readFile(dir.file("CLEAN.CBF"));
  Bytes index = fixture::readFile(dir.file("CLEAN.CBI"));
  auto r = veriseal({"clean"});
  EXPECT_EQ(r.status, 0);
  // The total says "fixed" outside practice mode, even when it is 0, and "found" within it.
  EXPECT_NE(r.err.find("Processing clean\n3 games reported\nDone!\n0 bad checksum's fixed\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readFile(dir.file("CLEAN.CBF")), games);
  EXPECT_EQ(fixture::readFile(dir.file("CLEAN.CBI")), index);
}

TEST_F(VerisealTest, RepairsOnlyByte13OfTheDamagedHeader) {
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), threeGamesThirdDamaged());
  auto before = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  Bytes indexBefore = fixture::readFile(dir.file("DB.CBI"));

  // The name may carry its extension and is echoed as typed, although the file is DB.CBF.
  auto r = veriseal({"db.cbf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Processing db.cbf\n4 games reported\nBad checksum in game 3\nDone!\n"
                       "1 bad checksum's fixed\nThroughput="),
            std::string::npos)
      << r.err;

  auto after = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t g = 0; g < after.size(); ++g) {
    // Bytes 0 to 12 and everything from byte 14 on must be unchanged in all four games, which
    // leaves byte 13 as the only place a repair may touch.
    for (int b = 0; b < 13; ++b) EXPECT_EQ(after[g].header.bytes[b], before[g].header.bytes[b]);
    EXPECT_EQ(Bytes(after[g].stored.begin() + 14, after[g].stored.end()),
              Bytes(before[g].stored.begin() + 14, before[g].stored.end()));
  }
  // Position 2 is game 3, whose byte 13 must now match its header. The next check compares an
  // undamaged game in full, byte 13 included.
  EXPECT_EQ(after[2].header.bytes[13], after[2].header.checksumA());
  EXPECT_EQ(after[0].stored, before[0].stored);
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBI")), indexBefore);

  // A second run over the repaired file must have nothing left to report.
  auto again = veriseal({"DB"});
  EXPECT_EQ(again.err.find("Bad checksum"), std::string::npos);
}

TEST_F(VerisealTest, PracticeModeReportsAndWritesNothingEvenWhenReadOnly) {
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), threeGamesThirdDamaged());
  Bytes games = fixture::readFile(dir.file("DB.CBF"));
  ::chmod(dir.file("DB.CBF").c_str(), 0444);
  ::chmod(dir.file("DB.CBI").c_str(), 0444);
  // Practice mode must get by with read access, as both files are now 0444.
  auto r = veriseal({"-practice", "DB"});
  EXPECT_NE(r.err.find("Bad checksum in game 3\nDone!\n1 bad checksum's found\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
  if (::geteuid() != 0) {  // root may write a read-only file
    // Without the switch the same file has to be opened for writing, which the permissions refuse,
    // so the run reports it instead of repairing game 3.
    auto real = veriseal({"DB"});
    EXPECT_NE(real.err.find("Cannot open file DB.CBF\n"), std::string::npos) << real.err;
  }
}

TEST_F(VerisealTest, GameNumbersRestartPerDatabaseAndMissingOnesAreSkipped) {
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"), threeGamesThirdDamaged());
  std::vector<Game> two(2);
  two[0].checksum = 1;
  fixture::writeDatabase(dir.file("two.cbf"), dir.file("two.cbi"), two);
  auto r = veriseal({"one", "missing", "Two"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Processing one\n4 games reported\nBad checksum in game 3\n"
                       "Processing missing\nCannot open file MISSING.CBF\n"
                       "Processing Two\n2 games reported\nBad checksum in game 1\n"
                       "Done!\n2 bad checksum's fixed\n"),
            std::string::npos)
      << r.err;
}

TEST_F(VerisealTest, DamagedFilesGiveClearMessagesAndNoCrash) {
  auto records = std::vector<Bytes>{fixture::encodeRecord(Game{}), fixture::encodeRecord(Game{})};
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes games = fixture::readFile(dir.file("CUT.CBF"));
  // The index was written for the whole file, so it still lists a second record that now ends 3
  // bytes beyond the data.
  games.resize(games.size() - 3);  // the second record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), games);
  fixture::writeFile(dir.file("TINY.CBF"), games);
  // Three bytes in place of an index. The test asks only that the message names TINY.CBI, not how
  // it is worded, and that the damage in the first database does not keep the second from being
  // tried.
  fixture::writeFile(dir.file("TINY.CBI"), Bytes{0, 0, 1});
  auto r = veriseal({"cut", "tiny"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("2 games reported\nDamaged game 2: its record runs past the end of the "
                       "games file\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("TINY.CBI"), std::string::npos) << r.err;
  EXPECT_EQ(fixture::readFile(dir.file("CUT.CBF")), games);
}

}  // namespace
