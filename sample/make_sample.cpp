// makesample NAME GAMES [SEED]
//
// Writes NAME.CBF and NAME.CBI: a deterministic sample database of GAMES games
// that looks like a real collection. Player names come in many spellings,
// some with the accented letters of the old code page (bytes from 0x80 up),
// sources carry annotators, round numbers and stray spaces, move blocks hold
// variations and commented moves, and a share of the games are duplicates,
// deleted, set up from a start position, or stored with a damaged checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database_writer.h"
#include "header.h"
#include "main_line.h"
#include "scrambles.h"

namespace {

using gamebase::GameHeader;

struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return unsigned(next() % n); }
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
  switch (rnd.below(10)) {
    case 0: text += " (" + std::to_string(1 + rnd.below(13)) + ")"; break;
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
  unsigned length = 10 + rnd.below(110);
  commented = false;
  int depth = 0;
  for (unsigned k = 0; k < length; ++k) {
    if (k > 2 && depth < 3 && rnd.chance(25)) {
      block.push_back(255);
      ++depth;
    } else if (depth > 0 && rnd.chance(150)) {
      block.push_back(128);
      --depth;
    }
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

struct Game {
  GameHeader header;
  std::string players;
  std::string text;  // players text followed by source text
  std::vector<uint8_t> moves;
  std::vector<uint8_t> annotation;
  std::vector<uint8_t> startPosition;
};

Game makeGame(Random& rnd) {
  Game g;
  unsigned white = rnd.below(400), black = rnd.below(400);
  std::string players = spelling(white, rnd.below(16), rnd) + "-" + spelling(black, rnd.below(16), rnd);
  if (rnd.chance(10)) players = "(" + players + ")";
  if (players.size() > 63) players.resize(63);
  unsigned year = rnd.chance(30) ? 0 : 1850 + rnd.below(177);
  std::string src = source(rnd, year);
  if (src.size() > 63) src.resize(63);
  bool commented = false;
  g.moves = moves(rnd, commented);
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
    h.bytes[10] |= 1;
    g.startPosition.resize(33);
    for (uint8_t& b : g.startPosition) b = uint8_t(rnd.next());
  }
  if (!rnd.chance(100)) {
    h.setEco(1 + rnd.below(500));
    h.setEcoSubCode(rnd.below(30));
  }
  if (rnd.chance(10)) h.setDeleted();
  h.bytes[12] = uint8_t(g.moves.size() / 2);
  g.players = players;
  g.text = players + src;
  return g;
}

// A second copy of a game as collections gather them: sometimes with a
// variation added or its comments dropped, or from another source.
Game duplicateOf(const Game& original, Random& rnd) {
  Game g = original;
  switch (rnd.below(4)) {
    case 0: {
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

std::vector<uint8_t> encode(Game g, bool damage) {
  GameHeader& h = g.header;
  h.setChecksum();
  if (damage) h.bytes[13] = uint8_t(h.bytes[13] ^ 0x5A);
  std::vector<uint8_t> record(14);
  std::vector<uint8_t> text(g.text.begin(), g.text.end());
  gamebase::scrambleText(h, text.data());
  gamebase::scrambleMoves(h, g.moves.data());
  GameHeader stored = h;
  stored.scramble();
  std::memcpy(record.data(), stored.bytes, 14);
  record.insert(record.end(), text.begin(), text.end());
  record.insert(record.end(), g.moves.begin(), g.moves.end());
  record.insert(record.end(), g.annotation.begin(), g.annotation.end());
  record.insert(record.end(), g.startPosition.begin(), g.startPosition.end());
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makesample NAME GAMES [SEED]\n");
    return 1;
  }
  std::string name = argv[1];
  unsigned long count = std::strtoul(argv[2], nullptr, 10);
  Random rnd{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1996};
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
