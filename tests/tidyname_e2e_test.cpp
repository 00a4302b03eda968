// TIDYNAME run as a user runs it: the program copied into a folder of its own
// with its tidyname.ini beside it, the database and side files in the
// current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nTIDYNAME 0.3a (Mar  2 1996)\n";

const char kEverySwitchOn[] =
    "[Player]\nCharSubst=1\nUserSubst=1\nPivot=1\nRemoveExtraSpaces=1\nRemoveTerminalPeriod=1\n"
    "AddComma=1\nRemove2ndInitial=1\nRemoveTrailingParen=1\nTurnPeriodIntoComma=1\n"
    "RemovePlaceHolder=1\nReverseName=1\nRemoveTitles=1\nUnparen=1\nRemoveTrailing01=1\n"
    "[Source]\nCharSubst=1\nUserSubst=1\nRemoveExtraSpaces=1\nUnparen=1\n"
    "RemoveBrokenBracket=1\nNormalizeInformant=1\nRemoveDiskTags=1\n";

// Four games: two to rewrite, one with a bad checksum, one left as it is.
std::vector<Game> sampleGames() {
  // The tests rely on the order: game 0 has something for many rules at once, game 1 must be
  // dropped, game 2 needs the side files, and game 3 must pass through untouched.
  std::vector<Game> games(4);
  games[0].players = "(GM Kasparow, G.-Karpov A)";
  games[0].source = " Linares (ESP) ,TD";
  games[0].year = 1997;
  games[0].deleted = true;
  games[0].whiteElo = 2800;
  games[0].eco = 269;
  games[0].ecoSubCode = 100;
  // These bits, like the deleted flag, ratings and opening code, have to come out of a rewrite as
  // they went in.
  games[0].extraBits10 = 0x40;
  games[0].extraBits11 = 0x40;
  games[0].annotation = {1, 2, 3, 200};
  games[0].startPosition = Bytes(33, 7);
  // This goes into the header in place of the right checksum, so it has to differ from the value
  // the game would really get.
  games[1].checksum = 0x77;
  games[1].players = "Broken-Game";
  games[2].players = "Nigel Short-Timman,J";
  games[2].source = "Manila ol";
  games[2].year = 1792;
  // A block of 300 bytes is longer than a single byte can count, so the copy has to carry the full
  // length.
  games[2].moves = Bytes(300, 0x85);
  games[3].players = "Anand,V-Topalov,V";
  games[3].source = "Dortmund";
  games[3].year = 1996;
  return games;
}

class TidynameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir.file("prog").c_str(), 0755);
    // The program sits in a subfolder but runs in `dir`. That keeps the place of its ini file
    // apart from the current folder, where the databases, side files and reports are.
    program = fixture::copyProgramTo("TIDYNAME", dir.file("prog"));
  }
  void useIni(const std::string& text) { fixture::writeText(dir.file("prog/tidyname.ini"), text); }
  // The first list opens with a comment line and the second ends its line with CR LF; the expected
  // results need both to be read properly.
  void writeSideFiles() {
    fixture::writeText(dir.file("namesub.dat"), "; names\n\"Kasparow\" = \"Kasparov\"\n");
    fixture::writeText(dir.file("placesub.dat"), "\"ol\" = \"Olympiad\"\r\n");
    fixture::writeText(dir.file("players.dat"), "Short,Nigel\n");
  }
  fixture::RunResult tidyname(const std::vector<std::string>& args,
                              const fixture::RunOptions& options = {}) {
    return fixture::runProgram(program, args, dir.path(), options);
  }
  // The standard error up to the throughput figure, and whether the figure
  // is followed by exactly `tail`.
  static std::string upToThroughput(const std::string& err) {
    // When the figure is missing, `find` gives `npos` and the whole text comes back, so the
    // comparison fails with everything in view.
    return err.substr(0, err.find("Throughput="));
  }
  static std::string afterThroughput(const std::string& err) {
    // The figure itself depends on the machine and is skipped. The marker texts keep a missing or
    // malformed figure apart from the empty string, which means that nothing follows it.
    size_t at = err.find("Throughput=");
    if (at == std::string::npos) return "<none>";
    size_t end = err.find(" games/sec\n", at);
    if (end == std::string::npos) return "<malformed>";
    // " games/sec\n" is 11 characters long.
    return err.substr(end + 11);
  }

  fixture::ScratchDir dir;
  std::string program;
};

TEST_F(TidynameTest, NoArgumentPrintsUsage) {
  auto r = tidyname({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: TIDYNAME file.cbf [-practice]\n"
                       "where \"file\" is the name of the ChessBase file\n\n"
                       "For example:\n"
                       "TIDYNAME MAINBASE.CBF\n");
}

TEST_F(TidynameTest, RealRunWritesTheRewrittenGames) {
  useIni(kEverySwitchOn);
  fixture::writeText(dir.file("tidyname.ini"), "[Player]\nCharSubst=0\n");  // not read
  writeSideFiles();
  const std::vector<Game> games = sampleGames();
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), games);
  const Bytes inputGames = fixture::readFile(dir.file("DB.CBF"));

  auto r = tidyname({"db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 preferred names loaded\n");
  EXPECT_EQ(upToThroughput(r.err), std::string(kBanner) +
                                       "\ndb\n4 games reported\nChecksum error in game 2\n"
                                       "\n\n3 games exported\n"
                                       "1 games skipped due to checksum errors\n");
  EXPECT_EQ(afterThroughput(r.err), "");
  EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), inputGames);
  EXPECT_FALSE(fixture::fileExists(dir.file("NAMES.TXT")));

  auto out = fixture::readDatabase(dir.file("TIDYNAME.CBF"), dir.file("TIDYNAME.CBI"));
  ASSERT_EQ(out.size(), 3u);
  const char* players[] = {"Kasparov,G-Karpov,A", "Short,Nigel-Timman,J", "Anand,V-Topalov,V"};
  const char* sources[] = {"Linares ESP", "Manila Olympiad", "Dortmund"};
  const unsigned years[] = {1997, 0, 1996};
  const size_t from[] = {0, 2, 3};
  for (size_t k = 0; k < 3; ++k) {
    const Game& in = games[from[k]];
    EXPECT_EQ(out[k].players, players[k]);
    EXPECT_EQ(out[k].source, sources[k]);
    gamebase::GameHeader expected = fixture::headerOf(in);
    expected.setYear(years[k]);
    expected.setPlayersLength(unsigned(out[k].players.size()));
    expected.setSourceLength(unsigned(out[k].source.size()));
    expected.setChecksum();
    EXPECT_EQ(Bytes(out[k].header.bytes, out[k].header.bytes + 14),
              Bytes(expected.bytes, expected.bytes + 14))
        << "game " << k;
    EXPECT_EQ(out[k].moves, in.moves);
    EXPECT_EQ(out[k].annotation, in.annotation);
    EXPECT_EQ(out[k].startPosition, in.startPosition);
  }
  // The stored move block of an unchanged game comes out byte for byte.
  const Bytes lastIn = fixture::encodeRecord(games[3]);
  EXPECT_EQ(out[2].stored, lastIn);

  auto check = fixture::runProgram(fixture::programPath("VERISEAL"), {"-practice", "tidyname"},
                                   dir.path());
  EXPECT_NE(check.err.find("3 games reported\nDone!\n0 bad checksum's found\n"),
            std::string::npos)
      << check.err;
}

TEST_F(TidynameTest, PracticeRunListsEveryChangeAndWritesNoDatabase) {
  useIni(kEverySwitchOn);
  writeSideFiles();
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), sampleGames());

  // The switch is accepted in capitals as well.
  auto r = tidyname({"db", "-PRACTICE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 preferred names loaded\n");
  EXPECT_EQ(upToThroughput(r.err),
            std::string(kBanner) + "Practice Mode on -- no changes are saved\n" +
                "\ndb\n4 games reported\nChecksum error in game 2\n"
                "\n\n0 games exported\n1 games skipped due to checksum errors\n");
  // Games 0 and 2 change in both fields; game 1 is skipped and game 3 has nothing to change. The
  // years that a real run clears are not counted here.
  EXPECT_EQ(afterThroughput(r.err), "2 Name fields changed\n2 Source fields changed\n");
  EXPECT_FALSE(fixture::fileExists(dir.file("TIDYNAME.CBF")));
  EXPECT_FALSE(fixture::fileExists(dir.file("TIDYNAME.CBI")));
  EXPECT_EQ(fixture::readText(dir.file("NAMES.TXT")),
            "before:  \"(GM Kasparow, G.-Karpov A)\"\n"
            "after:   \"Kasparov,G-Karpov,A\"\n\n"
            "before:  \"Nigel Short-Timman,J\"\n"
            "after:   \"Short,Nigel-Timman,J\"\n\n");
  EXPECT_EQ(fixture::readText(dir.file("PLACES.TXT")),
            "before:  \" Linares (ESP) ,TD\"\n"
            "after :  \"Linares ESP\"\n\n"
            "before:  \"Manila ol\"\n"
            "after :  \"Manila Olympiad\"\n\n");
  // Each line gives the number of uses and then the pair, with the name list before the place
  // list.
  EXPECT_EQ(fixture::readText(dir.file("subcount.txt")),
            "1,  \"Kasparow\",\"Kasparov\"\n"
            "1,  \"ol\",\"Olympiad\"\n");
}

TEST_F(TidynameTest, PracticeOnlyAsTheSecondOfTwoArguments) {
  useIni("");
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), sampleGames());
  struct {
    std::vector<std::string> args;
    bool practice;
  } cases[] = {
      {{"db", "-Practice"}, true},
      {{"db", "x", "-practice"}, false},
      {{"db", "-practice", "x"}, false},
      {{"db", "-practicex"}, false},
  };
  for (const auto& c : cases) {
    // Removes the output of the case before, so that the file's presence below tells about this
    // run.
    std::remove(dir.file("TIDYNAME.CBF").c_str());
    auto r = tidyname(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("Practice Mode on") != std::string::npos, c.practice) << c.args.back();
    EXPECT_EQ(fixture::fileExists(dir.file("TIDYNAME.CBF")), !c.practice) << c.args.back();
    // Nothing changed and no substitution switch: empty reports, no use counts.
    if (c.practice) {
      EXPECT_EQ(fixture::readText(dir.file("NAMES.TXT")), "");
      EXPECT_EQ(fixture::readText(dir.file("PLACES.TXT")), "");
      EXPECT_FALSE(fixture::fileExists(dir.file("subcount.txt")));
    }
  }
}

TEST_F(TidynameTest, SideFiles) {
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), sampleGames());
  // A missing substitution file ends the run; the place list is read first.
  useIni("[Player]\nUserSubst=1\n[Source]\nUserSubst=1\n");
  // No side files are written in this test, so both lists are missing and the message shows which
  // one is looked for first.
  auto both = tidyname({"db", "-practice"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, std::string(kBanner) + "Practice Mode on -- no changes are saved\n"
                                             "Cannot open file PLACESUB.DAT!\n");
  useIni("[Player]\nUserSubst=1\n");
  auto names = tidyname({"db"});
  EXPECT_EQ(names.status, 1);
  EXPECT_EQ(names.err, std::string(kBanner) + "Cannot open file NAMESUB.DAT!\n");
  EXPECT_FALSE(fixture::fileExists(dir.file("TIDYNAME.CBF")));

  // A missing players.dat leaves the names as they are, without a word.
  useIni("[Player]\nPivot=1\n");
  auto pivot = tidyname({"db"});
  EXPECT_EQ(pivot.status, 0);
  EXPECT_EQ(pivot.out, "");
  EXPECT_EQ(pivot.err.find("Cannot"), std::string::npos) << pivot.err;
  auto out = fixture::readDatabase(dir.file("TIDYNAME.CBF"), dir.file("TIDYNAME.CBI"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].players, "Nigel Short-Timman,J");
}

TEST_F(TidynameTest, NoGamesGivesAnEmptyDatabase) {
  useIni(kEverySwitchOn);
  writeSideFiles();
  // The index holds the single big-endian number 1, which the program reports as 0 games.
  fixture::writeFile(dir.file("NONE.CBF"), Bytes{0});
  fixture::writeFile(dir.file("NONE.CBI"), Bytes{0, 0, 0, 1});
  auto r = tidyname({"none"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(upToThroughput(r.err), std::string(kBanner) +
                                       "\nnone\n0 games reported\n\n\n0 games exported\n"
                                       "0 games skipped due to checksum errors\n");
  // The games file comes out with no bytes at all, unlike the one-byte input, and the index still
  // gets two entries.
  EXPECT_EQ(fixture::readFile(dir.file("TIDYNAME.CBF")), Bytes{});
  EXPECT_EQ(fixture::readFile(dir.file("TIDYNAME.CBI")), (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST_F(TidynameTest, UnopenableInputOrOutputStillEndsWithTheSummary) {
  useIni("");
  // The input has the very name the program gives its output, so opening the output carelessly
  // would wipe the games being read.
  fixture::writeDatabase(dir.file("TIDYNAME.CBF"), dir.file("TIDYNAME.CBI"), sampleGames());
  const Bytes input = fixture::readFile(dir.file("TIDYNAME.CBF"));
  ::mkdir(dir.file("NAMES.TXT").c_str(), 0755);  // a report that cannot be created
  const std::string practice = "Practice Mode on -- no changes are saved\n";
  const std::string summary =
      "\n\n0 games exported\n0 games skipped due to checksum errors\nThroughput=0 games/sec\n";
  // A missing input is passed over; an output that cannot be created fails
  // the run.
  struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"missing"}, "Cannot open file MISSING.CBF\n" + summary, 0},
      {{"tidyname"}, "\ntidyname\nCannot open output file TIDYNAME.CBF\n" + summary, 1},  // itself
      {{"tidyname", "-practice"},
       practice + "Cannot open output file NAMES.TXT\n" + summary +
           "0 Name fields changed\n0 Source fields changed\n",
       1},
  };
  for (const auto& c : cases) {
    auto r = tidyname(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, kBanner + c.err);
  }
  // After all three runs the input still has its bytes, including the run that was asked to write
  // over it.
  EXPECT_EQ(fixture::readFile(dir.file("TIDYNAME.CBF")), input);
}

TEST_F(TidynameTest, ProgressLinesBetweenTheGames) {
  useIni("");
  std::vector<Game> games(100);
  games[3].checksum = 0x77;
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), games);
  // 100 games: a line before every odd game number i, showing i percent;
  // the checksum message of the fourth game follows the line before it.
  std::string progress = "1%\r3%\rChecksum error in game 4\n";
  for (int i = 5; i < 100; i += 2) progress += std::to_string(i) + "%\r";
  auto r = tidyname({"db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(upToThroughput(r.err), std::string(kBanner) + "\ndb\n100 games reported\n" + progress +
                                       "\n\n99 games exported\n"
                                       "1 games skipped due to checksum errors\n");
}

TEST_F(TidynameTest, DamagedRecordIsLeftOutAndNamed) {
  useIni("");
  std::vector<Bytes> records;
  for (const Game& g : sampleGames()) records.push_back(fixture::encodeRecord(g));
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes games = fixture::readFile(dir.file("CUT.CBF"));
  // The default move block is 4 bytes and nothing follows it, so the cut leaves the header and
  // texts whole and takes 3 bytes of the moves.
  games.resize(games.size() - 3);  // the last record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), games);
  auto r = tidyname({"cut"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("4 games reported\nChecksum error in game 2\n"
                       "Damaged game 4: its record runs past the end of the games file\n"
                       "\n\n2 games exported\n"),
            std::string::npos)
      << r.err;
  // Of the 4 games, one falls to its checksum and one to the cut, which leaves 2 in a database
  // that must still be well formed.
  EXPECT_EQ(fixture::readDatabase(dir.file("TIDYNAME.CBF"), dir.file("TIDYNAME.CBI")).size(), 2u);
}

TEST_F(TidynameTest, FullDiskEndsWithStatusOneAndNoSuccessLine) {
  useIni("");
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), sampleGames());
  fixture::RunOptions options;
  // Games 0 and 2 alone need 99 + 343 = 442 bytes, counting 14 for each header, so the output
  // cannot fit. The input is written by the test itself and is not under the limit.
  options.fileSizeLimit = 400;  // room for the messages, not for the database
  auto r = tidyname({"db"}, options);
  // By default, going over the limit ends a process with a signal, which would show as 128 or
  // more. A status of 1 means that the program met the failed write and ended by itself.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write output file TIDYNAME.CBF"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("games exported"), std::string::npos) << r.err;
}

}  // namespace
