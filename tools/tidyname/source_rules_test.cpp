/*
 * Feeds short source texts through applySourceRules and compares what comes out. A helper turns a
 * list of switch members into a fresh SourceRules for each case, so no case sees the state of
 * another. One table switches on a single rule per row; a second switches on six rules together,
 * where the result depends on their sequence. The last test adds a list of place substitutions.
 */
#include "source_rules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tidyname {
namespace {

using Switch = bool SourceSwitches::*;

// Without places, placeSubstitutions stays null, the state of a list that was not loaded. The use
// counters stay null in both cases, so nothing is counted.
std::string sourceRules(const char* text, std::initializer_list<Switch> switches,
                        const SubstitutionList* places = nullptr) {
  SourceRules rules;
  for (Switch s : switches) rules.on.*s = true;
  // A named list, since the index keeps a pointer to the list it was built from; a temporary would
  // be gone before applySourceRules runs.
  const SubstitutionList none;
  const SubstitutionIndex index(places ? *places : none);
  if (places) rules.placeSubstitutions = &index;
  Text source(text);
  applySourceRules(source, rules);
  return std::string(source.view());
}

// Unparen works from the left and stops at the first pair holding a digit: in "Moscow (2) (URS)"
// that is the first pair, so nothing changes, while "Moscow (URS) (2) (m)" loses one pair and
// keeps the rest.
TEST(SourceRules, EachRuleAlone) {
  struct {
    Switch on;
    const char* before;
    const char* after;
  } cases[] = {
      {&SourceSwitches::removeDiskTags, "Moscow;EXP ch,TD x", "Moscow;EXP ch"},  // ",TD" first
      {&SourceSwitches::removeDiskTags, "Linares (CCYB 12)", "Linares "},
      {&SourceSwitches::removeDiskTags, "Linares CCYB", "Linares "},
      {&SourceSwitches::removeDiskTags, "Biel;CBM;MCL", "Biel;CBM"},  // ";MCL" is tried first
      {&SourceSwitches::removeDiskTags, "Biel;urs-ch", "Biel;urs-ch"},
      {&SourceSwitches::removeBrokenBracket, "Moscow [URS", "Moscow "},
      {&SourceSwitches::removeBrokenBracket, "Moscow [URS]", "Moscow [URS]"},
      {&SourceSwitches::removeBrokenBracket, "Moscow [URS [x", "Moscow [URS [x"},
      {&SourceSwitches::removeBrokenBracket, "Moscow ]x[URS", "Moscow ]x[URS"},
      {&SourceSwitches::removeExtraSpaces, "  Wch.  Moscow, URS  ", "Wch Moscow URS"},
      {&SourceSwitches::removeExtraSpaces, "Wch.Moscow,URS.", "Wch.Moscow,URS."},
      {&SourceSwitches::charSubst, "Z\x81rich_op", "Zuerich op"},
      {&SourceSwitches::unparen, "Moscow (URS)", "Moscow URS"},
      {&SourceSwitches::unparen, "Moscow(URS)", "Moscow URS"},
      {&SourceSwitches::unparen, "(URS) Moscow", "URS Moscow"},
      {&SourceSwitches::unparen, "ch (2)", "ch (2)"},
      {&SourceSwitches::unparen, "Moscow (2) (URS)", "Moscow (2) (URS)"},
      {&SourceSwitches::unparen, "Moscow (URS) (2) (m)", "Moscow URS (2) (m)"},
      {&SourceSwitches::unparen, "Moscow (URS", "Moscow (URS"},
      {&SourceSwitches::unparen, "Moscow )(URS)", "Moscow ) URS"},
      {&SourceSwitches::normalizeInformant, "45/(123)", "45/123"},
      {&SourceSwitches::normalizeInformant, "45/ (123)", "45/123"},
      {&SourceSwitches::normalizeInformant, "45/(ab)", "45/ab)"},
      {&SourceSwitches::normalizeInformant, "45/123)", "45/123)"},  // no '(' after the slash
      {&SourceSwitches::normalizeInformant, "45/", "45/"},
      {&SourceSwitches::normalizeInformant, "45/x", "45/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceRules(c.before, {c.on}), c.after) << c.before;
}

TEST(SourceRules, OrderDecides) {
  // The sequence written here has no effect, since the helper only sets flags; applySourceRules
  // decides what runs first.
  const std::initializer_list<Switch> all = {
      &SourceSwitches::removeDiskTags,    &SourceSwitches::removeBrokenBracket,
      &SourceSwitches::removeExtraSpaces, &SourceSwitches::charSubst,
      &SourceSwitches::unparen,           &SourceSwitches::normalizeInformant};
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"45/(ab)", "45/ ab"},          // Unparen first; then nothing to normalise
      {"45/(12)", "45/12"},
      {"Moscow_", "Moscow "},         // trimmed before '_' became a blank
      {"Moscow (URS) ,TD", "Moscow URS"},
      {"Linares [Nunn,J", "Linares"},  // cut, then trimmed
      {"Wch (Moscow) ch", "Wch Moscow ch"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceRules(c.before, all), c.after) << c.before;
}

TEST(SourceRules, PlaceSubstitutionsBeforeTheLastBlanksGo) {
  SubstitutionList places = {{"ol", "Olympiad"}, {"URS", ""}};
  EXPECT_EQ(sourceRules("Manila ol", {&SourceSwitches::userSubst}, &places), "Manila Olympiad");
  // Emptying "URS" leaves the blanks on either side of it next to each other; the single blank
  // expected needs the collapsing to come after the substitution.
  EXPECT_EQ(sourceRules("Moscow URS ch",
                        {&SourceSwitches::userSubst, &SourceSwitches::removeExtraSpaces}, &places),
            "Moscow ch");
}

}  // namespace
}  // namespace tidyname
