// The rules for the source text (event, place and similar notes). Each rule
// is named after its switch in the [Source] section of tidyname.ini;
// applySourceRules runs the switched-on ones in their order.
#pragma once

#include "substitutions.h"
#include "text_edit.h"

namespace tidyname {

struct SourceSwitches {
  bool charSubst = false;
  bool userSubst = false;
  bool removeExtraSpaces = false;
  bool unparen = false;
  bool removeBrokenBracket = false;
  bool normalizeInformant = false;
  bool removeDiskTags = false;
};

/// Everything the source rules use: the switches, the user's place
/// substitutions (null when not loaded) and where their uses are counted:
/// one counter per place substitution, or null when they are not counted.
struct SourceRules {
  SourceSwitches on;
  const SubstitutionIndex* placeSubstitutions = nullptr;
  uint32_t* placeUseCounts = nullptr;
};

/// Rewrites a source text by the switched-on rules, in their order. Here and
/// below, a text the rules cannot rewrite is reported to `messages` (see
/// printRuleMessage; null: standard error).
void applySourceRules(Text& source, const SourceRules& rules, std::string* messages = nullptr);

namespace source {

/// Cuts the text at the first disk tag of a fixed list (",TD", "(CCYB", ...):
/// the first tag of the list that occurs anywhere decides.
void removeDiskTags(Text& source);
/// Cuts the text at a '[' that is the only one and has no ']'.
void removeBrokenBracket(Text& source);
/// The three places of RemoveExtraSpaces: trimming the ends; dropping the
/// period or comma before a blank; collapsing doubled blanks.
void trimSpaces(Text& source);
void removePunctuationBeforeBlanks(Text& source, std::string* messages = nullptr);
void collapseBlanks(Text& source, std::string* messages = nullptr);
/// Removes parentheses around text without digits, from the left, until a
/// pair holds a digit: "Moscow (URS)" and "Moscow(URS)" become "Moscow URS".
void unparen(Text& source);
/// "45/(123)" and "45/ (123)" become "45/123".
void normalizeInformant(Text& source);

}  // namespace source
}  // namespace tidyname
