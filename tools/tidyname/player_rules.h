// The rules for the players text: White's name, a hyphen and Black's name.
// Each rule is named after its switch in the [Player] section of
// tidyname.ini; applyPlayerRules runs the switched-on ones in their order.
#pragma once

#include "string_table.h"
#include "substitutions.h"
#include "text_edit.h"

namespace tidyname {

struct PlayerSwitches {
  bool charSubst = false;
  bool userSubst = false;
  bool pivot = false;
  bool removeExtraSpaces = false;
  bool removeTerminalPeriod = false;
  bool addComma = false;
  bool remove2ndInitial = false;
  bool removeTrailingParen = false;
  bool turnPeriodIntoComma = false;
  bool removePlaceHolder = false;
  bool reverseName = false;
  bool removeTitles = false;
  bool unparen = false;
  bool removeTrailing01 = false;
};

/// Everything the player rules use: the switches, the user's name
/// substitutions and the preferred names (either may be null when not
/// loaded), and where substitution uses are counted: one counter per name
/// substitution, or null when they are not counted.
struct PlayerRules {
  PlayerSwitches on;
  const SubstitutionIndex* nameSubstitutions = nullptr;
  const gamebase::StringTable* preferredNames = nullptr;
  uint32_t* nameUseCounts = nullptr;
};

/// Rewrites a whole players text: Unparen and CharSubst over the whole text,
/// then, when it holds exactly one hyphen, the name rules over each name.
/// Here and below, a text the rules cannot rewrite is reported to
/// `messages` (see printRuleMessage; null: standard error).
void applyPlayerRules(Text& players, const PlayerRules& rules, std::string* messages = nullptr);

/// Runs the name rules, in their order, over one player's name.
void applyNameRules(Text& name, const PlayerRules& rules, std::string* messages = nullptr);

/// The character substitution: accented letters of code page 437 become
/// plain letters or letter pairs and '_' a blank; with `repairTopBit` the
/// accented letters that lost their top bit between letters come back too.
void substituteCharacters(Text& text, bool repairTopBit, std::string* messages = nullptr);

namespace player {

/// "(A-B)" becomes "A-B"; a ')' goes only together with a leading '('.
void unparen(Text& players);
/// Drops one '.' at the end.
void removeTerminalPeriod(Text& name);
/// Drops a trailing ",x", then a trailing ",#".
void removePlaceHolder(Text& name);
/// Cuts the name at its first '(' and trims it.
void removeTrailingParen(Text& name);
/// Drops a leading title ("WGM ", "WIM ", "GM ", "FM ", "IM ", "NM "): the
/// first of them found anywhere decides, and only a leading one goes.
void removeTitles(Text& name);
/// "Smith,John K" becomes "Smith,John".
void remove2ndInitial(Text& name);
/// "Smith J" becomes "Smith,J".
void addComma(Text& name);
/// "J.Smith" and "J. Smith" become "Smith,J".
void reverseName(Text& name);
/// Trims the name and drops doubled blanks and blanks after commas.
void removeExtraSpaces(Text& name, std::string* messages = nullptr);
/// "Smith,J01" becomes "Smith,J".
void removeTrailing01(Text& name);
/// "Smith.J" becomes "Smith,J".
void turnPeriodIntoComma(Text& name);
/// "John Smith" or "Smith John" becomes "Smith,John" when that is a
/// preferred name.
void pivot(Text& name, const gamebase::StringTable& preferredNames);

}  // namespace player
}  // namespace tidyname
