// TALLIER run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Game;

// Whether the programs are built with a sanitizer that maps shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

const char kBanner[] = "\nTALLIER 0.2\n\n";
const std::string kHead =
    "Total    Win    Draw   Lose    %       Name\n"
    "===================================================\n";

Game game(const std::string& players, unsigned result) {
  Game g;
  g.players = players;
  g.result = result;
  return g;
}

class TallierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One database with every rule in it, a second with a player of the first.
    fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"),
                           {
                               game("Smith-Jones-Brown", 2),  // Black is "Jones-Brown"
                               game("-Brown", 0),             // White is the empty name
                               game("No dash at all", 2),     // skipped
                               game("Smith-Adams", 3),        // no result: other for both
                               game("Adams-Smith", 1),
                               game("adams-Adams", 9),        // any other code counts as other
                               game("Zoe-Adams", 2),
                           });
    // Names split at the first dash: here White is "Jones" and Black "Brown-Smith", both different
    // from the "Jones-Brown" of the first database.
    fixture::writeDatabase(dir.file("two.cbf"), dir.file("two.cbi"),
                           {game("Jones-Brown-Smith", 0), game("Brown-Zoe", 1)});
  }
  fixture::RunResult tallier(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("TALLIER"), args, dir.path());
  }
  // The test framework builds a new fixture object for each test, so files one test adds or cuts
  // are not seen by the next.
  fixture::ScratchDir dir;
};

// The table of ONE and two together.
const std::vector<std::string> kRows = {
    "    4,     0,     1,     1,   0.25,   \"Adams\"\n",
    "    3,     1,     1,     0,   0.75,   \"Smith\"\n",
    "    2,     1,     1,     0,   0.75,   \"Brown\"\n",
    "    2,     1,     1,     0,   0.75,   \"Zoe\"\n",
    "    1,     0,     0,     1,   0.00,   \"\"\n",
    "    1,     1,     0,     0,   1.00,   \"Brown-Smith\"\n",
    "    1,     0,     0,     1,   0.00,   \"Jones\"\n",
    "    1,     0,     0,     1,   0.00,   \"Jones-Brown\"\n",
    "    1,     0,     0,     0,   0.00,   \"adams\"\n",
};

// The rows stand by falling total, and equal totals by name in byte order, which puts the empty
// name first and "adams" after "Jones-Brown". The percentage leaves out games without a result:
// "Adams" has 4 games but just one draw and one loss, so 0.5 / 2 = 0.25. With no scored game, as
// for "adams", it is 0.00.
std::string tableOf(size_t rows) {
  std::string text = kHead;
  for (size_t r = 0; r < rows; ++r) text += kRows[r];
  return text;
}

TEST_F(TallierTest, NoArgumentPrintsUsage) {
  auto r = tallier({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: TALLIER file.cbf [-limit=num]\n"
                       "where \"file\" is the name of the ChessBase file (can use wildcards)\n"
                       "and num is the number of names to display\n\n"
                       "TALLIER *.CBF -limit=20\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(TallierTest, SumsEveryDatabaseIntoOneTable) {
  // "one" has to find ONE.CBF, so the extension is added to the name. The option is matched in
  // lower case: "-LIMIT=5" is taken for a file name and limits nothing. A file that cannot be
  // opened does not stop the run or change its status.
  auto r = tallier({"one", "missing", "-LIMIT=5", "two.cbf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, tableOf(kRows.size()));
  const std::string messages = std::string(kBanner) +
                               "Building Index..."
                               "\nReading file \"one\"\n7 games reported\n"
                               "Cannot open file MISSING.CBF\n"
                               "Cannot open file -LIMIT=5.CBF\n"
                               "\nReading file \"two.cbf\"\n2 games reported\n"
                               "\nSorting Index...\n\n\nDone in ";
  EXPECT_EQ(r.err.substr(0, messages.size()), messages) << r.err;
  // The last 9 characters are " seconds\n"; the time before them differs from run to run and is
  // not compared.
  EXPECT_EQ(r.err.substr(r.err.size() - 9), " seconds\n") << r.err;
}

TEST_F(TallierTest, LimitRule) {
  // An option may stand before or after the file names, and the last one wins. A negative number
  // sets no limit, "abc" reads as 0, and " 2x" reads as 2 because the leading space and the
  // trailing letter are passed over.
  struct Case {
    std::vector<std::string> args;
    size_t rows;
  } cases[] = {
      {{"-limit=0", "one", "two"}, 0},   {{"one", "two", "-limit=3"}, 3},
      {{"-limit=-1", "one", "two"}, 9},  {{"-limit=-7", "one", "two"}, 9},
      {{"-limit=abc", "one", "two"}, 0}, {{"-limit=99", "one", "two"}, 9},
      {{"-limit=8", "-limit= 2x", "one", "two"}, 2},
  };
  for (const Case& c : cases) {
    auto r = tallier(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tableOf(c.rows)) << c.args[0] << " " << c.args.back();
  }
}

TEST_F(TallierTest, LimitAloneStillPrintsTheEmptyTable) {
  auto r = tallier({"-limit=5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead);
  // `rfind` with position 0 matches at the start of the text or not at all, which makes this a
  // test of the prefix.
  EXPECT_EQ(r.err.rfind(std::string(kBanner) + "Building Index...\nSorting Index...\n\n\nDone in ", 0),
            0u)
      << r.err;
}

TEST_F(TallierTest, ProgressShowsNamesSoFarAndTheGameNumber) {
  std::vector<Game> games(1000, game("A-B", 1));
  // The sixth game brings in two more names, so the count goes from 2 at game 1 to 4 at game 12.
  games[5].players = "C-D";
  fixture::writeDatabase(dir.file("BIG.CBF"), dir.file("BIG.CBI"), games);
  games.resize(99);
  fixture::writeDatabase(dir.file("SMALL.CBF"), dir.file("SMALL.CBI"), games);

  auto r = tallier({"big"});
  // A line comes at game 1 and then after each 11 games. The percentage is rounded down: game 12
  // of 1000 is 1%, game 23 is 2%, and the last line falls on game 991, at 99%.
  EXPECT_NE(r.err.find("1000 games reported\n0%, 2/1\r1%, 4/12\r2%, 4/23\r"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("99%, 4/991\r\nSorting Index..."), std::string::npos) << r.err;
  auto small = tallier({"small"});
  // With 99 games there is no progress line at all.
  EXPECT_EQ(small.err.find('\r'), std::string::npos) << small.err;
}

TEST_F(TallierTest, DamagedGameIsReportedAndTheRestCounted) {
  std::vector<fixture::Bytes> records = {fixture::encodeRecord(game("A-B", 2)),
                                         fixture::encodeRecord(game("A-C", 2)),
                                         fixture::encodeRecord(game("A-D", 2))};
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  fixture::Bytes stored = fixture::readFile(dir.file("CUT.CBF"));
  stored.resize(stored.size() - 2);  // the last record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), stored);

  auto r = tallier({"cut"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Damaged game 3: its record runs past the end of the games file\n"),
            std::string::npos)
      << r.err;
  // "D" is missing and "A" has 2 games, not 3: nothing of the damaged game reaches the table.
  EXPECT_EQ(r.out, kHead +
                       "    2,     2,     0,     0,   1.00,   \"A\"\n"
                       "    1,     0,     0,     1,   0.00,   \"B\"\n"
                       "    1,     0,     0,     1,   0.00,   \"C\"\n");
}

TEST_F(TallierTest, UnwritableOutputIsAFailure) {
  // The shell takes the argument after the script as `$0`, here the path of TALLIER. `exec` puts
  // the program in the shell's place, so the status is its own. Writes to /dev/full fail as on a
  // full disk, while standard error is still captured.
  auto r = fixture::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" one >/dev/full", fixture::programPath("TALLIER")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write the report to standard output\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Done in"), std::string::npos) << r.err;
}

// Too little memory for the names: the run says so and ends with status 1
// instead of aborting, and standard output holds no table. The database is
// small, its names are many: the limit leaves room to start and to open it,
// not to count them all.
TEST_F(TallierTest, TooLittleMemoryForTheNamesIsReported) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than the limit leaves";
  std::vector<Game> games(100000);
  for (size_t g = 0; g < games.size(); ++g) {
    games[g].players = "White " + std::to_string(g) + "-Black " + std::to_string(g);
    games[g].source.clear();
  }
  fixture::writeDatabase(dir.file("MANY.CBF"), dir.file("MANY.CBI"), games);
  auto r = fixture::runProgram("/bin/sh",
                               {"-c", "ulimit -v 32000; GAMEBASE_THREADS=1 exec \"$0\" many",
                                fixture::programPath("TALLIER")},
                               dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nNot enough memory for more than "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Done in"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
