// ALIASES run as a user runs it: on databases built by the fixture and by
// the sample maker, alone and followed by TIDYNAME applying its list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Game;
using Args = std::vector<std::string>;

const char kBanner[] = "\n\nALIASES 1.0\n\n";

Game game(const char* players, unsigned year, unsigned white, unsigned black, const char* source) {
  Game g;
  g.players = players;
  g.year = year;
  g.whiteElo = white;
  g.blackElo = black;
  g.source = source;
  return g;
}

// Two players in two spellings each, a third name that one line would
// damage, a name the kept spelling holds as a word, and a damaged game.
std::vector<Game> matchGames() {
  std::vector<Game> games = {
      game("Kasparov,G-Karpov,A", 1985, 2700, 2705, "Moscow m"),
      game("Karpov,A-Kasparov,G", 1985, 2705, 2700, "Moscow m"),
      game("Kasparov,Garry-Karpov,A", 1986, 2740, 2710, "London m"),
      game("Karpov, A.-Kasparov,G", 1987, 2715, 2740, "Seville m"),
      game("Kasparov,G-Karpov,A", 1990, 2800, 2730, "Lyon m"),
      game("Karpov, A. Jr-Karpov,A", 1993, 2400, 2620, "Tilburg"),
      game("Kasparov-Short,N", 1993, 0, 0, "London m"),
      game("Broken,X-Broken,Y", 1993, 0, 0, "Nowhere"),
  };
  games[7].checksum = 0x77;
  return games;
}

std::string withoutTime(const std::string& err) {
  return std::regex_replace(err, std::regex("Done in [0-9.]+ seconds"), "Done in <time> seconds");
}

class AliasesTest : public ::testing::Test {
 protected:
  fixture::RunResult aliases(const Args& args) {
    return fixture::runProgram(fixture::programPath("ALIASES"), args, dir.path());
  }
  void makeSample(const Args& args) {
    auto r = fixture::runProgram(fixture::programPath("makesample"), args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  fixture::ScratchDir dir;
};

TEST_F(AliasesTest, NoArgumentPrintsUsage) {
  auto r = aliases({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Syntax: ALIASES file [file ...]\n"
                       "where \"file\" is the name of a ChessBase file (can use wildcards)\n\n"
                       "Writes ALIASES.TXT, the spellings of one player for review, and\n"
                       "NAMESUB.NEW, the lines to append to namesub.dat\n\n"
                       "ALIASES TIDYNAME.CBF\n");
}

TEST_F(AliasesTest, FilesOfASmallDatabaseInTheirExactForm) {
  fixture::writeDatabase(dir.file("MATCH.CBF"), dir.file("MATCH.CBI"), matchGames());
  fixture::writeText(dir.file("ALIASES.TXT"), std::string(100000, 'x'));  // replaced
  auto r = aliases({"match", "missing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutTime(r.err),
            std::string(kBanner) +
                "Processing MATCH.CBF\n8 games reported\n"
                "Cannot open file MISSING.CBF\n"
                "\n\n7 distinct names read from 7 games\n"
                "2 groups: 1 spellings to change in 1 games, written to NAMESUB.NEW\n"
                "1 spellings left out: ALIASES.TXT tells why\n"
                "Done in <time> seconds\n");
  EXPECT_EQ(fixture::readText(dir.file("NAMESUB.NEW")), "\"Kasparov,Garry\" = \"Kasparov,G\"\n");
  EXPECT_EQ(fixture::readText(dir.file("ALIASES.TXT")),
            "ALIASES 1.0: spellings of one player\n"
            "\n"
            "Databases: MATCH.CBF\n"
            "Names read: 7 distinct, from 7 games\n"
            "\n"
            "Group 1: \"Kasparov,G\", 1 spelling to change, in 1 game\n"
            "  keep     \"Kasparov,G\"  4 games, 1985-1990, rating 2735; most games\n"
            "  change   \"Kasparov,Garry\"  1 game, 1986, rating 2740\n"
            "           rule 2, the same surname, compatible given names, with \"Kasparov,G\"\n"
            "           evidence: years overlap; no common rated year; shares an opponent\n"
            "\n"
            "Group 2: \"Karpov,A\", 0 spellings to change, in 0 games\n"
            "  keep     \"Karpov,A\"  5 games, 1985-1993, rating 2694; most games\n"
            "  leave    \"Karpov, A.\"  1 game, 1987, rating 2715\n"
            "           rule 1, the same up to case, blanks and periods, with \"Karpov,A\"\n"
            "           evidence: years overlap; no common rated year; shares an opponent\n"
            "           left out: its line would change \"Karpov, A. Jr\" into \"Karpov,A Jr\"\n"
            "\n"
            "Summary\n"
            "  groups: 2\n"
            "  spellings to change: 1, in 1 game\n"
            "  spellings left out: 1\n"
            "  joins not made: 3 (names that met in a game 2, two names of players.dat 0, "
            "incompatible given names 0, evidence missing 1)\n");
}

TEST_F(AliasesTest, NothingToGroupWritesBothFilesEmptyOfGroups) {
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"),
                         {game("Short,N-Timman,J", 1993, 0, 0, "Tilburg")});
  fixture::writeText(dir.file("NAMESUB.NEW"), "\"old\" = \"line\"\n");
  auto r = aliases({"one"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Nothing to group: ALIASES.TXT and NAMESUB.NEW hold no group\n"),
            std::string::npos);
  EXPECT_EQ(fixture::readText(dir.file("NAMESUB.NEW")), "");
  EXPECT_NE(fixture::readText(dir.file("ALIASES.TXT")).find("No group found: nothing to change.\n"),
            std::string::npos);
}

TEST_F(AliasesTest, NoDatabaseOrAnUnwritableFileEndsWithStatus1) {
  auto none = aliases({"missing", "*.cbf"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("Cannot open file MISSING.CBF\nCannot open file *.CBF\n"),
            std::string::npos);
  EXPECT_FALSE(fixture::fileExists(dir.file("ALIASES.TXT")));
  EXPECT_FALSE(fixture::fileExists(dir.file("NAMESUB.NEW")));

  fixture::writeDatabase(dir.file("MATCH.CBF"), dir.file("MATCH.CBI"), matchGames());
  ASSERT_EQ(::mkdir(dir.file("NAMESUB.NEW").c_str(), 0755), 0);  // cannot be a file
  auto blocked = aliases({"match"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("Cannot open output file NAMESUB.NEW\n"), std::string::npos);
  EXPECT_EQ(blocked.err.find("Done in"), std::string::npos);
}

// The variants of a sample as the list's lines name them.
std::map<std::string, std::string> linesOf(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('"'), b = line.find('"', a + 1), c = line.find('"', b + 1),
                 d = line.find('"', c + 1);
    if (d != std::string::npos) lines[line.substr(a + 1, b - a - 1)] = line.substr(c + 1, d - c - 1);
  }
  return lines;
}

TEST_F(AliasesTest, TidynameAppliesTheListToEveryVariantAndNothingElse) {
  makeSample({"-variants", "SAMPLE", "6000", "11"});
  const std::string userLines = "\"Nobody,X\" = \"Somebody,Y\"\n";
  fixture::writeText(dir.file("namesub.dat"), userLines);
  auto r = aliases({"sample"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = fixture::readText(dir.file("NAMESUB.NEW"));
  const std::map<std::string, std::string> changes = linesOf(list);
  ASSERT_GT(changes.size(), 20u);
  fixture::writeText(dir.file("namesub.dat"), userLines + list);
  ::mkdir(dir.file("prog").c_str(), 0755);
  const std::string tidyname = fixture::copyProgramTo("TIDYNAME", dir.file("prog"));
  fixture::writeText(dir.file("prog/tidyname.ini"), "[Player]\nUserSubst=1\n");
  auto t = fixture::runProgram(tidyname, {"sample"}, dir.path());
  ASSERT_EQ(t.status, 0) << t.err;
  const auto before = fixture::readDatabase(dir.file("SAMPLE.CBF"), dir.file("SAMPLE.CBI"));
  const auto after = fixture::readDatabase(dir.file("TIDYNAME.CBF"), dir.file("TIDYNAME.CBI"));
  ASSERT_EQ(before.size(), after.size());
  size_t changed = 0;
  for (size_t k = 0; k < before.size(); ++k) {
    const std::string& players = before[k].players;
    const size_t hyphen = players.find('-');
    std::string expected;
    for (const std::string& name : {players.substr(0, hyphen), players.substr(hyphen + 1)}) {
      const auto line = changes.find(name);
      if (!expected.empty() || name != players.substr(0, hyphen)) expected += '-';
      expected += line == changes.end() ? name : line->second;
      changed += line != changes.end();
    }
    EXPECT_EQ(after[k].players, expected) << "game " << k + 1;
  }
  EXPECT_GT(changed, changes.size());
}

// Of the games whose name the list changes, the share changed into a
// spelling of the same player; of the games under a spelling other than
// their player's most used one, the share changed into one of its.
TEST_F(AliasesTest, ListMeetsTheSampleTruth) {
  makeSample({"-variants", "-players=1500", "SAMPLE", "60000"});
  auto r = aliases({"sample"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::pair<int, unsigned>> truth;  // spelling: player, games
  std::map<int, std::pair<unsigned, std::string>> mostUsed;
  std::istringstream in(fixture::readText(dir.file("SAMPLE.TRUTH")));
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    const int player = std::stoi(line.substr(0, a));
    const unsigned games = unsigned(std::stoul(line.substr(a + 1, b - a - 1)));
    truth[line.substr(b + 1)] = {player, games};
    if (games > mostUsed[player].first) mostUsed[player] = {games, line.substr(b + 1)};
  }
  const auto changes = linesOf(fixture::readText(dir.file("NAMESUB.NEW")));
  double changed = 0, right = 0, toFind = 0, found = 0;
  for (const auto& [variant, kept] : changes) {
    ASSERT_TRUE(truth.count(variant)) << variant;
    changed += truth[variant].second;
    if (truth.count(kept) && truth[kept].first == truth[variant].first) right += truth[variant].second;
  }
  for (const auto& [spelling, of] : truth) {
    if (mostUsed[of.first].second == spelling) continue;
    toFind += of.second;
    const auto line = changes.find(spelling);
    if (line != changes.end() && truth.count(line->second) && truth[line->second].first == of.first)
      found += of.second;
  }
  ASSERT_GT(changed, 0);
  EXPECT_GE(right / changed, 0.95) << "precision";
  EXPECT_GE(found / toFind, 0.8) << "recall";
}

// One thread and many write the same files and print the same lines.
TEST_F(AliasesTest, ManyThreadsGiveTheBytesOfOne) {
  makeSample({"-variants", "-players=2000", "SAMPLE", "40000"});
  makeSample({"PLAIN", "20000"});
  std::string files[2], err[2];
  for (int k = 0; k < 2; ++k) {
    ::setenv("GAMEBASE_THREADS", k == 0 ? "1" : "7", 1);
    auto r = aliases({"sample", "plain"});
    ::unsetenv("GAMEBASE_THREADS");
    ASSERT_EQ(r.status, 0) << r.err;
    err[k] = withoutTime(r.err);
    files[k] = fixture::readText(dir.file("ALIASES.TXT")) + fixture::readText(dir.file("NAMESUB.NEW"));
  }
  EXPECT_EQ(err[1], err[0]);
  EXPECT_TRUE(files[1] == files[0]);
  EXPECT_NE(files[0].find("Group 20:"), std::string::npos);
}

}  // namespace
