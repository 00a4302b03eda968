// MENDER run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nMENDER 0.1 (Dec 24 1995)\n";

// The limit, comment and blank lines between the names, and a last name
// without a line end.
const char kMenderDat[] =
    "2600\r\n"
    "; players known to play above the limit\n"
    "Kasparov\r\n"
    "\n"
    "  indented lines are comments too\n"
    "Anand";

// Only names, source and ratings matter to these tests; the other fields keep the fixture's
// defaults.
Game game(const char* players, unsigned white, unsigned black, const char* source = "Event") {
  Game g;
  g.players = players;
  g.source = source;
  g.whiteElo = white;
  g.blackElo = black;
  return g;
}

std::vector<Game> menderGames() {
  // A rating is cleared when it is above the limit and no listed name occurs in the player's name.
  // The match need not be at the start: "G. Kasparov" and "Jones-Anand,V" are both covered. White
  // ends at the first hyphen, so game 4 pairs Smith,J with Jones-Anand,V.
  std::vector<Game> games = {
      game("Kasparov,G-Short,N", 2800, 2650, "Linares"),  // 0: Black cleared
      game("Nobody,A-Nobody,B", 2600, 2605),              // 1: the limit itself stays
      game("G. Kasparov-V. Anand", 2800, 2750),           // 2: both covered
      game("Kasparov,G Short,N", 2800, 2800),             // 3: no hyphen, not checked
      game("Smith,J-Jones-Anand,V", 2700, 2700, "Open"),  // 4: bad checksum; Black covered
      game("Top,T-Low,L", 2700, 2700),                    // 5: both cleared
  };
  // The wrong checksum does not keep the game from being fixed, and the fix replaces it with a
  // valid one.
  games[4].checksum = 0x77;
  // These bits and the ECO values below fill header bytes that a change of rating must carry over
  // untouched.
  games[4].extraBits10 = 0x40;
  games[4].extraBits11 = 0x40;
  games[4].eco = 500;
  games[4].ecoSubCode = 127;
  // Deleted games are checked like the others.
  games[5].deleted = true;
  return games;
}

// Games are numbered from 0, White comes before Black, and the rating shown is the one being
// cleared. Five lines for four games: the closing count is of ratings, so game 5 adds two.
const char kReport[] =
    "0) 2650 Short,N : Linares\n"
    "1) 2605 Nobody,B : Event\n"
    "4) 2700 Smith,J : Open\n"
    "5) 2700 Top,T : Event\n"
    "5) 2700 Low,L : Event\n";

// The output without its elapsed-time line, which it checks.
std::string withoutElapsedTime(const std::string& err) {
  // The pattern is tied to the end of the text, so anything printed after the elapsed time fails
  // the check.
  static const std::regex last("Elapsed Time=[0-9]+ seconds\n\n$");
  EXPECT_TRUE(std::regex_search(err, last)) << err;
  return std::regex_replace(err, last, "");
}

// Every byte of both files is as before, except bytes 8, 9 and 13 of the
// decoded headers of the games in `changed`, which carry a valid checksum.
void expectOnlyRatingsChanged(const std::vector<fixture::Decoded>& before, const Bytes& indexBefore,
                              const std::string& games, const std::string& index,
                              const std::set<size_t>& changed) {
  // A rating is replaced within its record and no record changes size, so the index must stay
  // identical.
  EXPECT_EQ(fixture::readFile(index), indexBefore);
  auto after = fixture::readDatabase(games, index);
  // Leaves this function when the counts differ, since the loop below uses one index for both
  // lists. The calling test goes on.
  ASSERT_EQ(after.size(), before.size());
  for (size_t g = 0; g < after.size(); ++g) {
    // The first 14 bytes are the header; the rest of the record is compared as stored, for changed
    // and unchanged games alike.
    EXPECT_EQ(Bytes(after[g].stored.begin() + 14, after[g].stored.end()),
              Bytes(before[g].stored.begin() + 14, before[g].stored.end()))
        << "game " << g;
    // An unlisted game must match to the last byte, header included, so it may not be rewritten
    // even with equal ratings.
    if (!changed.count(g)) {
      EXPECT_EQ(after[g].stored, before[g].stored) << "game " << g;
      continue;
    }
    for (int b = 0; b < 14; ++b) {
      // Bytes 8 and 9 hold the two ratings and byte 13 the checksum, which has to follow any
      // change to them.
      if (b == 8 || b == 9 || b == 13) continue;
      EXPECT_EQ(after[g].header.bytes[b], before[g].header.bytes[b]) << "game " << g;
    }
    EXPECT_EQ(after[g].header.bytes[13], after[g].header.checksumA()) << "game " << g;
  }
}

class MenderTest : public ::testing::Test {
 protected:
  fixture::RunResult mender(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("MENDER"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(MenderTest, NoArgumentPrintsUsage) {
  auto r = mender({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: MENDER file\n"
                       "where \"file\" is the name of the ChessBase file\n\n"
                       "MENDER [-practice] MAINBASE.CBF\n");
}

TEST_F(MenderTest, UnusableSideFileEndsTheRunFirst) {
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), menderGames());
  Bytes games = fixture::readFile(dir.file("DB.CBF"));
  // No mender.dat exists yet. Practice mode needs the list as well, because it reports the same
  // ratings.
  auto missing = mender({"-practice", "db"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, std::string(kBanner) + "Cannot load file mender.dat\n");

  // A limit of zero, a name where the number belongs and an empty file all get the same message,
  // and the run ends before the database is processed.
  for (const char* content : {"0\nKasparov\n", "Kasparov\n", ""}) {
    fixture::writeText(dir.file("mender.dat"), content);
    auto r = mender({"db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kBanner) +
                         "First line of mender.dat must be lowest rating covered\n")
        << content;
  }
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
}

TEST_F(MenderTest, ClearsUncoveredRatingsInPlace) {
  fixture::writeText(dir.file("mender.dat"), kMenderDat);
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), menderGames());
  auto before = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  Bytes indexBefore = fixture::readFile(dir.file("DB.CBI"));

  auto r = mender({"db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kReport);
  EXPECT_EQ(withoutElapsedTime(r.err), std::string(kBanner) +
                                           "Processing file \"db\"\n6 games reported\n"
                                           "\n5 ratings fixed\n");

  // Games 2 and 3 are missing from the set: in one both players are covered, and the other has no
  // hyphen to split the names at.
  expectOnlyRatingsChanged(before, indexBefore, dir.file("DB.CBF"), dir.file("DB.CBI"),
                           {0, 1, 4, 5});
  auto after = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  ASSERT_EQ(after.size(), 6u);
  // Only the uncovered side is cleared: Kasparov keeps 2800 while his opponent's 2650 goes to 0.
  EXPECT_EQ(after[0].header.whiteElo(), 2800u);
  EXPECT_EQ(after[0].header.blackElo(), 0u);
  // Exactly the limit of 2600, and only ratings above it are cleared.
  EXPECT_EQ(after[1].header.whiteElo(), 2600u);
  EXPECT_EQ(after[4].header.whiteElo(), 0u);
  EXPECT_EQ(after[4].header.blackElo(), 2700u);
  EXPECT_EQ(after[5].header.bytes[8], 0);
  EXPECT_EQ(after[5].header.bytes[9], 0);

  // A cleared rating is 0 and so below the limit, which leaves a second run nothing to report.
  auto again = mender({"DB"});
  EXPECT_EQ(again.out, "");
}

TEST_F(MenderTest, PracticeReportsTheSameAndWritesNothing) {
  fixture::writeText(dir.file("mender.dat"), kMenderDat);
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), menderGames());
  Bytes games = fixture::readFile(dir.file("DB.CBF"));
  Bytes index = fixture::readFile(dir.file("DB.CBI"));

  // Practice mode gives the same report and the same count of ratings fixed, though both files
  // must stay as they were.
  auto r = mender({"-Practice", "db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kReport);
  EXPECT_EQ(withoutElapsedTime(r.err), std::string(kBanner) +
                                           "Practice mode on - changes will not be written\n\n"
                                           "Processing file \"db\"\n6 games reported\n"
                                           "\n5 ratings fixed\n");
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBI")), index);

  // The option with no file is not a usage error: the run goes through with no database and ends
  // with status 0.
  auto alone = mender({"-PRACTICE"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(withoutElapsedTime(alone.err), std::string(kBanner) +
                                               "Practice mode on - changes will not be written\n\n"
                                               "\n0 ratings fixed\n");
}

TEST_F(MenderTest, SeveralDatabasesRestartTheNumbering) {
  fixture::writeText(dir.file("mender.dat"), "2500\n");
  std::vector<Game> hundred(100, game("A-B", 2400, 2400));
  hundred[99] = game("A-B", 2505, 2400);
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"), hundred);
  fixture::writeDatabase(dir.file("two.cbf"), dir.file("two.cbi"), {game("C-D", 2400, 2600)});
  auto records = std::vector<Bytes>{fixture::encodeRecord(game("E-F", 2600, 0)),
                                    fixture::encodeRecord(game("G-H", 2600, 0))};
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes cut = fixture::readFile(dir.file("CUT.CBF"));
  cut.resize(cut.size() - 3);  // the second record runs past the end
  fixture::writeFile(dir.file("CUT.CBF"), cut);

  auto r = mender({"one", "Two", "cut"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "99) 2505 A : Event\n0) 2600 D : Event\n0) 2600 E : Event\n");
  std::string progress;
  for (int p = 1; p < 100; p += 2) progress += std::to_string(p) + "%\r";
  EXPECT_EQ(withoutElapsedTime(r.err),
            std::string(kBanner) + "Processing file \"one\"\n100 games reported\n" + progress +
                "Processing file \"Two\"\n1 games reported\n"
                "Processing file \"cut\"\n2 games reported\n"
                "Damaged game 2: its record runs past the end of the games file\n"
                "\n3 ratings fixed\n");
  Bytes after = fixture::readFile(dir.file("CUT.CBF"));
  EXPECT_EQ(Bytes(after.begin() + long(records[0].size()), after.end()),
            Bytes(cut.begin() + long(records[0].size()), cut.end()));
  EXPECT_EQ(fixture::readDatabase(dir.file("two.cbf"), dir.file("two.cbi"))[0].header.blackElo(),
            0u);
}

}  // namespace
