#include "name_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace aliases {
namespace {

std::string caseKey(std::string_view name) {
  std::string key;
  appendCaseKey(name, key);
  return key;
}

std::string folded(std::string_view surname) {
  std::string out;
  appendFoldedSurname(surname, out);
  return out;
}

TEST(NameForms, CaseKeyIgnoresCaseBlanksAndPeriodsOnly) {
  for (const char* name : {"Fischer ,R", "Fischer, R.", "fischer,r", "FISCHER,R"})
    EXPECT_EQ(caseKey(name), "fischer,r") << name;
  EXPECT_EQ(caseKey("Fischer, "), "fischer");  // a bare surname
  EXPECT_EQ(caseKey("Fischer"), "fischer");
  EXPECT_NE(caseKey("Fischer,R"), caseKey("Fisher,R"));
  EXPECT_EQ(caseKey("M\x81ller,K"), "m\x81ller,k");  // accents are another rule's
}

TEST(NameForms, FoldTableAndTransliterations) {
  struct Case {
    const char* surname;
    const char* folded;
  } cases[] = {
      {"M\x81ller", "muller"},     {"Mueller", "muller"},        {"Muller", "muller"},
      {"Kasparow", "kasparov"},    {"Kasparov", "kasparov"},     {"Wolf", "wolf"},
      {"Kortschnoi", "korchnoi"},  {"Schirov", "shirov"},        {"Shirov", "shirov"},
      {"Jusupow", "yusupov"},      {"Yusupov", "yusupov"},       {"Goulding", "gulding"},
      {"Schr\x94" "der", "shroder"}, {"Schroeder", "shroder"},   {"van der Wiel", "vanderwiel"},
      {"Pe\xA4" "a", "pena"},      {"Gro\xE1", "gross"},         {"B\x82rard", "berard"},
      {"O'Kelly", "okelly"},
  };
  for (const Case& c : cases) EXPECT_EQ(folded(c.surname), c.folded) << c.surname;
}

TEST(NameForms, GivenNamesCompatibility) {
  struct Case {
    const char* a;
    const char* b;
    bool compatible;
  } cases[] = {
      {"G", "Garry", true},      {"G.", "garry", true},     {"G", "G K", true},
      {"G.K.", "Garry K", true}, {"Garry", "Garry Kimovich", true},
      {"Garry", "Gary", false},  {"G", "A", false},         {"G K", "G L", false},
      {"", "", true},            {"", "G", false},          {"Zs", "Zsuzsa", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compatibleGiven(givenWords(c.a), givenWords(c.b)), c.compatible)
        << '"' << c.a << "\" and \"" << c.b << '"';
  EXPECT_EQ(givenWords("Garry K.").letterCount(), 6u);
  EXPECT_EQ(givenWords(" .").initial(), 0);
  EXPECT_TRUE(splitName("Kasparov, .").bare());
  EXPECT_EQ(splitName("van der Wiel,J").surname, "van der Wiel");
}

TEST(NameForms, EditsCountInsertionsDeletionsSubstitutionsAndSwaps) {
  struct Case {
    const char* a;
    const char* b;
    unsigned limit;
    bool within;
  } cases[] = {
      {"korchnoi", "kortchnoi", 1, true},   {"kasparov", "kaspraov", 1, true},  // a swap
      {"kasparov", "kasparova", 1, true},   {"kasparov", "gasparov", 1, true},
      {"kasparov", "kosparow", 1, false},   {"kasparov", "kosparow", 2, true},
      {"ab", "ba", 1, true},                {"abc", "ca", 2, false},  // no edit inside a swap
      {"dzindzichashvili", "dzindzihashvily", 2, true},
      {"short", "shirt", 0, false},         {"same", "same", 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withinEdits(c.a, c.b, c.limit), c.within) << c.a << " " << c.b << " " << c.limit;
  EXPECT_EQ(editsAllowed(5), 0u);
  EXPECT_EQ(editsAllowed(6), 1u);
  EXPECT_EQ(editsAllowed(9), 1u);
  EXPECT_EQ(editsAllowed(10), 2u);
}

}  // namespace
}  // namespace aliases
