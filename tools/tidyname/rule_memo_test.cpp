#include "rule_memo.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source_rules.h"

namespace tidyname {
namespace {

// Over a stream of random texts that recur (a small alphabet, short texts),
// some of them rewritten with a message (a replacement that runs out of
// room), a memo of few entries (so that texts also push each other out)
// gives every text, and prints every message, exactly as rewriting each
// text afresh does.
TEST(RuleMemo, SameTextsAndMessagesAsRewritingEveryText) {
  SubstitutionList places = {{"ol", "Olympiad"}, {"b", std::string(40, 'x')}};
  const SubstitutionIndex index(places);
  SourceRules rules;
  rules.on = {true, true, true, true, true, true, true};
  rules.placeSubstitutions = &index;
  auto rewrite = [&](Text& t) { applySourceRules(t, rules); };

  std::mt19937 random(1996);
  const std::string alphabet = "ab ol(1),.";
  std::vector<std::string> pool(300);
  for (size_t k = 0; k < pool.size(); ++k) {
    pool[k].resize(random() % (k % 50 == 0 ? 64 : 15));
    for (char& c : pool[k]) c = alphabet[random() % alphabet.size()];
  }
  for (unsigned entries : {0u, 4u, 64u, 1024u}) {
    RuleMemo memo(entries);
    std::string afresh, remembered;
    for (int k = 0; k < 20000; ++k) {
      const std::string& start = pool[random() % pool.size()];
      Text once(start), again(start);
      {
        MessageCapture capture(afresh);
        rewrite(once);
      }
      {
        MessageCapture capture(remembered);
        memo.apply(again, rewrite);
      }
      ASSERT_EQ(again.view(), once.view()) << "\"" << start << "\" with " << entries;
      ASSERT_EQ(again.bytes[again.length], 0);
    }
    EXPECT_EQ(remembered, afresh) << entries;
    EXPECT_NE(afresh.find("Not enough room"), std::string::npos);  // messages were met
  }
}

}  // namespace
}  // namespace tidyname
