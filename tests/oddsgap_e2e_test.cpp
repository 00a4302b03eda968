// ODDSGAP run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Game;

const char kBanner[] = "\n\nODDSGAP 0.1\n\n";
// The length of this heading is also the offset at which the empty-table test starts walking the
// rows.
const std::string kHead =
    "Delta  Win%   Draw%  Lose% Score% Theory% Games\n"
    "===============================================\n";

// Result codes are seen from White: 2 is a win, 1 a draw, 0 a loss and 3 no result. Fields not set
// here keep the defaults of Game.
Game game(unsigned whiteElo, unsigned blackElo, unsigned result) {
  Game g;
  g.whiteElo = whiteElo;
  g.blackElo = blackElo;
  g.result = result;
  return g;
}

// GoogleTest builds a new fixture object for each test, so every test runs the program in its own
// ScratchDir.
class OddsgapTest : public ::testing::Test {
 protected:
  fixture::RunResult oddsgap(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("ODDSGAP"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(OddsgapTest, NoArgumentPrintsUsage) {
  auto r = oddsgap({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: ODDSGAP file\n"
                       "where \"file\" is the name of the ChessBase file\n\n"
                       "ODDSGAP MAINBASE.CBF\n");
  EXPECT_EQ(r.out, "");
}

// Five games count: the first three and the last of ONE, plus the single game of X. Names are
// given in lower case and without extension, and must still find both ONE.CBF and x.cbf.
TEST_F(OddsgapTest, CountsOnlyRatedDecidedGamesWithinRange) {
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"),
                         {
                             game(2400, 2000, 2),  // +400
                             game(2000, 2400, 0),  // -400
                             game(2400, 2000, 1),
                             game(2405, 2000, 2),  // 405: out of range
                             game(2400, 0, 2),     // one rating missing
                             game(2200, 2200, 3),  // no result
                             game(2200, 2200, 1),
                         });
  fixture::writeDatabase(dir.file("x.cbf"), dir.file("x.cbi"), {game(1900, 1900, 2)});
  auto r = oddsgap({"one", "missing", "x"});
  EXPECT_EQ(r.status, 0);

  // The whole table: the one of no games, checked row by row below, with the
  // three rows that received games.
  fixture::writeDatabase(dir.file("BARE.CBF"), dir.file("BARE.CBI"), {game(0, 0, 2)});
  std::string expected = oddsgap({"bare"}).out;
  // At 400 there is one win and one draw, so the score is (1 + 0.5) / 2 = 75.0. The theory column
  // is the Elo expectation, 1 / (1 + 10^(-400/400)) = 90.9.
  for (const char* row : {"-400,   0.0,   0.0, 100.0,   0.0,   9.1,  1\n",
                          "   0,  50.0,  50.0,   0.0,  75.0,  50.0,  2\n",
                          " 400,  50.0,  50.0,   0.0,  75.0,  90.9,  2\n"}) {
    // The first five characters are the delta and its comma, and the leading newline ties the
    // match to the start of a line. A failed find gives npos, and npos + 1 wraps to 0, which the
    // assertion below catches.
    size_t at = expected.find("\n" + std::string(row, 5)) + 1;
    ASSERT_NE(at, 0u) << row;
    expected.replace(at, expected.find('\n', at) + 1 - at, row);
  }
  EXPECT_EQ(r.out, expected);

  const std::string messages = std::string(kBanner) +
                               "Processing ONE.CBF\n7 games reported\n"
                               "Cannot open file MISSING.CBF\n"
                               "Processing X.CBF\n1 games reported\n"
                               "5 games counted\n"
                               "Elapsed Time=";
  // The elapsed time differs between runs, so only the text before it and the ten characters after
  // it are compared.
  EXPECT_EQ(r.err.rfind(messages, 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 10), " seconds\n\n") << r.err;
}

TEST_F(OddsgapTest, EmptyTableStillHasEveryRow) {
  fixture::writeDatabase(dir.file("BARE.CBF"), dir.file("BARE.CBI"), std::vector<Game>(100));
  auto r = oddsgap({"bare"});
  EXPECT_EQ(r.status, 0);
  const std::string empty = ",   0.0,   0.0,   0.0,   0.0, ";
  size_t rows = 0;
  for (size_t at = kHead.size(); at < r.out.size(); at = r.out.find('\n', at) + 1, ++rows) {
    std::string row = r.out.substr(at, r.out.find('\n', at) - at);
    // Skips the four-character delta and stops before the theory column, which varies by row even
    // without games.
    EXPECT_EQ(row.substr(4, empty.size()), empty) << row;
    EXPECT_EQ(row.substr(row.size() - 4), ",  0") << row;
  }
  // Deltas from -400 to 400 in steps of 5 give 800 / 5 + 1 = 161 rows.
  EXPECT_EQ(rows, 161u);
  EXPECT_NE(r.out.find("\n   0,   0.0,   0.0,   0.0,   0.0,  50.0,  0\n"), std::string::npos);
  // 100 games: a progress line before every second game, from game 1 on.
  EXPECT_NE(r.err.find("100 games reported\n1%\r3%\r5%\r"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("99%\r0 games counted\n"), std::string::npos) << r.err;
}

TEST_F(OddsgapTest, UnwritableOutputIsAFailure) {
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"), {game(2400, 2000, 2)});
  // With sh -c, the first argument after the command becomes $0, so the path needs no quoting. The
  // exec makes the exit status the program's own, and every write to /dev/full fails for lack of
  // space.
  auto r = fixture::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" one >/dev/full", fixture::programPath("ODDSGAP")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write the report to standard output\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("games counted"), std::string::npos) << r.err;
}

}  // namespace
