// OPENSUM run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Game;

const char kBanner[] = "\n\nOPENSUM 0.3 Mar  2 1996\n\n";
const std::string kHead =
    "\n"
    "ECO  Count     %     Win    Lose   Draw   Score  Rated Perf  Len\n"
    "==================================================================\n";
// Stands alone as well as in the heading, because the report repeats this line between the opening
// rows and the ALL row.
const std::string kSeparator =
    "==================================================================\n";

// The players are written White-Black. An eco of 1 to 500 names an opening: take away one, and the
// hundreds choose the letter, so 269 becomes 268, which is C68. 0 means no code, and 505 lies past
// E99, which is 500.
Game game(const std::string& players, unsigned eco, unsigned result, unsigned whiteElo,
          unsigned blackElo, unsigned moves = 20) {
  Game g;
  g.players = players;
  g.eco = eco;
  g.result = result;
  g.whiteElo = whiteElo;
  g.blackElo = blackElo;
  g.moveCount = moves;
  return g;
}

class OpensumTest : public ::testing::Test {
 protected:
  // Runs before each test. Of these six games only the first, third and last can be scored, which
  // is where the "3 additional games not scored" in the tests below comes from.
  void SetUp() override {
    fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"),
                           {
                               game("Hask,A-Smith", 1, 2, 2400, 2000, 40),  // A00, rated win
                               game("Hask,A-Smith", 1, 3, 2400, 2000),      // rated, no result
                               game("Smith-Haskins", 269, 1, 0, 2200),      // C68, unrated draw
                               game("Hask-Jones", 0, 2, 2400, 2000),        // no opening code
                               game("Hask-Jones", 505, 2, 2400, 2000),      // names no opening
                               game("Jones-Hask,B", 269, 0, 2000, 2400, 50),
                           });
  }
  fixture::RunResult opensum(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("OPENSUM"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(OpensumTest, NoArgumentPrintsUsage) {
  auto r = opensum({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: OPENSUM [-player=name] file\n"
                       "where \"file\" is the name of the ChessBase file\n"
                       "and name is the (optional) player name\n\n"
                       "For example:   OPENSUM -player=Hask ORCA.CBF\n\n"
                       "You will probably want to redirect the output to a file like this:\n"
                       "OPENSUM *.CBF >ALL.TXT\n\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(OpensumTest, ScoresEveryGameFromWhitesSide) {
  // The option counts only in front of the files. Given last, it is taken for a database name,
  // upper-cased and reported as missing, and scoring stays on White's side.
  auto r = opensum({"one", "missing", "-player=Hask"});
  EXPECT_EQ(r.status, 0);
  // The rated game without a result enters the Rated column but not Count, and it still divides
  // Perf: the win scored 1 against an expected 0.909, so 0.091 / 2 gives 4.5%. In C68 only the
  // loss is rated, 0 against 0.091, hence -9.1%. Len averages scored games only: (20 + 50) / 2 =
  // 35.
  EXPECT_EQ(r.out, kHead +
                       "A00      1   33.33% 100.0%   0.0%   0.0% 100.0%    2   4.5%  40.00\n"
                       "C68      2   66.67%   0.0%  50.0%  50.0%  25.0%    1  -9.1%  35.00\n" +
                       kSeparator +
                       "ALL      3  100.00%  33.3%  33.3%  33.3%  50.0%    3\n"
                       "\n3 additional games not scored\n");
  const std::string messages = std::string(kBanner) +
                               "\none\n6 games reported\n"
                               "Cannot open file MISSING.CBF\n"
                               "Cannot open file -PLAYER=HASK.CBF\n"
                               "Throughput=";
  EXPECT_EQ(r.err.rfind(messages, 0), 0u) << r.err;
  // The rate depends on the machine, so only the eleven characters that follow the number are
  // checked.
  EXPECT_EQ(r.err.substr(r.err.size() - 11), " games/sec\n") << r.err;
}

TEST_F(OpensumTest, PlayerOptionScoresFromThatPlayersSide) {
  // The pattern matches part of a name, so Haskins counts as Hask. In both C68 games the match is
  // Black: the draw stays a draw, but White's loss becomes a win.
  auto r = opensum({"-player=Hask", "ONE.CBF"});
  EXPECT_EQ(r.status, 0);
  // The upset in C68 changes sign with the side: 1 scored against an expected 0.909 gives 9.1%.
  // Over all three games, two wins and a draw make 2.5 / 3 = 83.3%.
  EXPECT_EQ(r.out, "Games scored from player Hask's perspective\n" + kHead +
                       "A00      1   33.33% 100.0%   0.0%   0.0% 100.0%    2   4.5%  40.00\n"
                       "C68      2   66.67%  50.0%   0.0%  50.0%  75.0%    1   9.1%  35.00\n" +
                       kSeparator +
                       "ALL      3  100.00%  66.7%   0.0%  33.3%  83.3%    3\n"
                       "\n3 additional games not scored\n");
  EXPECT_EQ(r.err.rfind(std::string(kBanner) + "\nONE.CBF\n6 games reported\nThroughput=", 0), 0u)
      << r.err;
}

// Both games enter the table twice, once for each side. The decided one gives a win and a loss,
// the drawn one two draws, so Count is 4. Two games read minus four scored leaves -2.
TEST_F(OpensumTest, EmptyPatternScoresBothSidesAndCanOvercount) {
  fixture::writeDatabase(dir.file("TWO.CBF"), dir.file("TWO.CBI"),
                         {game("A-B", 500, 2, 0, 0, 10), game("C-D", 500, 1, 0, 0, 30)});
  auto r = opensum({"-player=", "two"});
  EXPECT_EQ(r.out, "Games scored from player 's perspective\n" + kHead +
                       "E99      4  100.00%  25.0%  25.0%  50.0%  50.0%    0   0.0%  20.00\n" +
                       kSeparator +
                       "ALL      4  100.00%  25.0%  25.0%  50.0%  50.0%    0\n"
                       "\n-2 additional games not scored\n");
}

// Totals run on across databases: A00 joins the loss of 10 moves from TWO to the win of 40 moves
// from ONE, so Len is 25. The unrated loss leaves Rated at 2 and Perf at 4.5%. Eight games read
// minus four scored leaves 4.
TEST_F(OpensumTest, TwoDatabasesGiveOneTable) {
  fixture::writeDatabase(dir.file("TWO.CBF"), dir.file("TWO.CBI"),
                         {game("A-B", 1, 0, 0, 0, 10), game("A-B", 0, 0, 0, 0)});
  auto r = opensum({"two", "one"});
  EXPECT_EQ(r.out, kHead +
                       "A00      2   50.00%  50.0%  50.0%   0.0%  50.0%    2   4.5%  25.00\n"
                       "C68      2   50.00%   0.0%  50.0%  50.0%  25.0%    1  -9.1%  35.00\n" +
                       kSeparator +
                       "ALL      4  100.00%  25.0%  50.0%  25.0%  37.5%    3\n"
                       "\n4 additional games not scored\n");
}

TEST_F(OpensumTest, NoOpeningCodesLeavesOnlyTheFrame) {
  // Percentages are cut, not rounded: 1 * 100 / 150 prints 0, 3 prints 2 and 5 prints 3.
  fixture::writeDatabase(dir.file("BARE.CBF"), dir.file("BARE.CBI"), std::vector<Game>(150));
  auto r = opensum({"bare"});
  EXPECT_EQ(r.status, 0);
  // With nothing scored, the ALL row is left out too, which also avoids percentages of a zero
  // count.
  EXPECT_EQ(r.out, kHead + kSeparator + "\n150 additional games not scored\n");
  // 150 games: a progress line before every second game, from game 1 on.
  EXPECT_NE(r.err.find("150 games reported\n0%\r2%\r3%\r"), std::string::npos) << r.err;
}

TEST_F(OpensumTest, IndexCutShortCountsOnlyTheGamesItHolds) {
  fixture::writeDatabase(dir.file("CUT.CBF"), dir.file("CUT.CBI"),
                         {game("A-B", 1, 2, 0, 0), game("A-B", 1, 2, 0, 0), game("A-B", 0, 2, 0, 0)});
  fixture::Bytes index = fixture::readFile(dir.file("CUT.CBI"));
  // Twelve bytes are three entries of four bytes: entry 0 and the entries of games 1 and 2.
  index.resize(12);  // entry 0 still claims three games; two entries are left
  fixture::writeFile(dir.file("CUT.CBI"), index);
  auto r = opensum({"cut"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("3 games reported\nDamaged game 3: the index file ends before its entry; "
                       "the 1 games from here on are skipped\n"),
            std::string::npos)
      << r.err;
  // Game 3 has no opening code and would have been reported as not scored. The 0 shows that
  // skipped games are taken out of the total, not added to that figure.
  EXPECT_NE(r.out.find("ALL      2  100.00% 100.0%   0.0%   0.0% 100.0%    0\n"
                       "\n0 additional games not scored\n"),
            std::string::npos)
      << r.out;
}

// Uses the ONE database from SetUp. The throughput line goes to standard error and could still be
// printed, so its absence shows that the failed report stops the run before its closing line.
TEST_F(OpensumTest, UnwritableOutputIsAFailure) {
  auto r = fixture::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" one >/dev/full", fixture::programPath("OPENSUM")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write the report to standard output\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Throughput"), std::string::npos) << r.err;
}

}  // namespace
