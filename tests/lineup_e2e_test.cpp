// LINEUP run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "database_writer.h"
#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nLINEUP 0.1a (Mar  2 1996)\n";
const char kDefaultEcho[] =
    "Sort Keys are:\nYear (Ascending)\nSource (Ascending)\nWhite (Ascending)\n"
    "Black (Ascending)\nResult (Ascending)\n\n";

// The timing figures vary from run to run; everything else is fixed.
std::string withoutTimes(const std::string& err) {
  // The patterns demand the exact number format, so a time without two decimals stays unreplaced
  // and fails the comparison in the caller.
  std::string out = std::regex_replace(err, std::regex("Elapsed time=[0-9]+\\.[0-9]{2} sec"),
                                       "Elapsed time=T sec");
  return std::regex_replace(out, std::regex("Throughput=[0-9]+ games/sec"),
                            "Throughput=R games/sec");
}

// `written` is the number of games that reached the output, which is lower than the number
// reported when damaged games are left out.
std::string summary(int written) {
  return std::to_string(written) +
         " games written\n\nElapsed time=T sec\nThroughput=R games/sec\n\n"
         "Sorted games are in LINEUP.CBF/CBI\n";
}

// Each game carries its number as its first move, so the output order can be
// read back.
Game numbered(int id) {
  Game g;
  // The number is stored in one byte, so a test can tell at most 256 games apart.
  g.moves = {uint8_t(id), 20, 30};
  return g;
}

class LineupTest : public ::testing::Test {
 protected:
  fixture::RunResult lineup(const std::vector<std::string>& args,
                            const fixture::RunOptions& options = {}) {
    return fixture::runProgram(fixture::programPath("LINEUP"), args, dir.path(), options);
  }
  // Names are passed in upper case and the tests then give them to the program in lower case,
  // which also checks that it finds the files.
  void writeInput(const std::string& name, const std::vector<Game>& games) {
    fixture::writeDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI"), games);
  }
  // The output, which must be a well-formed database whose records are the
  // input's records unchanged; returns their numbers in output order.
  std::vector<int> outputOrder(const std::vector<Game>& input) {
    // Works for any input built with `numbered`: the first move says which input game a record
    // claims to be, and its bytes are then compared with a fresh encoding of that game.
    std::vector<int> order;
    for (const fixture::Decoded& d :
         fixture::readDatabase(dir.file("LINEUP.CBF"), dir.file("LINEUP.CBI"))) {
      // A record without moves becomes -1, which fails the range check before it can be used as an
      // index. The number is still recorded, so the caller's order comparison fails as well.
      int id = d.moves.empty() ? -1 : d.moves[0];
      EXPECT_TRUE(id >= 0 && id < int(input.size()) &&
                  d.stored == fixture::encodeRecord(input[size_t(id)]))
          << "record " << order.size() << " is not an input record unchanged";
      order.push_back(id);
    }
    return order;
  }
  fixture::ScratchDir dir;
};

TEST_F(LineupTest, NoArgumentPrintsUsage) {
  auto r = lineup({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: LINEUP file [keys]\n"
                       "where \"file\" is a CBF file\n"
                       "and \"keys\" is one or more of\n\n"
                       "[W/w]hite\n[B/b]lack\n[S/s]ource\n[Y/y]ear\n[E/e]CO\n[R/r]esult\n"
                       "[L/l]ength\n\n"
                       "Capital letters sort in ascending order, lower-case sort descending\n"
                       "These settings can be combined as in the default setting \"YWBSR\"\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(LineupTest, DefaultKeysSortByYearSourceWhiteBlackResultAndCopyEveryGame) {
  std::vector<Game> games;
  // The returned pointer lets a caller change one more field, and only within the same statement,
  // since the next push_back may move the games.
  auto add = [&](unsigned year, const char* source, const char* players, unsigned result) {
    Game g = numbered(int(games.size()));
    g.year = year;
    g.source = source;
    g.players = players;
    g.result = result;
    games.push_back(g);
    return &games.back();
  };
  // Year 0 puts game 1 first, then comes 1990 with game 5. In 1995 Biel (2) precedes Linares,
  // where White Anand gives 4 and 7 with result 0 and then 3 with result 1. White Kasparov
  // follows, with Black Anand (6) before Karpov (0).
  add(1995, "Linares", "Kasparov-Karpov", 2);
  add(0, "Zurich", "A-B", 1);
  add(1995, "Biel", "Zed-Ann", 0);
  add(1995, "Linares", "Anand-Short", 1);
  add(1995, "Linares", "Anand-Short", 0);
  // Being deleted, having a wrong checksum or carrying an annotation must neither drop a game nor
  // change its place.
  add(1990, "Linares", "Tal-Tal", 2)->deleted = true;
  add(1995, "Linares", "Kasparov-Anand", 2)->checksum = 0x77;
  add(1995, "Linares", "Anand-Short", 0)->annotation = Bytes(300, 7);
  writeInput("MAIN", games);
  // Taken before the run to show at the end that sorting leaves the input file as it was.
  Bytes inputGames = fixture::readFile(dir.file("MAIN.CBF"));

  auto r = lineup({"main"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutTimes(r.err), std::string(kBanner) + kDefaultEcho +
                                     "8 games reported\nAllocated 0 Kilobytes\n"
                                     "Reading games...\nSorting games...\nWriting games...\n" +
                                     summary(8));
  // Games equal under every key (4 and 7) keep their database order.
  EXPECT_EQ(outputOrder(games), (std::vector<int>{1, 5, 2, 4, 7, 3, 6, 0}));
  EXPECT_EQ(fixture::readFile(dir.file("MAIN.CBF")), inputGames);
}

TEST_F(LineupTest, KeyWordsChooseKeysAndDirections) {
  struct Values {
    const char* players;
    const char* source;
    unsigned year, eco, sub, result, moveCount;
  };
  // For yW, the year 1995 holds games 1, 5 and 2 in White order, 1990 holds 4 and 0, and year 0
  // comes last with 3. Game 1 has two hyphens: its Black name is all after the first one,
  // Brenmor-Tull, which sorts before Hask, where Tull alone would sort after it.
  const Values values[] = {
      {"Tull-Hask", "Wch", 1990, 269, 10, 2, 40},
      {"Dorvalin-Brenmor-Tull", "Olympiad", 1995, 269, 5, 0, 20},
      {"Zed", "Wch", 1995, 0, 0, 1, 60},
      {"Abcdefghijklmnop-X", "Olympiad", 0, 270, 0, 2, 20},
      {"Abcdefghijklmnoz-Y", "Wch", 1990, 269, 100, 1, 255},
      {"Tull-Aben", "Wch", 1995, 1, 0, 0, 40},
  };
  std::vector<Game> games;
  for (const Values& v : values) {
    Game g = numbered(int(games.size()));
    g.players = v.players;
    g.source = v.source;
    g.year = v.year;
    g.eco = v.eco;
    g.ecoSubCode = v.sub;
    g.result = v.result;
    g.moveCount = v.moveCount;
    games.push_back(g);
  }
  writeInput("KEYS", games);

  // Games that tie under all keys of a word keep database order, as 2 and 5 do for Ys. An empty
  // word means no keys at all, not the default ones, so the games come out as they stand.
  const struct {
    const char* word;
    const char* echo;
    std::vector<int> order;
  } cases[] = {
      {"yW", "Year (Descending)\nWhite (Ascending)\n", {1, 5, 2, 4, 0, 3}},
      {"Ys", "Year (Ascending)\nSource (Descending)\n", {3, 0, 4, 2, 5, 1}},
      // No code first; sub-code 100 is compared as text: C68/10 < C68/100.
      {"E", "ECO (Ascending)\n", {2, 5, 1, 0, 4, 3}},
      // A players text without '-' has an empty Black name.
      {"B", "Black (Ascending)\n", {2, 5, 1, 0, 3, 4}},
      // White names equal in their first 15 characters fall to the next key.
      {"wbSEL",
       "White (Descending)\nBlack (Descending)\nSource (Ascending)\nECO (Ascending)\n"
       "Length (Ascending)\n",
       {2, 0, 5, 1, 4, 3}},
      {"Rl", "Result (Ascending)\nLength (Descending)\n", {5, 1, 4, 2, 0, 3}},
      {"L", "Length (Ascending)\n", {1, 3, 0, 5, 2, 4}},
      {"", "", {0, 1, 2, 3, 4, 5}},
  };
  // All runs share one directory, so each also replaces the LINEUP files the run before it left
  // there.
  for (const auto& c : cases) {
    auto r = lineup({"keys", c.word});
    EXPECT_EQ(r.status, 0) << c.word;
    // The text searched for runs from the banner to the game count, so a missing, extra or
    // misplaced key line makes it fail.
    EXPECT_NE(r.err.find(std::string(kBanner) + "Sort Keys are:\n" + c.echo +
                         "\n6 games reported\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(outputOrder(games), c.order) << c.word;
  }
}

// Keys are echoed one by one as they are accepted, so the echo stops just before the error. Seven
// keys are allowed; in WBSYERLw the eighth letter is refused for the count, although it also
// repeats White.
TEST_F(LineupTest, BadKeyWordsStopBeforeAnyFileIsOpened) {
  const struct {
    const char* word;
    const char* err;
  } cases[] = {
      {"YX", "Sort Keys are:\nYear (Ascending)\nError! Unknown Sort Key \"X\"\n"},
      {"y?", "Sort Keys are:\nYear (Descending)\nError! Unknown Sort Key \"?\"\n"},
      {"WBSYERLw",
       "Sort Keys are:\nWhite (Ascending)\nBlack (Ascending)\nSource (Ascending)\n"
       "Year (Ascending)\nECO (Ascending)\nResult (Ascending)\nLength (Ascending)\n"
       "Error! More than 7 Sort Keys\n"},
  };
  for (const auto& c : cases) {
    // No such database exists, so an error about the key instead of the file shows that the keys
    // are checked first.
    auto r = lineup({"missing", c.word});
    EXPECT_EQ(r.status, 1) << c.word;
    EXPECT_EQ(r.err, std::string(kBanner) + c.err);
    EXPECT_FALSE(fixture::fileExists(dir.file("LINEUP.CBF")));
  }
}

TEST_F(LineupTest, ProgressLinesInBothPasses) {
  std::vector<Game> games;
  for (int k = 0; k < 100; ++k) {
    games.push_back(numbered(k));
    // Years fall from 2000 to 1901, so sorting by ascending year must exactly reverse the games.
    games.back().year = 2000 - unsigned(k);
  }
  writeInput("HUNDRED", games);
  auto r = lineup({"hundred", "Y"});
  EXPECT_EQ(r.status, 0);
  std::string progress;
  char line[8];
  // With 100 games a line is due at each odd percentage, 50 lines in all. Numbers are padded to
  // two places, so the first is " 1%", and each ends in a carriage return to overwrite the one
  // before.
  for (int i = 1; i < 100; i += 2) {
    std::snprintf(line, sizeof line, "%2d%%\r", i);
    progress += line;
  }
  // The same progress text is expected twice, once while reading and once while writing.
  EXPECT_EQ(withoutTimes(r.err), std::string(kBanner) +
                                     "Sort Keys are:\nYear (Ascending)\n\n"
                                     "100 games reported\nAllocated 1 Kilobytes\n"
                                     "Reading games...\n" +
                                     progress + "Sorting games...\nWriting games...\n" +
                                     progress + summary(100));
  std::vector<int> expected;
  for (int k = 99; k >= 0; --k) expected.push_back(k);
  EXPECT_EQ(outputOrder(games), expected);
}

TEST_F(LineupTest, RecordsLongerThan64KiBAreCopiedWhole) {
  std::vector<Game> games = {numbered(0), numbered(1)};
  games[0].year = 1999;
  // This annotation, the 2000 moves and the 33-byte position together pass 65536 bytes, so a
  // record size kept in 16 bits would wrap around.
  games[0].annotation = Bytes(65535, 0xAB);
  // resize only appends, so the first move, which carries the game's number, is kept.
  games[0].moves.resize(2000, 5);
  games[0].startPosition = Bytes(33, 9);
  writeInput("LONG", games);
  // Here the name is given with its extension, which must not be added a second time.
  auto r = lineup({"LONG.CBF", "Y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(outputOrder(games), (std::vector<int>{1, 0}));
}

TEST_F(LineupTest, RunsOfLongRecordsAreCopiedWhole) {
  // Many short games and a run of long ones that sort together: the copy
  // sizes its blocks by the average record, so the long ones overflow them.
  std::vector<Game> games;
  for (int id = 0; id < 120; ++id) {
    games.push_back(numbered(id));
    // Seven years shared out by id leave many ties among the short games, so their database order
    // is tested too.
    games.back().year = 1900 + id % 7;
    if (id % 3 == 0) {
      games.back().year = 2000;
      // Every third game, 40 in all, gets over 60000 bytes, and the common year 2000 puts them
      // side by side at the end of the output. Size and fill differ from game to game, so bytes
      // taken from a neighbour would show.
      games.back().annotation = Bytes(60000 + id, uint8_t(id));
    }
  }
  writeInput("RUNS", games);
  auto r = lineup({"runs", "Y"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> expected;
  // Builds the order a stable sort gives: years ascending, and ids ascending within each year.
  for (int year : {1900, 1901, 1902, 1903, 1904, 1905, 1906, 2000})
    for (int id = 0; id < 120; ++id)
      if (int(games[size_t(id)].year) == year) expected.push_back(id);
  EXPECT_EQ(outputOrder(games), expected);
}

TEST_F(LineupTest, RecordsOutOfFileOrderAreCopiedFromWhereTheIndexPoints) {
  // The records stand in the games file last game first, and one index
  // entry is repeated: the copy cannot hold them by their offsets.
  std::vector<Game> games;
  for (int id = 0; id < 40; ++id) {
    games.push_back(numbered(id));
    // Forty games fall on the 13 years from 1950 to 1962, so each year has ties that must stay in
    // database order.
    games.back().year = 1950 + (id * 7) % 13;
  }
  std::vector<uint32_t> offsets(games.size());
  Bytes data;
  // The test and the decrement are one expression, so the unsigned k runs from 39 down to 0 and
  // the loop ends without using a wrapped value. Each offset is noted before its record is
  // appended.
  for (size_t k = games.size(); k-- > 0;) {
    offsets[k] = uint32_t(data.size());
    const Bytes record = fixture::encodeRecord(games[k]);
    data.insert(data.end(), record.begin(), record.end());
  }
  // Entry 5 now points at game 6's record, while game 5's own bytes stay in the file with no entry
  // leading to them. The list of games is changed to match, so both share year and content.
  offsets[5] = offsets[6];
  games[5] = games[6];
  // The index holds a count word, one word for each game and a closing word for the end of the
  // data, hence two more words than games.
  Bytes index(4 * (games.size() + 2));
  // The first word is the number of games plus one, 41 here, and all words are big-endian. Game
  // k's word is its offset plus k + 2: game 39, at offset 0, is stored as 41.
  gamebase::putBigEndian32(index.data(), uint32_t(games.size()) + 1);
  for (size_t k = 0; k < games.size(); ++k)
    gamebase::putBigEndian32(index.data() + 4 * (k + 1), offsets[k] + uint32_t(k) + 2);
  // The closing word follows the same rule with k equal to the number of games and the offset
  // equal to the size of the data.
  gamebase::putBigEndian32(index.data() + 4 * (games.size() + 1),
                           uint32_t(data.size() + games.size()) + 2);
  fixture::writeFile(dir.file("BACK.CBF"), data);
  fixture::writeFile(dir.file("BACK.CBI"), index);

  auto r = lineup({"back", "y"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> ids(games.size());
  for (size_t k = 0; k < ids.size(); ++k) ids[k] = int(k);
  // The lower-case key sorts by descending year, and the stable sort keeps ties in database order
  // as the program must.
  std::stable_sort(ids.begin(), ids.end(),
                   [&](int a, int b) { return games[size_t(a)].year > games[size_t(b)].year; });
  for (int& id : ids)
    if (id == 5) id = 6;  // game 5 is game 6's record
  EXPECT_EQ(outputOrder(games), ids);
}

TEST_F(LineupTest, EmptyDatabaseGivesAnEmptyOutput) {
  // The games file holds one stray byte, so the closing index word is 1 + 0 + 2 = 3. The output is
  // built afresh with no bytes, which is why its closing word is 2.
  fixture::writeFile(dir.file("NONE.CBF"), Bytes{0});
  fixture::writeFile(dir.file("NONE.CBI"), Bytes{0, 0, 0, 1, 0, 0, 0, 3});
  auto r = lineup({"none"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutTimes(r.err), std::string(kBanner) + kDefaultEcho +
                                     "0 games reported\nAllocated 0 Kilobytes\n"
                                     "Reading games...\nSorting games...\nWriting games...\n" +
                                     summary(0));
  EXPECT_EQ(fixture::readFile(dir.file("LINEUP.CBF")), Bytes{});
  EXPECT_EQ(fixture::readFile(dir.file("LINEUP.CBI")), (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST_F(LineupTest, DamagedGamesAreReportedAndLeftOut) {
  std::vector<Game> games = {numbered(0), numbered(1), numbered(2)};
  // The only game not in the default year, so the descending sort puts it first and leaves game 1
  // behind it.
  games[0].year = 1999;
  std::vector<Bytes> records;
  for (const Game& g : games) records.push_back(fixture::encodeRecord(g));
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes data = fixture::readFile(dir.file("CUT.CBF"));
  data.resize(data.size() - 2);  // the last record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), data);

  // Three games are reported, since the index lists them all, but the cut one is named while
  // reading and two are written. Leaving it out does not change the status.
  auto r = lineup({"cut", "y"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("3 games reported\nAllocated 0 Kilobytes\nReading games...\n"
                       "Damaged game 3: its record runs past the end of the games file\n"
                       "Sorting games...\nWriting games...\n2 games written\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(outputOrder(games), (std::vector<int>{0, 1}));
}

TEST_F(LineupTest, FileErrorsEndWithStatus1) {
  // The keys are echoed before the input is opened, so the file error comes after them, and no
  // output file has been created by then.
  auto missing = lineup({"missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, std::string(kBanner) + kDefaultEcho + "Cannot open file MISSING.CBF\n");
  EXPECT_FALSE(fixture::fileExists(dir.file("LINEUP.CBF")));

  // The output would replace the input: refused, and the input stays intact.
  writeInput("LINEUP", {numbered(0), numbered(1)});
  Bytes games = fixture::readFile(dir.file("LINEUP.CBF"));
  Bytes index = fixture::readFile(dir.file("LINEUP.CBI"));
  auto self = lineup({"lineup.cbf"});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, std::string(kBanner) + kDefaultEcho + "Cannot open output file LINEUP.CBF\n");
  EXPECT_EQ(fixture::readFile(dir.file("LINEUP.CBF")), games);
  EXPECT_EQ(fixture::readFile(dir.file("LINEUP.CBI")), index);
}

TEST_F(LineupTest, OutputErrorsEndWithStatus1AndNoSummary) {
  std::vector<Game> games;
  for (int k = 0; k < 20; ++k) {
    games.push_back(numbered(k));
    games.back().annotation = Bytes(500, 1);
  }
  writeInput("DB", games);

  // A directory of that name cannot be opened for writing, whoever runs the test. The failure must
  // come before any game is reported.
  ASSERT_EQ(::mkdir(dir.file("LINEUP.CBI").c_str(), 0755), 0);
  auto index = lineup({"db"});
  EXPECT_EQ(index.status, 1);
  EXPECT_NE(index.err.find("Cannot open output file LINEUP.CBI\n"), std::string::npos) << index.err;
  EXPECT_EQ(index.err.find("games reported"), std::string::npos);
  ::rmdir(dir.file("LINEUP.CBI").c_str());

  // The directory has been removed again, so this run gets as far as writing games. The
  // annotations alone come to 10000 bytes, well past the limit of 4000.
  fixture::RunOptions fullDisk;
  fullDisk.fileSizeLimit = 4000;  // room for the messages, not for the games
  auto full = lineup({"db"}, fullDisk);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Cannot write output file LINEUP.CBF"), std::string::npos) << full.err;
  // A failed write must not be followed by a message that the sorted games are ready.
  EXPECT_EQ(full.err.find("games written"), std::string::npos);
  EXPECT_EQ(full.err.find("Sorted games are in"), std::string::npos);
}

}  // namespace
