#include "name_forms.h"

#include <algorithm>
#include <array>

namespace aliases {

namespace {

bool isBlankOrPeriod(char c) { return c == ' ' || c == '.'; }

// The plain letters each byte folds to ("" for a byte that is dropped):
// ASCII letters in lower case, digits as they are, and the accented letters
// of code page 437 by their base letters.
struct FoldTable {
  std::array<const char*, 256> letters;
  constexpr FoldTable() : letters() {
    for (unsigned b = 0; b < 256; ++b) letters[b] = "";
    constexpr const char* kLower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                        "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                        "s", "t", "u", "v", "w", "x", "y", "z"};
    constexpr const char* kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (unsigned k = 0; k < 26; ++k) letters['a' + k] = letters['A' + k] = kLower[k];
    for (unsigned k = 0; k < 10; ++k) letters['0' + k] = kDigits[k];
    struct Accent {
      uint8_t byte;
      const char* plain;
    };
    constexpr Accent kAccents[] = {
        {0x80, "c"}, {0x81, "u"}, {0x82, "e"}, {0x83, "a"}, {0x84, "a"}, {0x85, "a"},
        {0x86, "a"}, {0x87, "c"}, {0x88, "e"}, {0x89, "e"}, {0x8A, "e"}, {0x8B, "i"},
        {0x8C, "i"}, {0x8D, "i"}, {0x8E, "a"}, {0x8F, "a"}, {0x90, "e"}, {0x91, "a"},
        {0x92, "a"}, {0x93, "o"}, {0x94, "o"}, {0x95, "o"}, {0x96, "u"}, {0x97, "u"},
        {0x98, "y"}, {0x99, "o"}, {0x9A, "u"}, {0xA0, "a"}, {0xA1, "i"}, {0xA2, "o"},
        {0xA3, "u"}, {0xA4, "n"}, {0xA5, "n"}, {0xE1, "ss"},
    };
    for (const Accent& a : kAccents) letters[a.byte] = a.plain;
  }
};
constexpr FoldTable kFold;

// The letter pairs and groups that transliterations write differently, and
// the one form they all fold to; the first that matches at a place wins.
struct Transliteration {
  std::string_view from;
  std::string_view to;
};
constexpr Transliteration kTransliterations[] = {
    {"tsch", "ch"}, {"sch", "sh"}, {"ae", "a"}, {"oe", "o"}, {"ue", "u"}, {"ou", "u"}, {"j", "y"},
};

}  // namespace

NameParts splitName(std::string_view name) {
  const size_t comma = name.find(',');
  if (comma == std::string_view::npos) return {name, {}};
  NameParts parts{name.substr(0, comma), name.substr(comma + 1)};
  if (std::all_of(parts.given.begin(), parts.given.end(), isBlankOrPeriod)) parts.given = {};
  return parts;
}

void appendCaseKey(std::string_view name, std::string& out) {
  const NameParts parts = splitName(name);
  const std::string_view kept = parts.bare() ? parts.surname : name;
  for (char c : kept) {
    if (isBlankOrPeriod(c)) continue;
    out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
}

void appendFoldedSurname(std::string_view surname, std::string& out) {
  std::string plain;
  for (char c : surname) plain += kFold.letters[uint8_t(c)];
  const size_t from = out.size();
  for (size_t at = 0; at < plain.size();) {
    const std::string_view rest = std::string_view(plain).substr(at);
    const Transliteration* match = nullptr;
    for (const Transliteration& t : kTransliterations)
      if (rest.substr(0, t.from.size()) == t.from) {
        match = &t;
        break;
      }
    if (match) {
      out += match->to;
      at += match->from.size();
    } else {
      out.push_back(plain[at++]);
    }
  }
  if (out.size() > from && out.back() == 'w') out.back() = 'v';
}

unsigned GivenWords::letterCount() const {
  unsigned n = 0;
  for (unsigned k = 0; k < count; ++k) n += length[k];
  return n;
}

GivenWords givenWords(std::string_view given) {
  GivenWords words;
  unsigned used = 0;
  bool inWord = false;
  for (char c : given) {
    const char* plain = kFold.letters[uint8_t(c)];
    if (!*plain) {
      inWord = false;
      continue;
    }
    for (; *plain && used < sizeof words.letters; ++plain) {
      if (!inWord) {
        if (words.count == GivenWords::kMostWords) return words;
        words.start[words.count] = uint8_t(used);
        words.length[words.count++] = 0;
        inWord = true;
      }
      words.letters[used++] = *plain;
      ++words.length[words.count - 1];
    }
  }
  return words;
}

bool compatibleGiven(const GivenWords& a, const GivenWords& b) {
  if (a.count == 0 || b.count == 0) return a.count == b.count;
  const unsigned shorter = std::min(a.count, b.count);
  for (unsigned k = 0; k < shorter; ++k) {
    const std::string_view x = a.word(k), y = b.word(k);
    if (x == y) continue;
    if (x.size() == 1 && y.front() == x.front()) continue;
    if (y.size() == 1 && x.front() == y.front()) continue;
    return false;
  }
  return true;
}

unsigned editsAllowed(size_t shorterLength) {
  return shorterLength >= 10 ? 2 : shorterLength >= 6 ? 1 : 0;
}

bool withinEdits(std::string_view a, std::string_view b, unsigned limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return false;
  // The distance of optimal string alignment, three rows at a time; the
  // names are short.
  constexpr size_t kRoom = 130;
  if (n + 1 > kRoom || m + 1 > kRoom) return false;
  unsigned rows[3][kRoom];
  unsigned* before = rows[0];
  unsigned* last = rows[1];
  unsigned* row = rows[2];
  for (size_t j = 0; j <= m; ++j) last[j] = unsigned(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = unsigned(i);
    unsigned best = row[0];
    for (size_t j = 1; j <= m; ++j) {
      const unsigned cost = a[i - 1] == b[j - 1] ? 0 : 1;
      unsigned d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d = std::min(d, before[j - 2] + 1);
      row[j] = d;
      best = std::min(best, d);
    }
    if (best > limit) return false;
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[m] <= limit;
}

}  // namespace aliases
