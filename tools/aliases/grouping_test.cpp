#include "grouping.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database_writer.h"
#include "record_encoder.h"

namespace aliases {
namespace {

struct Game {
  std::string white;
  std::string black;
  unsigned year = 1990;
  unsigned whiteElo = 0;
  unsigned blackElo = 0;
  std::string source = "Event";
};

// Two games of `name` a year, from `from` to `to`, rated `elo`, against
// opponents of a circle of its own (so that two names share an opponent
// only when their circles are one).
void addCareer(std::vector<Game>& games, const std::string& name, unsigned from, unsigned to,
               unsigned elo, const std::string& circle) {
  for (unsigned year = from; year <= to; ++year)
    for (unsigned k = 0; k < 2; ++k)
      games.push_back({name, circle + ",O" + std::to_string(k + year % 3), year, elo, 2500,
                       circle + " " + std::to_string(year)});
}

class GroupingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/aliases-grouping-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The groups the rules form over the games, each as its names.
  std::vector<std::vector<std::string>> groupsOf(const std::vector<Game>& games,
                                                 const std::vector<std::string>& listed = {}) {
    const std::string path = dir_ + "/DB";
    {
      gamebase::DatabaseWriter w;
      EXPECT_TRUE(w.create(path + ".CBF", path + ".CBI"));
      for (const Game& g : games) {
        gamebase::GameHeader h;
        h.setYear(g.year);
        h.setWhiteElo(g.whiteElo);
        h.setBlackElo(g.blackElo);
        const std::string players = g.white + "-" + g.black;
        std::string text = players + g.source;
        h.setPlayersLength(unsigned(players.size()));
        h.setSourceLength(unsigned(g.source.size()));
        const uint8_t moves[2] = {1, 2};
        h.setMoveBlockLength(2);
        gamebase::RecordParts parts;
        parts.text = reinterpret_cast<const uint8_t*>(text.data());
        parts.moves = moves;
        std::string record;
        const uint32_t length = gamebase::encodeRecord(h, parts, record);
        w.appendRecord(reinterpret_cast<const uint8_t*>(record.data()), length);
      }
      EXPECT_TRUE(w.finish());
    }
    gamebase::RunContext::Settings settings;
    settings.threads = 2;
    settings.threadsChosen = true;
    gamebase::RunContext context(settings);
    gamebase::GameDatabase db;
    EXPECT_TRUE(db.open(path, gamebase::Access::Read, gamebase::Visits::InOrder));
    NameReader reader;
    testing::internal::CaptureStderr();
    reader.read(context, db);
    testing::internal::GetCapturedStderr();
    NamesRead read = reader.finish(context);
    const Candidates candidates = findCandidates(context, read.names);
    ActivityTable activity(read.names, candidates.groupOf, candidates.caseClass);
    activity.gather(context, read);
    std::vector<bool> preferred(read.names.size(), false);
    for (const std::string& name : listed) preferred[read.names.find(name)] = true;
    const Grouping grouping = formGroups(context, candidates, read.names, activity, preferred);
    std::vector<std::vector<std::string>> groups;
    for (const auto& members : grouping.groups) {
      groups.emplace_back();
      for (uint32_t name : members) groups.back().emplace_back(read.names.text(name));
    }
    return groups;
  }

  static bool together(const std::vector<std::vector<std::string>>& groups, const std::string& a,
                       const std::string& b) {
    for (const auto& group : groups) {
      const bool hasA = std::find(group.begin(), group.end(), a) != group.end();
      const bool hasB = std::find(group.begin(), group.end(), b) != group.end();
      if (hasA || hasB) return hasA && hasB;
    }
    return false;
  }

  std::string dir_;
};

// Two names of one career split: the first name's games up to 1995, the
// second's from 1995 on, one circle of opponents, one rating; `spoil`
// spoils the evidence or the limits.
struct PairCase {
  const char* a;
  const char* b;
  bool grouped;
  enum Spoil { None, Met, RatingsApart, YearsApart, OtherCircle } spoil = None;
};

TEST_F(GroupingTest, PairsOfNamesByRule) {
  const PairCase cases[] = {
      // Rule 1: case, blanks and periods; never names that met in a game.
      {"Fischer,R", "Fischer, R.", true},
      {"Fischer,R", "fischer ,r", true, PairCase::RatingsApart},  // needs no evidence
      {"Fischer,R", "Fischer, R.", false, PairCase::Met},
      // Rule 2: an initial and a given name; one initial and two.
      {"Kasparov,G", "Kasparov,Garry", true},
      {"Kasparov,G", "Kasparov,G K", true},
      {"Kasparov,G", "Kasparov,A", false},
      {"Kasparov,Garry", "Kasparov,Gary", false},
      // Rule 3: folded surnames, with the evidence.
      {"M\x81ller,K", "Mueller,K", true},
      {"Kasparow,G", "Kasparov,G", true},
      {"Kortschnoi,V", "Korchnoi,V", true},
      {"Kasparow,G", "Kasparov,G", false, PairCase::RatingsApart},
      {"Kasparow,G", "Kasparov,G", false, PairCase::YearsApart},
      {"Kasparow,G", "Kasparov,G", false, PairCase::OtherCircle},
      {"Kasparow,G", "Kasparov,G", false, PairCase::Met},
      // Rule 4: one edit from six letters on, two from ten.
      {"Kortchnoi,V", "Korchnoi,V", true},
      {"Dzindzichashvili,R", "Dzindzihashvily,R", true},
      {"Spassky,B", "Spasski,B", true},
      {"Timman,J", "Tinmab,J", false},  // two edits on a short name
      {"Shirov,A", "Shirow,B", false},  // given names that do not go together
      {"Spassky,B", "Spasski,B", false, PairCase::RatingsApart},
  };
  for (const PairCase& c : cases) {
    std::vector<Game> games;
    const unsigned eloB = c.spoil == PairCase::RatingsApart ? 2400 : 2600;
    const bool apart = c.spoil == PairCase::YearsApart;
    addCareer(games, c.a, apart ? 1975 : 1988, apart ? 1985 : 1995, 2600, "Circle");
    addCareer(games, c.b, 1995, 2000, eloB, c.spoil == PairCase::OtherCircle ? "Other" : "Circle");
    if (c.spoil == PairCase::RatingsApart) {
      // Both play in 1995, 200 points apart.
      games.push_back({c.b, "Circle,O1", 1995, eloB, 2500, "Circle 1995"});
    }
    if (c.spoil == PairCase::Met) games.push_back({c.a, c.b, 1995, 2600, 2600, "Match"});
    const auto groups = groupsOf(games);
    EXPECT_EQ(together(groups, c.a, c.b), c.grouped)
        << '"' << c.a << "\" and \"" << c.b << "\", spoiled " << int(c.spoil);
  }
}

TEST_F(GroupingTest, RareSpellingNeedsNoSharedOpponent) {
  std::vector<Game> games;
  addCareer(games, "Kasparov,G", 1985, 1995, 2700, "Circle");
  // Three games against opponents the other name never met, at an event
  // of their own: few enough to go without a shared opponent or source.
  for (int k = 0; k < 3; ++k)
    games.push_back({"Kasparow,G", "Stranger,X" + std::to_string(k), 1990, 2700, 2300, "Simul"});
  EXPECT_TRUE(together(groupsOf(games), "Kasparow,G", "Kasparov,G"));
  games.push_back({"Kasparow,G", "Stranger,Y", 1990, 2700, 2300, "Simul"});
  EXPECT_FALSE(together(groupsOf(games), "Kasparow,G", "Kasparov,G"));
}

TEST_F(GroupingTest, BareSurnameJoinsTheOnlyPlayerOfItsSurname) {
  std::vector<Game> games;
  addCareer(games, "Kasparov,G", 1985, 1995, 2700, "Circle");
  addCareer(games, "Kasparov,Garry", 1990, 1995, 2700, "Circle");
  addCareer(games, "KASPAROV", 1990, 1992, 2700, "Circle");
  auto groups = groupsOf(games);
  EXPECT_TRUE(together(groups, "KASPAROV", "Kasparov,G"));
  EXPECT_TRUE(together(groups, "Kasparov,Garry", "Kasparov,G"));
  // A second player of the surname: the bare one stays apart.
  addCareer(games, "Kasparov,A", 1970, 1975, 2300, "Elsewhere");
  groups = groupsOf(games);
  EXPECT_FALSE(together(groups, "KASPAROV", "Kasparov,G"));
  EXPECT_TRUE(together(groups, "Kasparov,Garry", "Kasparov,G"));
}

TEST_F(GroupingTest, GroupNeverHoldsTwoPreferredNamesOrMismatchedGivenNames) {
  std::vector<Game> games;
  addCareer(games, "Polgar,J", 1990, 1995, 2600, "Circle");
  addCareer(games, "Polgar,Judit", 1990, 1995, 2600, "Circle");
  addCareer(games, "Polgar,Zsuzsa", 1990, 1995, 2550, "Circle");
  addCareer(games, "Polgar,Z", 1990, 1995, 2550, "Circle");
  EXPECT_TRUE(together(groupsOf(games), "Polgar,J", "Polgar,Judit"));
  EXPECT_FALSE(together(groupsOf(games, {"Polgar,J", "Polgar,Judit"}), "Polgar,J", "Polgar,Judit"));
  // An initial that fits two given names joins one of them only.
  addCareer(games, "Polgar,Zofia", 1990, 1995, 2450, "Circle");
  const auto groups = groupsOf(games);
  EXPECT_FALSE(together(groups, "Polgar,Zsuzsa", "Polgar,Zofia"));
  EXPECT_TRUE(together(groups, "Polgar,Z", "Polgar,Zsuzsa") ||
              together(groups, "Polgar,Z", "Polgar,Zofia"));
}

}  // namespace
}  // namespace aliases
