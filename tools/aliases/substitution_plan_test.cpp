#include "substitution_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace aliases {
namespace {

// Names with their games, numbered; and groups of them by name.
class Plans : public ::testing::Test {
 protected:
  Plans() : context_(settings()) {}
  static gamebase::RunContext::Settings settings() {
    gamebase::RunContext::Settings s;
    s.threads = 3;
    s.threadsChosen = true;
    return s;
  }
  void read(const std::map<std::string, unsigned>& games) {
    for (const auto& [name, count] : games) names_.add(name, NameGames{count, 1990, 1990});
    names_.number(context_);
    preferred_.assign(names_.size(), false);
  }
  uint32_t id(const std::string& name) const { return names_.find(name); }
  void prefer(const std::string& name) { preferred_[id(name)] = true; }
  Grouping grouping(const std::vector<std::vector<std::string>>& groups) const {
    Grouping g;
    for (const auto& group : groups) {
      g.groups.emplace_back();
      for (const std::string& name : group) g.groups.back().push_back(id(name));
      std::sort(g.groups.back().begin(), g.groups.back().end());
    }
    return g;
  }
  std::string kept(const std::vector<std::string>& group, KeptBecause* because = nullptr) const {
    KeptBecause b;
    const uint32_t k = chooseKept(grouping({group}).groups[0], names_, preferred_, b);
    if (because) *because = b;
    return std::string(names_.text(k));
  }
  // The plans after the check, with the user's lines first.
  std::vector<GroupPlan> checked(const std::vector<std::vector<std::string>>& groups,
                                 const tidyname::SubstitutionList& user = {}) {
    std::vector<GroupPlan> plans = planGroups(context_, grouping(groups), names_, preferred_);
    checkLines(context_, names_, user, plans);
    return plans;
  }
  const Spelling& variant(const std::vector<GroupPlan>& plans, const std::string& name) const {
    for (const GroupPlan& plan : plans)
      for (const Spelling& s : plan.variants)
        if (s.name == id(name)) return s;
    ADD_FAILURE() << name << " is no variant";
    return plans[0].variants[0];
  }

  gamebase::RunContext context_;
  NameList names_;
  std::vector<bool> preferred_;
};

TEST_F(Plans, KeptSpellingWithAndWithoutPlayersDat) {
  read({{"Kasparov,G", 30}, {"Kasparov,Garry", 30}, {"Kasparov, G.", 30}, {"Kasparov,G K", 5},
        {"Kasparow,G", 50}, {"Kasparov", 80}, {"Karpov,A B", 50}, {"Karpov,A", 10}});
  KeptBecause because;
  EXPECT_EQ(kept({"Kasparov,G", "Kasparow,G"}, &because), "Kasparow,G");
  EXPECT_EQ(because, KeptBecause::MostGames);
  EXPECT_EQ(kept({"Kasparov,G", "Kasparov,Garry"}, &because), "Kasparov,Garry");
  EXPECT_EQ(because, KeptBecause::Fuller);
  EXPECT_EQ(kept({"Kasparov,G", "Kasparov, G."}, &because), "Kasparov, G.");  // byte order
  EXPECT_EQ(because, KeptBecause::ByteOrder);
  // A bare surname is not kept over given names, however many its games.
  EXPECT_EQ(kept({"Kasparov", "Kasparov,G"}), "Kasparov,G");
  // "Karpov,A B" holds "Karpov,A" as a whole word: the next is kept.
  EXPECT_EQ(kept({"Karpov,A B", "Karpov,A"}, &because), "Karpov,A");
  EXPECT_EQ(because, KeptBecause::NextChosen);
  prefer("Kasparov,Garry");
  EXPECT_EQ(kept({"Kasparov,G", "Kasparow,G", "Kasparov,Garry"}, &because), "Kasparov,Garry");
  EXPECT_EQ(because, KeptBecause::Preferred);
}

TEST_F(Plans, LineThatWouldChangeAnotherNameIsLeftOutAndNamed) {
  read({{"Polgar,Judit", 40}, {"Polgar,J", 5}, {"Polgar,J K", 8}, {"Fischer, R.", 3},
        {"Fischer,R", 20}, {"Kasparov,G", 10}, {"Kasparov", 2}});
  const auto plans = checked({{"Polgar,Judit", "Polgar,J"}, {"Fischer,R", "Fischer, R."},
                              {"Kasparov,G", "Kasparov"}});
  const Spelling& judit = variant(plans, "Polgar,J");
  EXPECT_EQ(judit.leftOut, LeftOut::Damages);
  EXPECT_EQ(judit.changed, "Polgar,J K");
  EXPECT_EQ(judit.into, "Polgar,Judit K");
  EXPECT_EQ(variant(plans, "Fischer, R.").leftOut, LeftOut::No);
  EXPECT_EQ(variant(plans, "Kasparov").leftOut, LeftOut::Circular);
  EXPECT_EQ(std::string(names_.text(plans[1].kept)), "Fischer,R");
}

TEST_F(Plans, UserLinesComeFirst) {
  read({{"Tal,M", 40}, {"Tal,Mikhail", 5}, {"Tal,Misha", 3}, {"Tal, M.", 4}});
  // The user's namesub.dat makes "Tal,Misha" a variant: it goes on to the
  // kept spelling, as wanted. And it changes "Tal, M." before its own line
  // is tried: that line does nothing, and is left out.
  const tidyname::SubstitutionList user = {{"Misha", "Mikhail"}, {"Tal, M.", "Tal,Mischa"}};
  const auto plans = checked({{"Tal,M", "Tal,Mikhail", "Tal, M."}}, user);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(std::string(names_.text(plans[0].kept)), "Tal,M");
  EXPECT_EQ(variant(plans, "Tal,Mikhail").leftOut, LeftOut::No);
  const Spelling& dotted = variant(plans, "Tal, M.");
  EXPECT_EQ(dotted.leftOut, LeftOut::Misses);
  EXPECT_EQ(dotted.into, "Tal,Mischa");
}

TEST_F(Plans, QuotesAndLineOrder) {
  read({{"Smith,J", 10}, {"Smith,\"J\"", 2}, {"Smith, J.", 3}, {"Smith,J.", 1}});
  auto plans = checked({{"Smith,J", "Smith,\"J\"", "Smith, J.", "Smith,J."}});
  EXPECT_EQ(variant(plans, "Smith,\"J\"").leftOut, LeftOut::Quote);
  EXPECT_EQ(substitutionLine("Smith, J.", "Smith,J"), "\"Smith, J.\" = \"Smith,J\"\n");
  const auto lines = plannedLines(context_, plans, names_);
  ASSERT_EQ(lines.size(), 2u);  // the longer variant first
  EXPECT_EQ(names_.text(plans[0].variants[lines[0].variant].name), "Smith, J.");
  EXPECT_EQ(names_.text(plans[0].variants[lines[1].variant].name), "Smith,J.");
}

}  // namespace
}  // namespace aliases
