// makesample [-variants] [-players=N] NAME GAMES [SEED]
//
// Writes NAME.CBF and NAME.CBI: a deterministic sample database of GAMES games
// that looks like a real collection. Player names come in many spellings,
// some with the accented letters of the old code page (bytes from 0x80 up),
// sources carry annotators, round numbers and stray spaces, move blocks hold
// variations and commented moves, and a share of the games are duplicates,
// deleted, set up from a start position, or stored with a damaged checksum.
//
// With -variants it writes instead a collection of tournaments of N players
// (400 unless -players says otherwise), each player with a career of years,
// a playing strength and one tidy spelling, and some players with other
// spellings (letter case and blanks, initials and given names, accented
// letters and transliterations, typing errors, the bare surname) that the
// sources of some of their tournaments use; and NAME.TRUTH, which player
// each spelling belongs to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <set>

#include "database_writer.h"
#include "header.h"
#include "main_line.h"
#include "scrambles.h"

namespace {

using gamebase::GameHeader;

// The state moves by a fixed step and each output is mixed from it, so a seed fixes the whole
// sequence. One draw added, dropped or moved changes everything generated after it.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // `n` must not be zero, as it is the divisor; the result runs from 0 to n - 1.
  unsigned below(unsigned n) { return unsigned(next() % n); }
  // Counted in tenths of a percent: chance(25) holds for 25 draws in 1000, or 2.5 percent.
  bool chance(unsigned percentTimesTen) { return below(1000) < percentTimesTen; }
};

const char* const kSurnames[] = {
    "Kasparov", "Karpov", "Anand", "Kramnik", "Ivanchuk", "Shirov", "Topalov", "Gelfand",
    "Short", "Timman", "Korchnoi", "Spassky", "Fischer", "Tal", "Petrosian", "Smyslov",
    "Botvinnik", "Larsen", "Portisch", "Ljubojevic", "Seirawan", "Nunn", "Adams", "Polgar",
    "Salov", "Beliavsky", "Yusupov", "Sokolov", "Huebner", "Andersson", "Ehlvest", "Bareev",
    "Dreev", "Kamsky", "Lautier", "Piket", "van der Wiel", "de Firmian", "Christiansen",
    "Benjamin", "Gulko", "Dzindzichashvili", "Hort", "Uhlmann", "Ribli", "Sax", "Chandler",
    "Speelman", "Miles", "Hodgson", "Kortchnoi", "Tseshkovsky", "Vaganian", "Romanishin",
    "Psakhis", "Azmaiparashvili", "Lputian", "Akopian", "Kir Georgiev", "Topalov"};
// Surnames with accented letters, stored in code page 437: u-umlaut 0x81,
// o-umlaut 0x94, a-umlaut 0x84, e-acute 0x82, n-tilde 0xA4.
// (A hex escape takes every hex digit behind it, hence the split literals.)
const char* const kAccentedSurnames[] = {"M\x81ller", "Schr\x94" "der", "J\x84rvinen",
                                         "B\x82rard", "Pe\xA4" "a"};
// The players numbered from here on carry an accented surname, chosen by the
// number alone and not by a random draw, so that the other fields of the
// games do not depend on it.
constexpr unsigned kFirstAccentedPlayer = 390;
const char kInitials[] = "ABCDEFGHIJKLMNOPRSTVWY";

// One player written in one of the spellings that collections mix.
std::string spelling(unsigned player, unsigned style, Random& rnd) {
  std::string surname =
      player >= kFirstAccentedPlayer
          ? kAccentedSurnames[player % (sizeof kAccentedSurnames / sizeof *kAccentedSurnames)]
          : kSurnames[player % (sizeof kSurnames / sizeof *kSurnames)];
  char first = kInitials[player % (sizeof kInitials - 1)];
  char second = kInitials[(player / 7) % (sizeof kInitials - 1)];
  std::string i1(1, first), i2(1, second);
  switch (style) {
    case 0: return surname + "," + i1;
    case 1: return surname + ", " + i1 + ".";
    case 2: return surname + " " + i1;
    case 3: return i1 + " " + surname;
    case 4: return i1 + ". " + surname;
    case 5: return "GM " + surname + "," + i1;
    case 6: return surname + "," + i1 + " (" + (rnd.chance(500) ? "URS" : "2600") + ")";
    case 7: return surname + "," + i1 + "." + i2 + ".";
    case 8: return surname + "," + i1 + " " + i2;
    case 9: return surname + "  ," + i1 + " ";
    case 10: return surname + ",x";
    case 11: {
      std::string upper = surname;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      return upper + "," + i1;
    }
    case 12: return surname + "01," + i1;
    default: return surname;
  }
}

const char* const kEvents[] = {"Linares", "Wijk aan Zee", "Moscow", "Tilburg", "Hastings",
                               "Reggio Emilia", "Biel", "Dortmund", "Amsterdam", "Manila ol",
                               "Novi Sad ol", "Groningen", "Munich", "New York", "corr"};

std::string source(Random& rnd, unsigned year) {
  std::string text = kEvents[rnd.below(sizeof kEvents / sizeof *kEvents)];
  // Draws 7, 8 and 9 add nothing, which leaves three sources in ten as the bare event name.
  switch (rnd.below(10)) {
    case 0: text += " (" + std::to_string(1 + rnd.below(13)) + ")"; break;
    // Two digits at most and no leading zero: 1996 adds " 96", 2005 adds " 5", and the unknown
    // year 0 adds " 0".
    case 1: text += " " + std::to_string(year % 100); break;
    case 2: text += "  op "; break;
    case 3: text += " [Nunn,J]"; break;
    case 4: text += "/" + std::string("(") + std::to_string(rnd.below(90)) + ")"; break;
    case 5: text += " [broken"; break;
    case 6: text = " " + text + " m "; break;
    default: break;
  }
  return text;
}

// A move block: moves below 128, some with the comment bit, and variations
// (nested now and then) opened by 255 and closed by 128.
std::vector<uint8_t> moves(Random& rnd, bool& commented) {
  std::vector<uint8_t> block;
  // Counts moves, 10 to 119; the variation markers come on top, so the block may be longer.
  unsigned length = 10 + rnd.below(110);
  commented = false;
  int depth = 0;
  for (unsigned k = 0; k < length; ++k) {
    // No variation opens before three moves have been written, and at most three are open at once.
    if (k > 2 && depth < 3 && rnd.chance(25)) {
      block.push_back(255);
      ++depth;
    } else if (depth > 0 && rnd.chance(150)) {
      // Reached only when this step opened nothing, and a move follows each opening, so no
      // variation is ever empty.
      block.push_back(128);
      --depth;
    }
    // The range 1 to 126 keeps moves and markers apart: with the comment bit added a move becomes
    // 129 to 254, so it never equals the closing 128 or the opening 255.
    uint8_t move = uint8_t(1 + rnd.below(126));
    if (rnd.chance(15)) {
      move |= 0x80;
      commented = true;
    }
    block.push_back(move);
  }
  while (depth-- > 0) block.push_back(128);
  return block;
}

// A game in plain form; scrambling happens only in encode. The header carries the lengths of the
// other parts, so whoever resizes one of them must update the header too.
struct Game {
  GameHeader header;
  // Kept apart from `text` so that duplicateOf can put another source behind the same players.
  std::string players;
  std::string text;  // players text followed by source text
  std::vector<uint8_t> moves;
  std::vector<uint8_t> annotation;
  std::vector<uint8_t> startPosition;
};

Game makeGame(Random& rnd) {
  Game g;
  // Drawn from 400 numbers but only 60 surnames, so many different players share a family name.
  unsigned white = rnd.below(400), black = rnd.below(400);
  std::string players = spelling(white, rnd.below(16), rnd) + "-" + spelling(black, rnd.below(16), rnd);
  if (rnd.chance(10)) players = "(" + players + ")";
  // Both texts are cut to 63 bytes before they are joined and before their lengths go into the
  // header, so the lengths describe what is stored.
  if (players.size() > 63) players.resize(63);
  // Three percent of the games have no year; the others fall in 1850 to 2026.
  unsigned year = rnd.chance(30) ? 0 : 1850 + rnd.below(177);
  std::string src = source(rnd, year);
  if (src.size() > 63) src.resize(63);
  bool commented = false;
  g.moves = moves(rnd, commented);
  // A block with a commented move always gets annotation bytes, 5 to 204 of them; of the other
  // games, one in twenty does too.
  if (commented || rnd.chance(50)) {
    g.annotation.resize(5 + rnd.below(200));
    for (uint8_t& b : g.annotation) b = uint8_t(rnd.next());
  }
  GameHeader& h = g.header;
  h.setYear(year);
  h.setResult(rnd.chance(20) ? 3 : rnd.below(3));
  h.setMoveBlockLength(unsigned(g.moves.size()));
  h.setPlayersLength(unsigned(players.size()));
  h.setSourceLength(unsigned(src.size()));
  h.setAnnotationLength(unsigned(g.annotation.size()));
  if (!rnd.chance(300)) h.setWhiteElo(2000 + rnd.below(750));
  if (!rnd.chance(300)) h.setBlackElo(2000 + rnd.below(750));
  if (rnd.chance(20)) {
    // This bit and the start position are set together, so the extra bytes at the end of a record
    // come only with the flag.
    h.bytes[10] |= 1;
    g.startPosition.resize(33);
    for (uint8_t& b : g.startPosition) b = uint8_t(rnd.next());
  }
  if (!rnd.chance(100)) {
    h.setEco(1 + rnd.below(500));
    h.setEcoSubCode(rnd.below(30));
  }
  if (rnd.chance(10)) h.setDeleted();
  // Half the block's size in bytes, markers included: a block of 80 bytes gives 40.
  h.bytes[12] = uint8_t(g.moves.size() / 2);
  g.players = players;
  g.text = players + src;
  return g;
}

// A second copy of a game as collections gather them: sometimes with a
// variation added or its comments dropped, or from another source.
Game duplicateOf(const Game& original, Random& rnd) {
  // Works on a copy, so the original in the window stays as it was. One draw in four changes
  // nothing and yields an exact duplicate.
  Game g = original;
  switch (rnd.below(4)) {
    case 0: {
      // An opening, two moves and a closing: balanced in itself, it can land inside another
      // variation without upsetting the nesting. A block of 80 bytes gets it at offset 40 and
      // grows to 84.
      std::vector<uint8_t> extra = {255, 5, 6, 128};
      g.moves.insert(g.moves.begin() + long(g.moves.size() / 2), extra.begin(), extra.end());
      g.header.setMoveBlockLength(unsigned(g.moves.size()));
      break;
    }
    case 1:
      gamebase::stripCommentMarkers(g.header, g.moves.data());
      g.annotation.clear();
      break;
    case 2: {
      std::string src = "Informant " + std::to_string(1 + rnd.below(60));
      g.text = g.players + src;
      g.header.setSourceLength(unsigned(src.size()));
      break;
    }
    default: break;
  }
  return g;
}

// Takes the game by value because the moves are scrambled in place; the caller's game stays plain
// and can still be duplicated.
std::vector<uint8_t> encode(Game g, bool damage) {
  GameHeader& h = g.header;
  h.setChecksum();
  // Done after the checksum is set; flipping a nonzero pattern of bits always leaves a value other
  // than the one just computed.
  if (damage) h.bytes[13] = uint8_t(h.bytes[13] ^ 0x5A);
  std::vector<uint8_t> record(14);
  std::vector<uint8_t> text(g.text.begin(), g.text.end());
  gamebase::scrambleText(h, text.data());
  gamebase::scrambleMoves(h, g.moves.data());
  // Text and moves were scrambled with the plain header, so only this copy of it is scrambled for
  // storing.
  GameHeader stored = h;
  stored.scramble();
  // The record is laid out as 14 header bytes, players and source, moves, annotation, then start
  // position. The last two go in as they are, and add nothing when empty.
  std::memcpy(record.data(), stored.bytes, 14);
  record.insert(record.end(), text.begin(), text.end());
  record.insert(record.end(), g.moves.begin(), g.moves.end());
  record.insert(record.end(), g.annotation.begin(), g.annotation.end());
  record.insert(record.end(), g.startPosition.begin(), g.startPosition.end());
  return record;
}

// ---------------------------------------------------------------- -variants

// Pieces of made-up surnames and places, for players beyond the list of
// real ones and for the towns their tournaments are played in.
const char* const kOnsets[] = {"B", "D", "G", "K", "L", "M", "N", "P", "R", "S", "T", "V", "Z",
                               "Ch", "Sh", "Kr", "Br", "Gr", "St", "Tr", "Pl", "Zh", "Dr", "Kh",
                               "Fr", "H", "J", "W", "Sch", "Tsch", "F", "Bl", "Gl", "Sl", "Sp",
                               "Vr", "Kl", "Pr", "Sm", "Sv", "C", "Y", "Qu", "Th", "Ph", "Wr"};
const char* const kVowels[] = {"a", "e", "i", "o", "u", "ia", "ie", "ou", "ei", "\x81", "\x94",
                               "ay", "oa", "y", "au", "io", "ea", "\x84"};
const char* const kMiddles[] = {"l", "r", "n", "m", "s", "t", "k", "d", "v", "b", "sh", "ch",
                                "tz", "rn", "ld", "nd", "st", "lk", "rg", "j", "p", "g", "ff",
                                "x", "nk", "mb", "rt", "lv", "zd", "gn", "ss", "pr", "kt", "ns"};
const char* const kEnds[] = {"ov", "ev", "in", "ski", "sky", "ic", "ovic", "enko", "yan", "ian",
                             "shvili", "er", "mann", "sen", "son", "ek", "as", "is", "escu",
                             "ides", "ez", "berg", "ow", "ew", "ak", "uk", "ar", "el", "os",
                             "ani", "eri", "ola", "ada", "ing", "ton", "ley", "ard", "ot", "ay",
                             "ova", "aite", "ache", "ini", "etti", "ul", "ens", "orf", "ald"};
const char* const kEventKinds[] = {"op", "ch", "ol", "zt", "m", "tt", "jr", "rapid", "memorial",
                                   "cup", "masters", "league"};
const char* const kGivenNames[] = {"Anatoly", "Boris", "Garry", "Viktor", "Judit", "Zsuzsa",
                                   "Nigel", "Jan", "Robert", "Mikhail", "Vassily", "Tigran",
                                   "Lajos", "Ulf", "Yasser", "Predrag", "Lev", "Alexander",
                                   "Peter", "Efim", "Ilya", "Veselin", "Michael", "Artur",
                                   "Nona", "Maia", "Elisabeth", "Hans", "Wolfgang", "Oscar",
                                   "Dmitry", "Evgeny", "Rafael", "Helgi", "Jonathan", "Sergei",
                                   "Kiril", "Ivan", "Xie", "Qin"};

template <class T, size_t N>
const T& pick(const T (&list)[N], Random& rnd) {
  return list[rnd.below(unsigned(N))];
}

struct SamplePlayer {
  std::string surname;
  std::string given;
  std::vector<std::string> spellings;  // the tidy one first
  unsigned firstYear = 0;
  unsigned lastYear = 0;
  unsigned strength = 0;
  unsigned variantShare = 0;  // per thousand of its tournaments
};

std::string madeUpSurname(Random& rnd) {
  std::string s = pick(kOnsets, rnd);
  s += pick(kVowels, rnd);
  s += pick(kMiddles, rnd);
  for (unsigned more = rnd.below(3); more > 0; --more) {
    s += pick(kVowels, rnd);
    s += pick(kMiddles, rnd);
  }
  s += pick(kEnds, rnd);
  return s;
}

// A spelling of `p` in one of the forms collections mix, or "" when the
// form does not apply to its name.
std::string variantOf(const SamplePlayer& p, unsigned form, Random& rnd) {
  const std::string initial(1, p.given[0]);
  std::string surname = p.surname;
  switch (form) {
    case 0: return surname + ", " + initial + ".";
    case 1: {
      std::string upper = surname;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      return upper + "," + initial;
    }
    case 2: return p.spellings[0] == surname + "," + initial ? surname + "," + p.given
                                                              : surname + "," + initial;
    case 3: return surname + "," + initial + " " + std::string(1, char('A' + rnd.below(26)));
    case 4: {  // accented letters and transliterations
      static const std::pair<const char*, const char*> kSwaps[] = {
          {"\x81", "ue"}, {"\x94", "oe"}, {"ov", "ow"}, {"ev", "ew"}, {"Sch", "Sh"},
          {"sh", "sch"}, {"ch", "tsch"}, {"j", "y"}, {"ou", "u"}, {"Tsch", "Ch"}};
      for (const auto& [from, to] : kSwaps) {
        const size_t at = surname.rfind(from);
        if (at == std::string::npos) continue;
        return surname.replace(at, std::strlen(from), to) + "," + initial;
      }
      return "";
    }
    case 5: {  // a typing error, two in a long surname
      const unsigned edits = surname.size() >= 10 && rnd.chance(500) ? 2 : 1;
      if (surname.size() < 6) return "";
      for (unsigned e = 0; e < edits; ++e) {
        const size_t at = 1 + rnd.below(unsigned(surname.size() - 2));
        if (uint8_t(surname[at]) >= 0x80 || uint8_t(surname[at + 1]) >= 0x80) return "";
        switch (rnd.below(3)) {
          case 0: std::swap(surname[at], surname[at + 1]); break;
          case 1: surname.erase(at, 1); break;
          default: surname[at] = char('a' + rnd.below(26)); break;
        }
      }
      return surname + "," + initial;
    }
    default: return surname;  // the bare surname
  }
}

// The players of a variant sample, each with its spellings; no spelling
// belongs to two players, and no two players share a surname and initial.
std::vector<SamplePlayer> samplePlayers(unsigned count, Random& rnd) {
  std::vector<SamplePlayer> players(count);
  std::set<std::string> taken, surnameInitials;
  const size_t real = sizeof kSurnames / sizeof *kSurnames;
  for (unsigned k = 0; k < count; ++k) {
    SamplePlayer& p = players[k];
    do {
      p.surname = k < real && !rnd.chance(300) ? kSurnames[k] : madeUpSurname(rnd);
      p.given = pick(kGivenNames, rnd);
    } while (!surnameInitials.insert(p.surname + "," + p.given[0]).second);
    const std::string tidy = rnd.chance(600) ? p.surname + "," + p.given[0] : p.surname + "," + p.given;
    if (!taken.insert(tidy).second) {
      --k;
      continue;
    }
    p.spellings.push_back(tidy);
    p.firstYear = 1950 + rnd.below(66);
    p.lastYear = std::min(2026u, p.firstYear + rnd.below(20));
    p.strength = 2000 + rnd.below(700);
    if (!rnd.chance(550)) continue;  // most players keep one spelling
    p.variantShare = 100 + rnd.below(200);
    const unsigned forms = 1 + rnd.below(3);
    for (unsigned f = 0; f < forms; ++f) {
      // The bare surname is rare; the other forms come alike.
      const unsigned form = rnd.chance(40) ? 6 : rnd.below(6);
      const std::string v = variantOf(p, form, rnd);
      if (!v.empty() && v.size() <= 30 && taken.insert(v).second) p.spellings.push_back(v);
    }
  }
  return players;
}

// The rating of player `p` in `year`: its strength with a drift of its own.
unsigned ratingIn(const SamplePlayer& p, unsigned player, unsigned year) {
  const int drift = int((player * 7919u + year * 104729u) % 61) - 30;
  return unsigned(int(p.strength) + drift);
}

// A game of a tournament between the players `w` and `b` in the spellings
// they use there.
std::vector<uint8_t> tournamentGame(const std::vector<SamplePlayer>& all, unsigned w,
                                    unsigned ws, unsigned b, unsigned bs, unsigned year,
                                    const std::string& event, Random& rnd) {
  Game g;
  g.players = all[w].spellings[ws] + "-" + all[b].spellings[bs];
  g.text = g.players + event;
  bool commented = false;
  g.moves = moves(rnd, commented);
  GameHeader& h = g.header;
  h.setYear(year);
  h.setResult(rnd.below(3));
  h.setMoveBlockLength(unsigned(g.moves.size()));
  h.setPlayersLength(unsigned(g.players.size()));
  h.setSourceLength(unsigned(event.size()));
  if (!rnd.chance(100)) h.setWhiteElo(ratingIn(all[w], w, year));
  if (!rnd.chance(100)) h.setBlackElo(ratingIn(all[b], b, year));
  h.setEco(1 + rnd.below(500));
  h.bytes[12] = uint8_t(g.moves.size() / 2);
  return encode(g, false);
}

// One tournament of players `who` in `year`, of a few rounds each pairing
// the players at random, each player in one spelling for the whole event.
// Returns the games written.
unsigned writeTournament(gamebase::DatabaseWriter& writer, const std::vector<SamplePlayer>& all,
                         std::vector<unsigned> who, unsigned year, const std::string& town,
                         unsigned limit, Random& rnd, std::vector<std::vector<unsigned>>& uses) {
  const std::string event = town + " " + pick(kEventKinds, rnd) + " " + std::to_string(year);
  std::vector<unsigned> spelling(who.size(), 0);
  for (size_t k = 0; k < who.size(); ++k) {
    const SamplePlayer& p = all[who[k]];
    if (p.spellings.size() < 2 || rnd.below(1000) >= p.variantShare) continue;
    // The tidy spelling stays the player's most used one.
    const unsigned v = 1 + rnd.below(unsigned(p.spellings.size() - 1));
    if (uses[who[k]][0] > uses[who[k]][v] + 9) spelling[k] = v;
  }
  std::vector<unsigned> seat(who.size());
  for (unsigned k = 0; k < seat.size(); ++k) seat[k] = k;
  const unsigned rounds = std::min<unsigned>(unsigned(who.size()) - 1, 3 + rnd.below(7));
  unsigned written = 0;
  for (unsigned r = 0; r < rounds; ++r) {
    for (size_t k = seat.size(); k > 1; --k) std::swap(seat[k - 1], seat[rnd.below(unsigned(k))]);
    for (size_t k = 0; k + 1 < seat.size() && written < limit; k += 2) {
      const unsigned w = seat[k], b = seat[k + 1];
      const std::vector<uint8_t> record =
          tournamentGame(all, who[w], spelling[w], who[b], spelling[b], year, event, rnd);
      writer.appendRecord(record.data(), uint32_t(record.size()));
      ++uses[who[w]][spelling[w]];
      ++uses[who[b]][spelling[b]];
      ++written;
    }
  }
  return written;
}

// The players of a tournament of `anchor` in `year`, `count` of them, the
// anchor first, each once: most from the anchor's club (players of its
// decade and strength), the rest from the players of the year near its
// strength.
std::vector<unsigned> fieldOf(const std::vector<std::vector<unsigned>>& byYear,
                              const std::vector<unsigned>& club,
                              const std::vector<SamplePlayer>& players, unsigned anchor,
                              unsigned year, unsigned count, Random& rnd) {
  std::vector<unsigned> field = {anchor};
  auto add = [&](unsigned other) {
    const SamplePlayer& p = players[other];
    if (p.firstYear <= year && year <= p.lastYear &&
        std::find(field.begin(), field.end(), other) == field.end())
      field.push_back(other);
  };
  for (unsigned tries = 0; field.size() < count * 3 / 4 && tries < 4 * count; ++tries)
    add(club[rnd.below(unsigned(club.size()))]);
  const std::vector<unsigned>& active = byYear[year - 1950];
  const size_t at = size_t(std::find(active.begin(), active.end(), anchor) - active.begin());
  const size_t window = 40;
  const size_t from = at > window ? at - window : 0;
  const size_t to = std::min(active.size(), at + window + 1);
  for (unsigned tries = 0; field.size() < count && tries < 4 * count; ++tries)
    add(active[from + rnd.below(unsigned(to - from))]);
  return field;
}

bool writeTruth(const std::string& path, const std::vector<SamplePlayer>& players,
                const std::vector<std::vector<unsigned>>& uses) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  for (size_t p = 0; p < players.size(); ++p)
    for (size_t s = 0; s < players[p].spellings.size(); ++s)
      if (uses[p][s] > 0)
        std::fprintf(out, "%zu\t%u\t%s\n", p, uses[p][s], players[p].spellings[s].c_str());
  return std::fclose(out) == 0;
}

// -variants: tournaments of players with careers, strengths and spellings.
bool writeVariantSample(const std::string& name, unsigned long games, uint64_t seed,
                        unsigned count) {
  Random rnd{seed};
  const std::vector<SamplePlayer> players = samplePlayers(count, rnd);
  // The active players of each year, by strength.
  std::vector<std::vector<unsigned>> byYear(77);
  for (unsigned p = 0; p < count; ++p)
    for (unsigned y = players[p].firstYear; y <= players[p].lastYear; ++y)
      byYear[y - 1950].push_back(p);
  for (auto& year : byYear)
    std::sort(year.begin(), year.end(), [&](unsigned a, unsigned b) {
      return players[a].strength != players[b].strength ? players[a].strength < players[b].strength
                                                        : a < b;
    });
  // Clubs: thirty players of a decade and a strength each.
  std::vector<unsigned> order(count);
  for (unsigned p = 0; p < count; ++p) order[p] = p;
  std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
    const unsigned da = players[a].firstYear / 10, db = players[b].firstYear / 10;
    if (da != db) return da < db;
    return players[a].strength != players[b].strength ? players[a].strength < players[b].strength
                                                      : a < b;
  });
  std::vector<unsigned> clubOf(count);
  std::vector<std::vector<unsigned>> clubs((count + 29) / 30);
  for (unsigned k = 0; k < count; ++k) {
    clubOf[order[k]] = k / 30;
    clubs[k / 30].push_back(order[k]);
  }
  std::vector<std::string> towns(clubs.size());
  for (std::string& town : towns) {
    town = pick(kOnsets, rnd);
    town += pick(kVowels, rnd);
    town += pick(kMiddles, rnd);
    town += pick(kEnds, rnd);
  }
  std::vector<std::vector<unsigned>> uses(count);
  for (unsigned p = 0; p < count; ++p) uses[p].assign(players[p].spellings.size(), 0);
  gamebase::DatabaseWriter writer;
  if (!writer.create(name + ".CBF", name + ".CBI")) return false;
  for (unsigned long written = 0; written < games;) {
    // Some players play far more than others.
    const unsigned anchor = rnd.chance(300) ? rnd.below(std::max(1u, count / 20)) : rnd.below(count);
    const SamplePlayer& a = players[anchor];
    const unsigned year = a.firstYear + rnd.below(a.lastYear - a.firstYear + 1);
    const std::vector<unsigned> field =
        fieldOf(byYear, clubs[clubOf[anchor]], players, anchor, year, 8 + rnd.below(33), rnd);
    // Most tournaments are played in the club's town.
    const std::string& town = towns[rnd.chance(700) ? clubOf[anchor] : rnd.below(unsigned(towns.size()))];
    written += writeTournament(writer, players, field, year, town, unsigned(games - written), rnd,
                               uses);
  }
  if (!writer.finish() || !writeTruth(name + ".TRUTH", players, uses)) return false;
  std::fprintf(stderr, "%lu games written to %s.CBF, their spellings to %s.TRUTH\n", games,
               name.c_str(), name.c_str());
  return true;
}


}  // namespace

int main(int argc, char** argv) {
  bool variants = false;
  unsigned long players = 400;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "-variants") == 0) {
      variants = true;
    } else if (std::strncmp(argv[first], "-players=", 9) == 0) {
      players = std::strtoul(argv[first] + 9, nullptr, 10);
    } else {
      std::fprintf(stderr, "makesample: unknown option %s\n", argv[first]);
      return 1;
    }
  }
  if (argc - first < 2 || players == 0) {
    std::fprintf(stderr, "usage: makesample [-variants] [-players=N] NAME GAMES [SEED]\n");
    return 1;
  }
  std::string name = argv[first];
  unsigned long count = std::strtoul(argv[first + 1], nullptr, 10);
  const uint64_t seed = argc > first + 2 ? std::strtoull(argv[first + 2], nullptr, 10) : 1996;
  if (variants) return writeVariantSample(name, count, seed, unsigned(players)) ? 0 : 1;
  Random rnd{seed};
  gamebase::DatabaseWriter writer;
  if (!writer.create(name + ".CBF", name + ".CBI")) return 1;
  std::vector<Game> recent;  // a window of earlier games to duplicate
  for (unsigned long k = 0; k < count; ++k) {
    Game g = (!recent.empty() && rnd.chance(100)) ? duplicateOf(recent[rnd.below(unsigned(recent.size()))], rnd)
                                                  : makeGame(rnd);
    std::vector<uint8_t> record = encode(g, rnd.chance(5));
    writer.appendRecord(record.data(), uint32_t(record.size()));
    if (recent.size() < 512) recent.push_back(g);
    else recent[rnd.below(512)] = g;
  }
  if (!writer.finish()) return 1;
  std::fprintf(stderr, "%lu games written to %s.CBF\n", count, name.c_str());
  return 0;
}
