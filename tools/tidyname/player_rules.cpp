#include "player_rules.h"

#include <array>
#include <cstdint>

namespace tidyname {

namespace {

// Single bytes replaced one for one: '_' and the accented lower-case letters
// of code page 437 that have a plain letter of their own.
constexpr std::array<uint8_t, 256> makeSingleCharacterTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = uint8_t(b);
  table[0x5F] = ' ';
  table[0x82] = 'e';  // é
  table[0x8A] = 'e';  // è
  table[0x8D] = 'i';  // ì
  table[0x95] = 'o';  // ò
  table[0x96] = 'u';  // û
  table[0x97] = 'u';  // ù
  table[0xA0] = 'a';  // á
  table[0xA1] = 'i';  // í
  table[0xA2] = 'o';  // ó
  table[0xA3] = 'u';  // ú
  table[0xA4] = 'n';  // ñ
  return table;
}
constexpr std::array<uint8_t, 256> kSingleCharacters = makeSingleCharacterTable();

// Umlauts and sharp s become letter pairs, in this order; capitals become
// lower-case pairs too.
struct LetterPair {
  char from[2];
  const char* to;
};
constexpr LetterPair kLetterPairs[] = {
    {"\x94", "oe"}, {"\x81", "ue"}, {"\x84", "ae"}, {"\x8E", "ae"},
    {"\x99", "oe"}, {"\x9A", "ue"}, {"\xE1", "ss"},
};

// A byte of é, í, ú or ñ that lost its top bit, and the letter it stands for;
// 0 for every other byte. The lost ó (a double quote) has a rule of its own.
char lostTopBitLetter(char c) {
  switch (c) {
    case 0x02: return 'e';
    case '!': return 'i';
    case '#': return 'u';
    case '$': return 'n';
    default: return 0;
  }
}

void repairLostTopBits(Text& text) {
  const bool oneQuote = text.count('"') == 1;
  for (unsigned i = 1; i < text.length; ++i) {
    const char c = text.bytes[i];
    const char before = text.bytes[i - 1];
    const char after = text.bytes[i + 1];  // the terminating zero at the end
    if (!isLetter(before)) continue;
    if (char letter = lostTopBitLetter(c)) {
      if (after == 0 || isLetter(after)) text.bytes[i] = letter;
    } else if (c == '"' && oneQuote && isLetter(after)) {
      text.bytes[i] = 'o';
    }
  }
}

unsigned countBlanks(const Text& text) { return text.count(' '); }
bool hasComma(const Text& text) { return text.findByte(',') != Text::npos; }

// Looks `candidate` up among the preferred names and takes it when present.
void takeIfPreferred(Text& name, const Text& candidate,
                     const gamebase::StringTable& preferredNames) {
  if (preferredNames.find(candidate.c_str())) name = candidate;
}

}  // namespace

void substituteCharacters(Text& text, bool repairTopBit, std::string* messages) {
  // One pass replaces the single bytes and notes whether the slower stages
  // have anything to do; most texts hold neither umlauts nor lost top bits.
  bool highBytes = false;
  bool lostTopBits = false;
  for (unsigned i = 0; i < text.length; ++i) {
    const uint8_t b = kSingleCharacters[uint8_t(text.bytes[i])];
    text.bytes[i] = char(b);
    highBytes |= b >= 0x80;
    lostTopBits |= lostTopBitLetter(char(b)) != 0 || b == '"';
  }
  if (highBytes)
    for (const LetterPair& pair : kLetterPairs)
      replaceAll(text, {pair.from, 1}, pair.to, messages);
  if (repairTopBit && lostTopBits) repairLostTopBits(text);
}

namespace player {

void unparen(Text& players) {
  if (players.at(0) != '(') return;
  players.erase(0, 1);
  if (players.last() == ')') players.cut(players.length - 1);
}

void removeTerminalPeriod(Text& name) {
  if (name.last() == '.') name.cut(name.length - 1);
}

void removePlaceHolder(Text& name) {
  if (name.endsWith(",x")) name.cut(name.length - 2);
  if (name.endsWith(",#")) name.cut(name.length - 2);
}

void removeTrailingParen(Text& name) {
  const unsigned paren = name.findByte('(');
  if (paren == Text::npos) return;
  name.cut(paren);
  trimLeadingSpaces(name);
  trimTrailingSpaces(name);
}

void removeTitles(Text& name) {
  static constexpr std::string_view kTitles[] = {"WGM ", "WIM ", "GM ", "FM ", "IM ", "NM "};
  // Every title ends in "M ": most names hold none and need no further search.
  if (name.find("M ") == Text::npos) return;
  for (std::string_view title : kTitles) {
    const unsigned pos = name.find(title);
    if (pos == Text::npos) continue;
    if (pos == 0) name.erase(0, unsigned(title.size()));
    return;
  }
}

void remove2ndInitial(Text& name) {
  const unsigned n = name.length;
  if (n < 3 || name.count(',') != 1) return;
  if (isLower(name.bytes[n - 3]) && name.bytes[n - 2] == ' ' && isUpper(name.bytes[n - 1]))
    name.cut(n - 2);
}

void addComma(Text& name) {
  const unsigned n = name.length;
  if (n < 2 || hasComma(name) || countBlanks(name) > 1) return;
  if (name.bytes[n - 2] == ' ' && isUpper(name.bytes[n - 1])) name.bytes[n - 2] = ',';
}

void reverseName(Text& name) {
  // An initial and a period in front of the surname, without a blank...
  // (The cheap tests of single bytes come first.)
  if (name.at(1) == '.' && isLetter(name.at(0)) && isLetter(name.at(2)) && !hasComma(name) &&
      name.count('.') <= 1) {
    const char initial = name.bytes[0];
    name.erase(0, 2);
    name.replace(name.length, 0, {",", 1});
    name.replace(name.length, 0, {&initial, 1});
  }
  // ... or with one.
  if (name.at(1) == '.' && name.at(2) == ' ' && isLetter(name.at(0)) && isLetter(name.at(3)) &&
      !hasComma(name) && name.count('.') <= 1) {
    const char initial = name.bytes[0];
    name.erase(0, 3);
    name.replace(name.length, 0, {",", 1});
    name.replace(name.length, 0, {&initial, 1});
  }
}

void removeExtraSpaces(Text& name, std::string* messages) {
  trimLeadingSpaces(name);
  trimTrailingSpaces(name);
  replaceAll(name, "  ", " ", messages);
  replaceAll(name, ", ", ",", messages);
}

void removeTrailing01(Text& name) {
  if (name.endsWith("01") && hasComma(name)) name.cut(name.length - 2);
}

void turnPeriodIntoComma(Text& name) {
  if (hasComma(name)) return;
  const unsigned period = name.findByte('.');
  if (period == Text::npos || period == 0) return;
  if (isLower(name.bytes[period - 1]) && period + 2 == name.length &&
      isLetter(name.bytes[period + 1]))
    name.bytes[period] = ',';
}

void pivot(Text& name, const gamebase::StringTable& preferredNames) {
  if (!hasComma(name) && countBlanks(name) == 1) {
    // "John Smith": the part after the blank first.
    const unsigned blank = name.findByte(' ');
    Text swapped(name.view().substr(blank + 1));
    swapped.replace(swapped.length, 0, ",");
    swapped.replace(swapped.length, 0, name.view().substr(0, blank));
    takeIfPreferred(name, swapped, preferredNames);
  }
  if (!hasComma(name) && countBlanks(name) == 1) {
    // "Smith John": only the blank becomes a comma.
    Text comma = name;
    comma.bytes[comma.findByte(' ')] = ',';
    takeIfPreferred(name, comma, preferredNames);
  }
}

}  // namespace player

void applyNameRules(Text& name, const PlayerRules& rules, std::string* messages) {
  const PlayerSwitches& on = rules.on;
  if (on.removeTerminalPeriod) player::removeTerminalPeriod(name);
  if (on.removePlaceHolder) player::removePlaceHolder(name);
  if (on.removeTrailingParen) player::removeTrailingParen(name);
  if (on.removeTitles) player::removeTitles(name);
  if (on.remove2ndInitial) player::remove2ndInitial(name);
  if (on.addComma) player::addComma(name);
  if (on.reverseName) player::reverseName(name);
  if (on.removeExtraSpaces) player::removeExtraSpaces(name, messages);
  if (on.removeTrailing01) player::removeTrailing01(name);
  if (on.turnPeriodIntoComma) player::turnPeriodIntoComma(name);
  if (on.removeTerminalPeriod) player::removeTerminalPeriod(name);
  if (on.userSubst && rules.nameSubstitutions)
    applySubstitutions(name, *rules.nameSubstitutions, rules.nameUseCounts, messages);
  if (on.pivot && rules.preferredNames) player::pivot(name, *rules.preferredNames);
}

void applyPlayerRules(Text& players, const PlayerRules& rules, std::string* messages) {
  if (rules.on.unparen) player::unparen(players);
  if (rules.on.charSubst) substituteCharacters(players, true, messages);
  // A second hyphen belongs to a double surname, and then the names cannot
  // be told apart safely: they are left as they are.
  if (players.count('-') != 1) return;
  const unsigned hyphen = players.findByte('-');
  if (hyphen == Text::npos) return;  // never, with one hyphen; tells the compiler so
  Text white, black;
  white.assignPart(players, 0, hyphen);
  black.assignPart(players, hyphen + 1, players.length - hyphen - 1);
  applyNameRules(white, rules, messages);
  applyNameRules(black, rules, messages);
  players = white;
  players.replace(players.length, 0, "-");
  players.replace(players.length, 0, black.view());
}

}  // namespace tidyname
