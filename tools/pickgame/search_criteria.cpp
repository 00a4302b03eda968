#include "search_criteria.h"

#include <cstdio>
#include <cstring>

#include "players_text.h"

namespace pickgame {

namespace {

enum class Option { Name, Source, Result, Length, Eco, Elo, Year, Delete };

struct OptionWord {
  const char* word;
  Option option;
};

// Tried in this order; each word is compared over its own length only, so
// "-deleteall" is taken as "-delete".
constexpr OptionWord kOptions[] = {
    {"-name=", Option::Name},     {"-source=", Option::Source}, {"-result=", Option::Result},
    {"-length=", Option::Length}, {"-eco=", Option::Eco},       {"-elo=", Option::Elo},
    {"-year=", Option::Year},     {"-delete", Option::Delete},
};

// For texts of bounded length (patterns of 63 bytes, opening-code bounds).
void appendf(std::string& out, const char* format, const char* a, const char* b = "") {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b);
  out += line;
}

void appendRange(std::string& out, const char* format, unsigned first, unsigned last) {
  char line[128];
  std::snprintf(line, sizeof line, format, first, last);
  out += line;
}

// Copies at most 63 bytes of `value` into a 64-byte pattern buffer.
void storePattern(char* pattern, const char* value) {
  std::strncpy(pattern, value, 63);
  pattern[63] = 0;
}

// An opening-code bound: upper-cased and cut to three characters.
void storeEcoBound(char* bound, const char* text, size_t length) {
  size_t n = length < 3 ? length : 3;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    bound[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  bound[n] = 0;
}

// The text form of an opening code compared by the -eco= criterion: empty for
// no code, otherwise the letter and two digits ("C68" for 269).
void ecoCompareText(unsigned code, char* out) {
  if (code == 0) {
    out[0] = 0;
    return;
  }
  unsigned v = code - 1;
  unsigned number = v % 100;
  out[0] = char('A' + v / 100);
  out[1] = char('0' + number / 10);
  out[2] = char('0' + number % 10);
  out[3] = 0;
}

// A numeric bound: leading white space, an optional sign, then the digits up
// to the first other character; no digits read as 0. The value is kept modulo
// 2^32, so its low 8 or 16 bits are those of the number as written, however
// long it is.
uint32_t parseBound(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + uint32_t(*text - '0');
  return negative ? 0u - value : value;
}

// Handles one range option (the text after its word is `value`). Returns
// false when the separator is missing.
bool parseRange(Option option, const char* arg, const char* value, SearchCriteria& c,
                std::string& messages) {
  const char* dash = std::strchr(value, '-');
  if (!dash) {
    // The argument may be of any length: no fixed line buffer here.
    messages += "Syntax error in option \"";
    messages += arg;
    messages += "\"\n";
    return false;
  }
  const std::string first(value, dash);
  const char* second = dash + 1;
  switch (option) {
    case Option::Year:
      c.byYear = true;
      c.yearFirst = uint16_t(parseBound(first.c_str()));
      c.yearLast = uint16_t(parseBound(second));
      appendRange(messages, "Search for Year range %u-%u\n", c.yearFirst, c.yearLast);
      break;
    case Option::Elo:
      c.byElo = true;
      c.eloMin = uint16_t(parseBound(first.c_str()));
      c.eloMax = uint16_t(parseBound(second));
      appendRange(messages, "Search for Elo range %u-%u\n", c.eloMin, c.eloMax);
      break;
    case Option::Length:
      c.byLength = true;
      c.lengthMin = uint8_t(parseBound(first.c_str()));
      c.lengthMax = uint8_t(parseBound(second));
      appendRange(messages, "Search for Length range %u-%u\n", c.lengthMin, c.lengthMax);
      break;
    default:  // Option::Eco
      c.byEco = true;
      storeEcoBound(c.ecoFirst, first.data(), first.size());
      storeEcoBound(c.ecoLast, second, std::strlen(second));
      appendf(messages, "Search for ECO range %s-%s\n", c.ecoFirst, c.ecoLast);
      break;
  }
  return true;
}

// Handles one recognised option. Returns false when it is malformed.
bool applyOption(Option option, const char* arg, const char* value, SearchCriteria& c,
                 std::string& messages) {
  switch (option) {
    case Option::Name:
      if (*value == 0) {
        messages += "Missing search string in \"-name=\" option!\n";
        return false;
      }
      storePattern(c.playerPattern, value);
      c.byPlayer = true;
      appendf(messages, "Search for Player containing \"%s\"\n", c.playerPattern);
      return true;
    case Option::Source:
      if (*value == 0) {
        messages += "Missing search string in \"-source=\" option!\n";
        return false;
      }
      storePattern(c.sourcePattern, value);
      c.bySource = true;
      appendf(messages, "Search for Source containing \"%s\"\n", c.sourcePattern);
      return true;
    case Option::Result:
      // Letters add to those of an earlier -result=; lower case does not count.
      if (std::strchr(value, 'W')) {
        c.wantWhiteWins = c.byResult = true;
        messages += "Search for Result=White Wins\n";
      }
      if (std::strchr(value, 'B')) {
        c.wantBlackWins = c.byResult = true;
        messages += "Search for Result=Black Wins\n";
      }
      if (std::strchr(value, 'D')) {
        c.wantDraws = c.byResult = true;
        messages += "Search for Result=Draw\n";
      }
      return true;
    case Option::Delete:
      c.deleteExported = true;
      return true;
    default:
      return parseRange(option, arg, value, c, messages);
  }
}

}  // namespace

ParseResult parseSearchOptions(std::span<const char* const> args, SearchCriteria& criteria,
                               std::string& messages) {
  ParseResult result;
  for (size_t a = 0; a < args.size(); ++a) {
    const char* arg = args[a];
    const OptionWord* found = nullptr;
    for (const OptionWord& o : kOptions) {
      if (std::strncmp(arg, o.word, std::strlen(o.word)) == 0) {
        found = &o;
        break;
      }
    }
    if (!found) {
      result.firstName = a;
      return result;
    }
    if (!applyOption(found->option, arg, arg + std::strlen(found->word), criteria, messages)) {
      result.ok = false;
      result.firstName = a;
      return result;
    }
  }
  result.firstName = args.size();
  return result;
}

bool hasCriteria(const SearchCriteria& c) {
  return c.byPlayer || c.bySource || c.byYear || c.byResult || c.byLength || c.byEco || c.byElo;
}

bool headerMatches(const SearchCriteria& c, const gamebase::GameHeader& h) {
  if (c.byYear) {
    const unsigned year = h.year();
    if (year < c.yearFirst || year > c.yearLast) return false;
  }
  if (c.byResult) {
    const unsigned result = h.result();
    const bool wanted = (result == 2 && c.wantWhiteWins) || (result == 0 && c.wantBlackWins) ||
                        (result == 1 && c.wantDraws);
    if (!wanted) return false;
  }
  if (c.byLength) {
    const unsigned moves = h.moveCount();
    if (moves < c.lengthMin || moves > c.lengthMax) return false;
  }
  if (c.byElo) {
    const unsigned white = h.whiteElo();
    const unsigned black = h.blackElo();
    if (white == 0 || black == 0) return false;
    if (white < c.eloMin || white > c.eloMax || black < c.eloMin || black > c.eloMax) return false;
  }
  if (c.byEco) {
    // A game set up from a position has no opening of its own.
    if (h.hasStartPosition()) return false;
    char text[4];
    ecoCompareText(h.eco(), text);
    if (std::strcmp(text, c.ecoFirst) < 0 || std::strcmp(text, c.ecoLast) > 0) return false;
  }
  return true;
}

bool textsMatch(const SearchCriteria& c, const char* players, const char* source) {
  if (c.byPlayer && !std::strstr(players, c.playerPattern)) return false;
  if (c.bySource && !std::strstr(source, c.sourcePattern)) return false;
  return true;
}

bool gameMatches(const SearchCriteria& c, const gamebase::RecordView& game) {
  if (!headerMatches(c, game.header)) return false;
  if (!needsTexts(c)) return true;
  gamebase::PlayersText players;
  gamebase::readPlayers(game, players);
  char source[64];
  source[0] = 0;
  if (c.bySource) gamebase::copySource(game, source);
  return textsMatch(c, players.bytes, source);
}

}  // namespace pickgame
