#include "source_rules.h"

#include "player_rules.h"

namespace tidyname {

namespace source {

void removeDiskTags(Text& source) {
  static constexpr std::string_view kDiskTags[] = {
      ",TD",  "(CCYB", "CCYB", ",EXP", ",MAINB", ",GER",    ";MCL", ";URS-ch",
      ";TD",  ";MAIB", ";CBM", ";IZT", ";CAND",  ";EU-chT", ";EXP",
  };
  // Every tag holds ',', ';' or "CCYB": a text without any of them has none.
  if (source.findByte(',') == Text::npos && source.findByte(';') == Text::npos &&
      source.find("CCYB") == Text::npos)
    return;
  for (std::string_view tag : kDiskTags) {
    const unsigned pos = source.find(tag);
    if (pos == Text::npos) continue;
    source.cut(pos);
    return;
  }
}

void removeBrokenBracket(Text& source) {
  if (source.count('[') == 1 && source.findByte(']') == Text::npos) source.cut(source.findByte('['));
}

void trimSpaces(Text& source) {
  trimLeadingSpaces(source);
  trimTrailingSpaces(source);
}

void removePunctuationBeforeBlanks(Text& source, std::string* messages) {
  replaceAll(source, ". ", " ", messages);
  replaceAll(source, ", ", " ", messages);
}

void collapseBlanks(Text& source, std::string* messages) {
  replaceAll(source, "  ", " ", messages);
}

void unparen(Text& source) {
  for (;;) {
    const unsigned open = source.findByte('(');
    if (open == Text::npos) return;
    const unsigned close = source.findByte(')', open + 1);
    if (close == Text::npos) return;
    for (unsigned i = open + 1; i < close; ++i)
      if (isDigit(source.bytes[i])) return;  // this pair and all behind it stay
    source.erase(close, 1);
    if (open == 0 || source.bytes[open - 1] == ' ')
      source.erase(open, 1);
    else
      source.bytes[open] = ' ';
  }
}

void normalizeInformant(Text& source) {
  const unsigned slash = source.findByte('/');
  if (slash == Text::npos) return;
  if (source.at(slash + 1) == '(')
    source.erase(slash + 1, 1);
  else if (slash + 2 < source.length && source.bytes[slash + 2] == '(')
    source.erase(slash + 1, 2);
  else
    return;
  unsigned i = slash + 1;
  while (isDigit(source.at(i))) ++i;
  if (source.at(i) == ')') source.erase(i, 1);
}

}  // namespace source

void applySourceRules(Text& text, const SourceRules& rules, std::string* messages) {
  const SourceSwitches& on = rules.on;
  if (on.removeDiskTags) source::removeDiskTags(text);
  if (on.removeBrokenBracket) source::removeBrokenBracket(text);
  if (on.removeExtraSpaces) source::trimSpaces(text);
  if (on.charSubst) substituteCharacters(text, false, messages);
  if (on.removeExtraSpaces) source::removePunctuationBeforeBlanks(text, messages);
  if (on.unparen) source::unparen(text);
  if (on.normalizeInformant) source::normalizeInformant(text);
  if (on.userSubst && rules.placeSubstitutions)
    applySubstitutions(text, *rules.placeSubstitutions, rules.placeUseCounts, messages);
  if (on.removeExtraSpaces) source::collapseBlanks(text, messages);
}

}  // namespace tidyname
