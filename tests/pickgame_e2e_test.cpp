// PICKGAME run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "fixture.h"
#include "game_database.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nPICKGAME 0.3 (Mar  2 1996)\n";
// Printed after the banner both for too few arguments and for a run without a search criterion.
const char kUsage[] =
    "Syntax: PICKGAME [options] [files]\n"
    "where options specify the patterns to look for, including:\n"
    "-name=Name (for example -name=Dorvalin)\n"
    "-source=Source (for example -source=Bundesliga)\n"
    "-year=FirstYear-SecondYear (for example -year=1990-1994)\n"
    "-length=MinLength-MaxLength (for example -length=20-30)\n"
    "-eco=FirstECO-LastECO (for example -eco=C68-C69)\n"
    "-result=result (for example -result=WD)\n"
    "-elo=MinElo-MaxElo (for example -elo=2200-2400)\n"
    "and \"file\" is the name of the ChessBase file\n\n"
    "These options may be combined, for example:\n"
    "PICKGAME -name=Tull MAINBASE.CBF\n"
    "PICKGAME -eco=C30-C34 -result=W -length=0-10 MAINBASE.CBF\n\n"
    "You can also use DOS wildcards for the file name like this:\n"
    "PICKGAME -result=WB -name=Brenmor *.CBF\n"
    "You can also delete the exported games from the source database like this:\n"
    "PICKGAME -result=WB -name=Brenmor -delete *.CBF\n";
// Expected after the echoed criteria and before the first database is processed.
const char kDeleteNotice[] = "\nExported games will be deleted from source database\n\n";

// The default result, 2, is a White win, so these games match -result=W unless a test passes
// another value.
Game game(const std::string& players, unsigned year, unsigned result = 2) {
  Game g;
  g.players = players;
  g.year = year;
  g.result = result;
  return g;
}

// The throughput figure varies from run to run.
std::string withoutThroughput(const std::string& err) {
  // Only the digits may vary. If the wording around them changes, nothing is replaced and the
  // exact comparison in the test fails.
  return std::regex_replace(err, std::regex("Throughput=[0-9]+ games/sec"),
                            "Throughput=N games/sec");
}

// Holds the placeholder N, so it can only be compared with text that went through
// withoutThroughput.
std::string summary(int exported) {
  return "\n\n" + std::to_string(exported) +
         " games exported\nThroughput=N games/sec\n\nExported games are in PICKGAME.CBF/CBI\n";
}

// Each test has its own folder, which is also where the program creates PICKGAME.CBF and
// PICKGAME.CBI. Tests can therefore check for the output's absence without clearing up after one
// another.
class PickgameTest : public ::testing::Test {
 protected:
  // The options carry limits on the run, such as the file size limit that stands in for a full
  // disk.
  fixture::RunResult pickgame(const std::vector<std::string>& args,
                              const fixture::RunOptions& options = {}) {
    return fixture::runProgram(fixture::programPath("PICKGAME"), args, dir.path(), options);
  }
  void writeDb(const std::string& name, const std::vector<Game>& games) {
    fixture::writeDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI"), games);
  }
  std::vector<fixture::Decoded> output() {
    return fixture::readDatabase(dir.file("PICKGAME.CBF"), dir.file("PICKGAME.CBI"));
  }
  // Collects the bytes of each record as they lie in the file, so that copies can be compared byte
  // for byte and not just by their decoded fields.
  std::vector<Bytes> storedRecords(const std::string& name) {
    std::vector<Bytes> records;
    for (auto& d : fixture::readDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI")))
      records.push_back(d.stored);
    return records;
  }
  fixture::ScratchDir dir;
};

TEST_F(PickgameTest, UsageWhenTooFewArgumentsOrNoCriterion) {
  writeDb("MAINBASE", {Game{}});
  // The first two have too few arguments. The third has enough, but -delete is no criterion. In
  // the last, lower-case result letters select nothing, so again no criterion is left.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-name=Tull"}, {"-delete", "MAINBASE.CBF"}, {"-result=wd", "mainbase"}};
  for (const auto& args : cases) {
    auto r = pickgame(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kBanner) + kUsage) << args.size();
    // Usage errors must be found before the output is created, or a mistyped command would replace
    // the result of an earlier run.
    EXPECT_FALSE(fixture::fileExists(dir.file("PICKGAME.CBF")));
  }
}

TEST_F(PickgameTest, MalformedOptionEndsTheRunBeforeAnythingIsCreated) {
  writeDb("DB", {Game{}});
  struct Case {
    std::vector<std::string> args;
    std::string messages;
  };
  // Options are handled from left to right and each valid one is echoed at once, so the messages
  // show how far the run came. The last case fails on its first option, so no notice about
  // deleting appears.
  const Case cases[] = {
      {{"-name=Tull", "-year=1990", "db"},
       "Search for Player containing \"Tull\"\nSyntax error in option \"-year=1990\"\n"},
      {{"-result=W", "-source=", "db"},
       "Search for Result=White Wins\nMissing search string in \"-source=\" option!\n"},
      {{"-name=", "-delete", "db"}, "Missing search string in \"-name=\" option!\n"},
  };
  const Bytes games = fixture::readFile(dir.file("DB.CBF"));
  for (const Case& c : cases) {
    auto r = pickgame(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner + c.messages);
    EXPECT_FALSE(fixture::fileExists(dir.file("PICKGAME.CBF")));
  }
  // The last case asks for deletion, so the source is compared as well as the output's absence.
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games);
}

TEST_F(PickgameTest, ExportsMatchingGamesOfSeveralDatabasesInCommandLineOrder) {
  // Each part fits a 16-bit length, but 40000 + 30000 bytes together do not, so a record size kept
  // in 16 bits would be cut.
  Game big = game("Tull,J-Brenmor,K", 1993);
  big.moves = Bytes(40000, 7);
  big.annotation = Bytes(30000, 9);  // a record longer than 65535 bytes
  Game setUp = game("Brenmor,K-Tull,J", 1991, 0);
  setUp.startPosition = Bytes(33, 3);
  Game deleted = game("Tull,J-Ames,P", 1990, 1);
  deleted.deleted = true;
  deleted.checksum = 0x55;  // neither the checksum nor the mark is consulted
  // For Tull in 1990-1995 the second, fourth and fifth match. The first is a year too early and
  // the third is spelt in lower case, since the name search respects case. The fifth, from 1990,
  // shows that the lower bound is included, as the 1995 game in two.cbf does for the upper.
  writeDb("ONE", {game("Tull,J-Ames,P", 1989), big, game("tull,j-Ames,P", 1992), setUp,
                  deleted});
  fixture::writeDatabase(dir.file("two.cbf"), dir.file("two.cbi"),
                         {game("Ames,P-Tull,J", 1995), game("Ames,P-Carr,B", 1994)});
  const auto one = storedRecords("ONE");
  const auto two = fixture::readDatabase(dir.file("two.cbf"), dir.file("two.cbi"));
  const Bytes oneFile = fixture::readFile(dir.file("ONE.CBF"));

  // ONE is named twice and exported twice, which makes 3 + 1 + 3 = 7 games. A missing database is
  // reported and the run goes on with status 0.
  auto r = pickgame({"-name=Tull", "-year=1990-1995", "one", "missing", "Two.cbf", "ONE.CBF"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) +
                "Search for Player containing \"Tull\"\n"
                "Search for Year range 1990-1995\n"
                "Processing \"one\"\n5 games reported\n"
                "Cannot open file MISSING.CBF\n"
                "Processing \"Two.cbf\"\n2 games reported\n"
                "Processing \"ONE.CBF\"\n5 games reported\n" +
                summary(7));

  const std::vector<Bytes> expected = {one[1], one[3], one[4], two[0].stored,
                                       one[1], one[3], one[4]};
  auto out = output();
  // Stops the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(out.size(), expected.size());
  Bytes games;
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].stored, expected[k]) << "game " << k + 1;
    games.insert(games.end(), expected[k].begin(), expected[k].end());
  }
  // The games file must be the records end to end, with no header, gap or trailing bytes, which
  // comparing them one at a time would not show.
  EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBF")), games);
  // Without -delete the source must stay as it was, even after being read twice.
  EXPECT_EQ(fixture::readFile(dir.file("ONE.CBF")), oneFile);
}

TEST_F(PickgameTest, ProgressLineCountsTheExportsOfTheWholeRun) {
  // Three matches come first, so the counts shown for the second database start from 3 and not
  // from 0. So small a database prints no progress line of its own.
  writeDb("SMALL", std::vector<Game>(3, game("A-B", 1990)));
  std::vector<Game> many;
  // Counting from 0, the even games are White wins, so 125 of the 250 match.
  for (int i = 0; i < 250; ++i) many.push_back(game("A-B", 1990, i % 2 == 0 ? 2 : 1));
  writeDb("BIG", many);

  auto r = pickgame({"-result=W", "small", "big"});
  EXPECT_EQ(r.status, 0);
  // 250 games: step 3, lines before games 1, 4, 7, ...; the even games match.
  std::string progress;
  // Before game i, counted from 0, (i + 1) / 2 even games have been passed. For i = 4 these are
  // games 0 and 2, so the line reads 1%,5: 400 / 250 cut to 1, and 3 + 2 exports.
  for (int i = 1; i < 250; i += 3)
    progress += std::to_string(i * 100 / 250) + "%," + std::to_string(3 + (i + 1) / 2) + "\r";
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) + "Search for Result=White Wins\n" +
                "Processing \"small\"\n3 games reported\n" +
                "Processing \"big\"\n250 games reported\n" + progress + summary(128));
  EXPECT_EQ(output().size(), 128u);
}

TEST_F(PickgameTest, DeleteMarksTheExportedGamesInTheSourceOnly) {
  Game alreadyDeleted = game("C-D", 1990);
  alreadyDeleted.deleted = true;
  writeDb("DB", {game("A-B", 1990), game("A-B", 1990, 0), alreadyDeleted,
                 game("A-B", 1990, 1)});
  writeDb("HELD", {game("A-B", 1990)});
  const auto before = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  const Bytes index = fixture::readFile(dir.file("DB.CBI"));
  const Bytes held = fixture::readFile(dir.file("HELD.CBF"));
  // Another program reading HELD keeps it from being opened for writing.
  gamebase::GameDatabase reader;
  ASSERT_TRUE(reader.open(dir.file("HELD"), gamebase::Access::Read, gamebase::Visits::InOrder));

  auto r = pickgame({"-result=W", "-delete", "db", "held"});
  reader.close();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) + "Search for Result=White Wins\n" + kDeleteNotice +
                "Processing \"db\"\n4 games reported\nCannot open file HELD.CBF\n"
                "HELD.CBF is in use by another program\n" +
                summary(2));

  // The exported copies are the records as they were, unmarked.
  auto out = output();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].stored, before[0].stored);
  EXPECT_FALSE(out[0].header.isDeleted());
  EXPECT_EQ(out[1].stored, before[2].stored);

  // In the source only the header of the newly exported game changed.
  auto after = fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"));
  ASSERT_EQ(after.size(), 4u);
  const auto& marked = after[0].header;
  EXPECT_TRUE(marked.isDeleted());
  EXPECT_TRUE(marked.checksumValid());
  for (int b = 0; b < 13; ++b)
    EXPECT_EQ(marked.bytes[b], before[0].header.bytes[b] | (b == 10 ? 0x80 : 0)) << b;
  EXPECT_EQ(Bytes(after[0].stored.begin() + 14, after[0].stored.end()),
            Bytes(before[0].stored.begin() + 14, before[0].stored.end()));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(after[k].stored, before[k].stored) << k;
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBI")), index);
  EXPECT_EQ(fixture::readFile(dir.file("HELD.CBF")), held);
}

TEST_F(PickgameTest, OnlyOptionsWritesAnEmptyDatabase) {
  // Two arguments and one criterion satisfy the usage check, although no database is named. The
  // run then succeeds with nothing to read.
  auto r = pickgame({"-name=x", "-delete"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err), std::string(kBanner) +
                                          "Search for Player containing \"x\"\n" +
                                          kDeleteNotice + summary(0));
  EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBF")), Bytes{});
  // Index entries are four bytes, high byte first. Entry 0 holds the number of games plus one, so
  // an empty database has 1 there, followed by its end entry.
  EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBI")), (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST_F(PickgameTest, RefusesAnInputThatIsItsOwnOutput) {
  writeDb("PICKGAME", {game("A-B", 1990), game("C-D", 1991)});
  writeDb("OTHER", {game("A-B", 1990)});
  const Bytes games = fixture::readFile(dir.file("PICKGAME.CBF"));
  const Bytes index = fixture::readFile(dir.file("PICKGAME.CBI"));
  const Bytes other = fixture::readFile(dir.file("OTHER.CBF"));
  // The output is recognised by the file it leads to, not by its spelling: a plain name, a
  // relative path without extension and a full path in other letter case are all refused.
  const std::vector<std::vector<std::string>> cases = {
      {"-name=A", "PICKGAME.CBF"},
      {"-name=A", "-delete", "other", "./pickgame"},
      {"-name=A", dir.file("Pickgame.cbf")},
  };
  for (const auto& args : cases) {
    auto r = pickgame(args);
    EXPECT_EQ(r.status, 1);
    // No database is announced as processed, so every input is compared with the output before the
    // first one is read. In the second case that protects OTHER, which comes first and would
    // otherwise have had its game marked.
    EXPECT_EQ(r.err, std::string(kBanner) + "Search for Player containing \"A\"\n" +
                         "Cannot open output file PICKGAME.CBF\n");
    EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBF")), games);
    EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBI")), index);
    EXPECT_EQ(fixture::readFile(dir.file("OTHER.CBF")), other);
  }
}

TEST_F(PickgameTest, OutputThatCannotBeCreatedEndsTheRun) {
  // A folder under the output's name makes creating the file fail whatever the user's rights are,
  // root included. Both halves of the pair are tried.
  for (const std::string blocked : {"PICKGAME.CBF", "PICKGAME.CBI"}) {
    // A folder for each round, so that the obstacle of the first round does not also stop the
    // second.
    fixture::ScratchDir run;
    fixture::writeDatabase(run.file("DB.CBF"), run.file("DB.CBI"), {game("A-B", 1990)});
    ASSERT_EQ(::mkdir(run.file(blocked).c_str(), 0755), 0);
    auto r = fixture::runProgram(fixture::programPath("PICKGAME"), {"-delete", "-year=0-3000", "db"},
                                 run.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kBanner) + "Search for Year range 0-3000\n" +
                         "Cannot open output file " + blocked + "\n");
    auto db = fixture::readDatabase(run.file("DB.CBF"), run.file("DB.CBI"));
    ASSERT_EQ(db.size(), 1u);
    // The year range takes in the only game and -delete is given, so the game would be marked if
    // the run got as far as the database.
    EXPECT_FALSE(db[0].header.isDeleted());
  }
}

TEST_F(PickgameTest, FullDiskFailsTheRunWithoutTheSuccessSummary) {
  std::vector<Game> games(50, game("A-B", 1990));
  for (auto& g : games) g.moves = Bytes(100, 1);
  writeDb("DB", games);
  fixture::RunOptions options;
  // Fifty records with 100 bytes of moves each need more than 5000 bytes, so the games file meets
  // the limit part-way through the export.
  options.fileSizeLimit = 2000;
  auto r = pickgame({"-name=A", "-year=1990-1990", "db"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write output file PICKGAME.CBF"), std::string::npos) << r.err;
  // The failure may show only when buffered data is written out, so the closing summary has to
  // wait until the output is complete.
  EXPECT_EQ(r.err.find("games exported"), std::string::npos) << r.err;
  // The index never got its game count, so the output is no database.
  const Bytes index = fixture::readFile(dir.file("PICKGAME.CBI"));
  ASSERT_GE(index.size(), 4u);
  EXPECT_EQ(Bytes(index.begin(), index.begin() + 4), (Bytes{0, 0, 0, 0}));
}

// Marks are made only once the copies are known to be on disk. If they were made while exporting,
// a full disk would leave games marked as deleted with no copy anywhere.
TEST_F(PickgameTest, GamesWhoseCopiesWereLostAreNotDeleted) {
  std::vector<Game> games(50, game("A-B", 1990));
  for (auto& g : games) g.moves = Bytes(100, 1);
  writeDb("DB", games);
  const Bytes before = fixture::readFile(dir.file("DB.CBF"));
  fixture::RunOptions options;
  options.fileSizeLimit = 2000;
  auto r = pickgame({"-name=A", "-delete", "db"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write output file PICKGAME.CBF"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("50 exported games are not deleted from DB.CBF\n"), std::string::npos)
      << r.err;
  // Comparing the whole file shows that not even the games whose copies fitted under the limit
  // were marked.
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), before);
}

TEST_F(PickgameTest, DamagedGamesAreReportedAndLeftAlone) {
  // Encoded here and not through writeDb, so that the size of the first record is known when the
  // file is compared at the end.
  std::vector<Bytes> records = {fixture::encodeRecord(game("A-B", 1990)),
                                fixture::encodeRecord(game("A-B", 1990))};
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes games = fixture::readFile(dir.file("CUT.CBF"));
  // The index is left as it was and still points at the second record; only that record's last two
  // bytes are gone.
  games.resize(games.size() - 2);  // the second record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), games);

  auto r = pickgame({"-name=A", "-delete", "cut"});
  // A damaged game is reported and skipped, but it does not make the run a failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) + "Search for Player containing \"A\"\n" + kDeleteNotice +
                "Processing \"cut\"\n2 games reported\n"
                "Damaged game 2: its record runs past the end of the games file\n" +
                summary(1));
  auto out = output();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].stored, records[0]);
  Bytes after = fixture::readFile(dir.file("CUT.CBF"));
  // The first record is left out because -delete changes its header. Everything from the cut
  // record on must be untouched, mark and checksum included.
  EXPECT_EQ(Bytes(after.begin() + long(records[0].size()), after.end()),
            Bytes(games.begin() + long(records[0].size()), games.end()));
}

}  // namespace
