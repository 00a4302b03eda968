/*
 * Runs the player rules over tables of before and after texts and compares the results. with()
 * switches on the chosen rules, nameRules() sends one name through applyNameRules, and
 * playerRules() sends a whole players text through applyPlayerRules. A row therefore shows either
 * one rule on its own or what the fixed order of several rules makes of a text. The last two tests
 * turn to the character substitution, partly by calling substituteCharacters directly.
 */
#include "player_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace tidyname {
namespace {

using Switch = bool PlayerSwitches::*;

// Starts with every switch off and every pointer null, so a test sees only the rules it lists.
// userSubst and pivot do nothing until the caller also sets nameSubstitutions or preferredNames.
PlayerRules with(std::initializer_list<Switch> switches) {
  PlayerRules rules;
  for (Switch s : switches) rules.on.*s = true;
  return rules;
}

std::string nameRules(const char* name, const PlayerRules& rules) {
  Text text(name);
  applyNameRules(text, rules);
  return std::string(text.view());
}

// A text without exactly one hyphen gets only Unparen and CharSubst here. nameMemo stays null, so
// both names are rewritten directly and not through a memo.
std::string playerRules(const char* players, const PlayerRules& rules) {
  Text text(players);
  applyPlayerRules(text, rules);
  return std::string(text.view());
}

// The extra byte holds the terminating zero, which strlen does not count. The stored 1 plays no
// part in the results: pivot only tests whether find yields something.
void addName(gamebase::StringTable& table, const char* name) {
  char* key = new char[std::strlen(name) + 1];
  std::strcpy(key, name);
  const uint16_t one = 1;
  table.insert(key, &one);
}

// The switch is chosen by member pointer, so a row naming a switch that does not exist fails to
// compile.
struct Case {
  Switch on;
  const char* before;
  const char* after;
};

// removeTerminalPeriod runs first and again after turnPeriodIntoComma, so "Smith,J..." loses two
// periods and keeps one. removePlaceHolder tests ",x" before ",#": "Smith,#,x" loses both endings,
// "Smith,x,#" only the last.
TEST(NameRules, EachRuleAlone) {
  // In "IM Smith,GM X" the search for "GM " comes before the one for "IM " and hits at position 9;
  // as that is not 0, the rule stops and the leading "IM " stays. "WGM " must be tried before "GM
  // ", which would hit "WGM Smith" at position 1 and stop there.
  const Case cases[] = {
      {&PlayerSwitches::removeTerminalPeriod, "Smith.", "Smith"},
      {&PlayerSwitches::removeTerminalPeriod, "Smith,J..", "Smith,J"},  // runs twice
      {&PlayerSwitches::removeTerminalPeriod, "Smith,J...", "Smith,J."},
      {&PlayerSwitches::removePlaceHolder, "Smith,x", "Smith"},
      {&PlayerSwitches::removePlaceHolder, "Smith,#,x", "Smith"},
      {&PlayerSwitches::removePlaceHolder, "Smith,x,#", "Smith,x"},
      {&PlayerSwitches::removePlaceHolder, "Smith,X", "Smith,X"},
      {&PlayerSwitches::removeTrailingParen, "Smith (2)", "Smith"},
      {&PlayerSwitches::removeTrailingParen, " Smith(URS) (2)", "Smith"},
      {&PlayerSwitches::removeTrailingParen, " Smith ", " Smith "},  // no '(': no trim
      {&PlayerSwitches::removeTitles, "GM Smith", "Smith"},
      {&PlayerSwitches::removeTitles, "WGM Smith", "Smith"},
      {&PlayerSwitches::removeTitles, "NM Smith", "Smith"},
      {&PlayerSwitches::removeTitles, "IM Smith,GM X", "IM Smith,GM X"},  // "GM " decides
      {&PlayerSwitches::removeTitles, "GM IM Smith", "IM Smith"},         // one title only
      {&PlayerSwitches::removeTitles, "GMSmith", "GMSmith"},
      {&PlayerSwitches::remove2ndInitial, "Smith,John K", "Smith,John"},
      {&PlayerSwitches::remove2ndInitial, "Smith,J K", "Smith,J K"},
      {&PlayerSwitches::remove2ndInitial, "Smith John K", "Smith John K"},
      {&PlayerSwitches::remove2ndInitial, "Smith,Jo,Al K", "Smith,Jo,Al K"},
      {&PlayerSwitches::addComma, "Smith J", "Smith,J"},
      {&PlayerSwitches::addComma, "van Dijk J", "van Dijk J"},
      {&PlayerSwitches::addComma, "Smith j", "Smith j"},
      {&PlayerSwitches::addComma, "Smith,J K", "Smith,J K"},
      {&PlayerSwitches::reverseName, "J.Smith", "Smith,J"},
      {&PlayerSwitches::reverseName, "J. Smith", "Smith,J"},
      {&PlayerSwitches::reverseName, "J.R.Smith", "J.R.Smith"},
      {&PlayerSwitches::reverseName, "J. R.Smith", "J. R.Smith"},
      {&PlayerSwitches::reverseName, "Smith,J.", "Smith,J."},
      {&PlayerSwitches::reverseName, "1.Smith", "1.Smith"},
      {&PlayerSwitches::reverseName, "J.", "J."},
      {&PlayerSwitches::reverseName, "J. ", "J. "},
      {&PlayerSwitches::removeExtraSpaces, "Smith, J", "Smith,J"},
      {&PlayerSwitches::removeExtraSpaces, "  van  der   Wiel ,  J \t", "van der Wiel ,J"},
      {&PlayerSwitches::removeTrailing01, "Smith,J01", "Smith,J"},
      {&PlayerSwitches::removeTrailing01, "Smith01", "Smith01"},
      {&PlayerSwitches::removeTrailing01, "Smith01,J", "Smith01,J"},
      {&PlayerSwitches::turnPeriodIntoComma, "Smith.J", "Smith,J"},
      {&PlayerSwitches::turnPeriodIntoComma, "Smith.Jo", "Smith.Jo"},
      {&PlayerSwitches::turnPeriodIntoComma, "SMITH.J", "SMITH.J"},
      {&PlayerSwitches::turnPeriodIntoComma, "Smith.J.", "Smith.J."},
      {&PlayerSwitches::turnPeriodIntoComma, ".J", ".J"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameRules(c.before, with({c.on})), c.after) << c.before;
}

// The first row needs three rules in turn: "GM Smith J." loses its period, then its title, and
// only then does addComma see a single blank before a final capital. With the title still there,
// two blanks would stop it.
TEST(NameRules, OrderDecides) {
  const PlayerRules all =
      with({&PlayerSwitches::removeTerminalPeriod, &PlayerSwitches::removePlaceHolder,
            &PlayerSwitches::removeTrailingParen, &PlayerSwitches::removeTitles,
            &PlayerSwitches::remove2ndInitial, &PlayerSwitches::addComma,
            &PlayerSwitches::reverseName, &PlayerSwitches::removeExtraSpaces,
            &PlayerSwitches::removeTrailing01, &PlayerSwitches::turnPeriodIntoComma});
  // " J.Smith" keeps its order because reverseName expects the period at position 1 and finds it
  // at 2; the blank is trimmed only afterwards, and turnPeriodIntoComma then wants a lower-case
  // letter before the period.
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"GM Smith J.", "Smith,J"},   // period, title, then the comma
      {"Smith.J.", "Smith,J"},      // the first period goes before the comma rule
      {"Smith, J01 ", "Smith,J"},   // spaces go before the 01 rule looks
      {" J.Smith", "J.Smith"},      // reversing looks before the trimming
      {"Smith,x.", "Smith"},        // period, then place holder
      {"Smith J (2)", "Smith,J"},   // parenthesis, then the comma
      {"Smith,John K.", "Smith,John"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameRules(c.before, all), c.after) << c.before;
}

// "John Smyth" first becomes "John Smith" by substitution, then pivot finds the swapped
// "Smith,John". For "Smith John" the swapped form "John,Smith" is not preferred, so the second
// attempt, with a comma for the blank, succeeds.
TEST(NameRules, UserSubstitutionsThenPreferredOrder) {
  gamebase::StringTable preferred(2, 15000);
  addName(preferred, "Smith,John");
  addName(preferred, "Kasparov,G");
  SubstitutionList names = {{"Smyth", "Smith"}};
  const SubstitutionIndex index(names);
  PlayerRules rules = with({&PlayerSwitches::userSubst, &PlayerSwitches::pivot});
  // The rules hold plain pointers, so index and preferred must outlive every call that uses them.
  rules.nameSubstitutions = &index;
  rules.preferredNames = &preferred;
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"John Smith", "Smith,John"},  // swapped
      {"Smith John", "Smith,John"},  // blank made a comma
      {"John Smyth", "Smith,John"},  // the substitution comes first
      {"G Kasparov", "Kasparov,G"},
      {"Smith,John", "Smith,John"},
      {"John  Smith", "John  Smith"},  // two blanks
      {"John Smith Jr", "John Smith Jr"},
      {"Karpov A", "Karpov A"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameRules(c.before, rules), c.after) << c.before;

  // An empty table differs from a null one: pivot still runs, but both lookups fail and the name
  // stays as it was.
  PlayerRules noTable = with({&PlayerSwitches::pivot});
  gamebase::StringTable empty(2, 15000);
  noTable.preferredNames = &empty;
  EXPECT_EQ(nameRules("John Smith", noTable), "John Smith");
}

// Unparen has to come before the split: otherwise Black's name would be "Jones K)", whose last
// byte is no capital, and addComma would pass it over. In "-Jones." White's name is empty, and the
// rules must cope with that.
TEST(PlayerRules, WholeTextThenEachName) {
  struct {
    std::initializer_list<Switch> on;
    const char* before;
    const char* after;
  } cases[] = {
      {{&PlayerSwitches::unparen}, "(Smith-Jones)", "Smith-Jones"},
      {{&PlayerSwitches::unparen}, "(Smith-Jones", "Smith-Jones"},
      {{&PlayerSwitches::unparen}, "Smith-Jones)", "Smith-Jones)"},
      {{&PlayerSwitches::removeExtraSpaces}, "Smith, J - Jones, K", "Smith,J-Jones,K"},
      {{&PlayerSwitches::removeTitles}, "GM Smith-IM Jones", "Smith-Jones"},
      {{&PlayerSwitches::removeTerminalPeriod}, "Smith.", "Smith."},  // no hyphen
      {{&PlayerSwitches::removeTerminalPeriod}, "Smith-Jones-Brown.", "Smith-Jones-Brown."},
      {{&PlayerSwitches::removeTerminalPeriod}, "-Jones.", "-Jones"},
      {{&PlayerSwitches::unparen, &PlayerSwitches::addComma}, "(Smith J-Jones K)",
       "Smith,J-Jones,K"},
  };
  for (const auto& c : cases) EXPECT_EQ(playerRules(c.before, with(c.on)), c.after) << c.before;
}

// Rows need no single hyphen, as the substitution runs before the names are split. For the same
// reason "Jos\x02-Smith" stays: the byte after the damaged one is the hyphen, neither a letter nor
// the end.
TEST(CharacterSubstitution, SingleBytesPairsAndLostTopBits) {
  // A hex escape takes in every hex digit that follows, so the literals are split where an 'e'
  // comes after "\xA4" or "\xE1".
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"Jos\x82-Nu\xA4" "ez", "Jose-Nunez"},
      {"\x8A\x8D\x95\x96\x97\xA0\xA1\xA2\xA3", "eiouuaiou"},
      {"G_Smith", "G Smith"},
      {"M\x81ller-M\x9ALLER", "Mueller-MueLLER"},
      {"D\x94rr-\x99z-\x84-\x8E-Stra\xE1" "e", "Doerr-oez-ae-ae-Strasse"},
      {"\x80\x87\xFF", "\x80\x87\xFF"},  // other high bytes stay
      // Lost top bits: a letter before, a letter or the end after.
      {"Smith-Jos\x02", "Smith-Jose"},
      {"Nu$ez-Mart!nez", "Nunez-Martinez"},
      {"Jes#s-Smith", "Jesus-Smith"},
      {"Jos\x02-Smith", "Jos\x02-Smith"},
      {"#Smith-Jones", "#Smith-Jones"},
      {"Smith # X-Jones", "Smith # X-Jones"},
      {"Smith,#-Jones", "Smith,#-Jones"},
      {"Ant\"nio-Smith", "Antonio-Smith"},
      {"Ant\"nio-Sm\"th", "Ant\"nio-Sm\"th"},  // two quotes: both stay
      {"Smith\"-Jones", "Smith\"-Jones"},
      {"Smith\"", "Smith\""},                  // the quote needs a letter after it
  };
  const PlayerRules rules = with({&PlayerSwitches::charSubst});
  for (const auto& c : cases) EXPECT_EQ(playerRules(c.before, rules), c.after) << c.before;

  // Without the repair '#' stays even between letters; applySourceRules calls the substitution
  // this way.
  Text source("Jes#s");
  substituteCharacters(source, false);
  EXPECT_EQ(source.view(), "Jes#s");
}

// Texts without any byte the substitution works on are passed over whole,
// eight bytes at a time: one such byte anywhere in a long text, in any of
// its words, must still be found.
TEST(CharacterSubstitution, ABytePlacedAnywhereIsFound) {
  struct {
    char byte;
    const char* after;
  } cases[] = {{'_', " "}, {'\x81', "ue"}, {'\xA4', "n"}, {'\x02', "e"}, {'!', "i"},
               {'"', "o"}, {'#', "u"}, {'$', "n"}};
  // Positions 1 to 38 of 40 leave a letter on both sides, which the lost-top-bit rules need, and
  // reach all five eight-byte words.
  for (const auto& c : cases)
    for (size_t at = 1; at < 39; ++at) {
      std::string before(40, 'a');  // room for the pair within the 47 bytes
      before[at] = c.byte;
      Text text(before);
      substituteCharacters(text, true);
      EXPECT_EQ(text.view(), before.substr(0, at) + c.after + before.substr(at + 1))
          << int(uint8_t(c.byte)) << " at " << at;
    }
}

}  // namespace
}  // namespace tidyname
