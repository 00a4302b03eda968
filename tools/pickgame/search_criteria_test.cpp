#include "search_criteria.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "record_encoder.h"

namespace pickgame {
namespace {

using gamebase::GameHeader;

// A game as a games file holds it, with these texts and no moves.
struct StoredGame {
  std::string bytes;
  gamebase::RecordView view;
  StoredGame(GameHeader h, const std::string& players, const std::string& source) {
    h.setPlayersLength(unsigned(players.size()));
    h.setSourceLength(unsigned(source.size()));
    h.setMoveBlockLength(0);
    const std::string text = players + source;
    const uint8_t startPosition[gamebase::kStartPositionBytes] = {};
    gamebase::encodeRecord(
        h, {.text = reinterpret_cast<const uint8_t*>(text.data()), .startPosition = startPosition},
        bytes);
    view.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
    view.length = uint32_t(bytes.size());
    view.header.loadStored(view.bytes);
  }
};

// Bundles the outputs of one parse so that a test can check them together.
struct Parsed {
  SearchCriteria criteria;
  ParseResult result;
  std::string messages;
};

// The pointers borrow from `args` and are used only during the call. The result keeps no pointer
// into them, since patterns and bounds are copied into arrays and firstName is an index, so
// passing a temporary list is fine.
Parsed parse(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  Parsed p;
  p.result = parseSearchOptions(pointers, p.criteria, p.messages);
  return p;
}

// `messages` is compared whole, so wording, order and line ends all count.
struct ParseCase {
  std::vector<std::string> args;
  std::string messages;
  bool ok;
  size_t firstName;
};

// Numeric bounds wrap to the width of their field: 300 as a length keeps its low 8 bits, 300 - 256
// = 44, and 70000 as a year gives 70000 - 65536 = 4464. The range splits at the first dash, so
// "-elo=-2400" has an empty first bound, read as 0, and in " +1--18446744073709551617" the second
// dash is a sign: the value is 1 modulo 2^32, negated, whose low 16 bits are 65535.
TEST(ParseSearchOptions, EchoesErrorsAndWhereTheNamesStart) {
  // Seven bytes longer than a pattern can hold, to show the cut at 63.
  const std::string seventy(70, 'x');
  const ParseCase cases[] = {
      {{"-eco=c68-c69", "db"}, "Search for ECO range C68-C69\n", true, 1},
      {{"-eco=C68-C6999"}, "Search for ECO range C68-C69\n", true, 1},
      {{"-eco=-"}, "Search for ECO range -\n", true, 1},
      {{"-length=0-300"}, "Search for Length range 0-44\n", true, 1},
      {{"-elo=-2400"}, "Search for Elo range 0-2400\n", true, 1},
      {{"-year=1990-"}, "Search for Year range 1990-0\n", true, 1},
      {{"-year= +1990x-abc"}, "Search for Year range 1990-0\n", true, 1},
      {{"-year=1990-70000"}, "Search for Year range 1990-4464\n", true, 1},
      // Bounds too long for any machine integer still keep their low bits.
      {{"-elo=18446744073709551616-18446744073709551617"}, "Search for Elo range 0-1\n", true,
       1},
      {{"-length=-12345678901234567890123"}, "Search for Length range 0-203\n", true, 1},
      {{"-year= +1--18446744073709551617"}, "Search for Year range 1-65535\n", true, 1},
      {{"-result=DxW"}, "Search for Result=White Wins\nSearch for Result=Draw\n", true, 1},
      {{"-result=wd", "a.cbf"}, "", true, 1},
      {{"-result=W", "-result=B"},
       "Search for Result=White Wins\nSearch for Result=Black Wins\n", true, 2},
      {{"-name=" + seventy},
       "Search for Player containing \"" + std::string(63, 'x') + "\"\n", true, 1},
      {{"-name=a", "-name=Tull", "x"},
       "Search for Player containing \"a\"\nSearch for Player containing \"Tull\"\n", true, 2},
      {{"-source=Bundesliga 1995"}, "Search for Source containing \"Bundesliga 1995\"\n", true, 1},
      // Prefixes are case-sensitive; the first non-option ends the options.
      {{"-Name=Tull", "-year=1-2"}, "", true, 0},
      {{"-deleteall", "db", "-name=x"}, "", true, 1},
      {{}, "", true, 0},
      // Malformed options stop the parse after the echoes already made.
      {{"-name=a", "-year=1990", "db"},
       "Search for Player containing \"a\"\nSyntax error in option \"-year=1990\"\n", false, 1},
      {{"-eco=C60"}, "Syntax error in option \"-eco=C60\"\n", false, 0},
      {{"-elo="}, "Syntax error in option \"-elo=\"\n", false, 0},
      {{"-length=20"}, "Syntax error in option \"-length=20\"\n", false, 0},
      {{"-year=" + std::string(600, '9')},
       "Syntax error in option \"-year=" + std::string(600, '9') + "\"\n", false, 0},
      {{"-name=", "db"}, "Missing search string in \"-name=\" option!\n", false, 0},
      {{"-source="}, "Missing search string in \"-source=\" option!\n", false, 0},
  };
  for (const ParseCase& c : cases) {
    Parsed p = parse(c.args);
    // args[0] does not exist for the case with no arguments, so it needs a label of its own.
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.messages, c.messages) << label;
    EXPECT_EQ(p.result.ok, c.ok) << label;
    EXPECT_EQ(p.result.firstName, c.firstName) << label;
  }
}

// The two -result= options must add up, "b2" must stay two characters long, and "c68/05" must lose
// everything after its third character.
TEST(ParseSearchOptions, StoresValuesAndFlags) {
  Parsed p = parse({"-result=W", "-result=xB", "-eco=b2-c68/05", "-length=0-300", "-deleteall"});
  const SearchCriteria& c = p.criteria;
  EXPECT_TRUE(c.byResult && c.wantWhiteWins && c.wantBlackWins && !c.wantDraws);
  EXPECT_TRUE(c.byEco);
  EXPECT_STREQ(c.ecoFirst, "B2");
  EXPECT_STREQ(c.ecoLast, "C68");
  EXPECT_EQ(c.lengthMin, 0);
  EXPECT_EQ(c.lengthMax, 44);
  EXPECT_TRUE(c.deleteExported);
  EXPECT_FALSE(c.byPlayer || c.bySource || c.byYear || c.byElo);
  EXPECT_TRUE(hasCriteria(c));

  // Lower-case result letters set no flag and -delete is not a criterion, so nothing is left to
  // search by.
  EXPECT_FALSE(hasCriteria(parse({"-delete", "-result=wbd"}).criteria));
  EXPECT_STREQ(parse({"-name=" + std::string(70, 'y')}).criteria.playerPattern,
               std::string(63, 'y').c_str());
}

// Builds a game with a plausible value in each field the criteria read. `change` runs last, so a
// case overrides just the field it is about.
GameHeader header(std::function<void(GameHeader&)> change = {}) {
  GameHeader h;
  h.setYear(1992);
  h.setResult(2);
  h.bytes[12] = 25;
  h.setWhiteElo(2300);
  h.setBlackElo(2350);
  h.setEco(269);  // C68
  if (change) change(h);
  return h;
}

struct MatchCase {
  std::vector<std::string> args;
  GameHeader game;
  std::string players;
  bool expected;
};

TEST(GameMatches, EachCriterionAndItsBounds) {
  auto withYear = [](unsigned y) { return header([=](GameHeader& h) { h.setYear(y); }); };
  auto withResult = [](unsigned r) { return header([=](GameHeader& h) { h.setResult(r); }); };
  auto withMoves = [](unsigned m) { return header([=](GameHeader& h) { h.bytes[12] = uint8_t(m); }); };
  auto withElo = [](unsigned w, unsigned b) {
    return header([=](GameHeader& h) {
      h.setWhiteElo(w);
      h.setBlackElo(b);
    });
  };
  auto withEco = [](unsigned e) { return header([=](GameHeader& h) { h.setEco(e); }); };
  const GameHeader setUp = header([](GameHeader& h) { h.bytes[10] |= 1; });
  const GameHeader deleted = header([](GameHeader& h) { h.setDeleted(); });
  const std::string tull = "Tull,J-Brenmor,K";

  const MatchCase cases[] = {
      {{"-year=1990-1994"}, withYear(1990), tull, true},
      {{"-year=1990-1994"}, withYear(1994), tull, true},
      {{"-year=1990-1994"}, withYear(1995), tull, false},
      {{"-year=1990-1994"}, withYear(0), tull, false},
      {{"-year=0-1994"}, withYear(0), tull, true},
      {{"-year=1995-1990"}, withYear(1992), tull, false},
      {{"-result=WD"}, withResult(2), tull, true},
      {{"-result=WD"}, withResult(1), tull, true},
      {{"-result=WD"}, withResult(0), tull, false},
      {{"-result=WBD"}, withResult(3), tull, false},
      {{"-length=20-30"}, withMoves(20), tull, true},
      {{"-length=20-30"}, withMoves(31), tull, false},
      {{"-elo=2200-2400"}, withElo(2300, 2400), tull, true},
      {{"-elo=2200-2400"}, withElo(2300, 0), tull, false},
      {{"-elo=2200-2400"}, withElo(2300, 2405), tull, false},
      {{"-elo=0-2400"}, withElo(0, 2000), tull, false},
      {{"-eco=C6-C7"}, withEco(270), tull, true},    // C69
      {{"-eco=C6-C7"}, withEco(271), tull, false},   // C70
      {{"-eco=C6-C7"}, withEco(261), tull, true},    // C60
      {{"-eco=C6-C7"}, withEco(259), tull, false},   // C58
      {{"-eco=c68-c69"}, withEco(269), tull, true},  // C68
      {{"-eco=C68-C69"}, setUp, tull, false},
      {{"-eco=C68-C69"}, withEco(0), tull, false},
      {{"-eco=-C00"}, withEco(0), tull, true},
      {{"-eco=E99-G"}, withEco(501), tull, true},  // beyond E99: "F00"
      {{"-name=Tull"}, header(), tull, true},
      {{"-name=Brenmor"}, header(), tull, true},
      {{"-name=tull"}, header(), tull, false},
      {{"-name=J-B"}, header(), tull, true},
      {{"-name=Tull", "-year=1980-1985"}, header(), tull, false},
      {{"-source=Open"}, header(), tull, true},
      {{"-source=open"}, header(), tull, false},
      {{"-name=Tull", "-result=W"}, deleted, tull, true},
  };
  for (const MatchCase& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.result.ok);
    const StoredGame game(c.game, c.players, "Hastings Open");
    EXPECT_EQ(gameMatches(p.criteria, game.view), c.expected)
        << c.args[0] << " year " << c.game.year() << " eco " << c.game.eco();
  }
}

TEST(GameMatches, TextsAreNeededOnlyForTextCriteria) {
  EXPECT_FALSE(needsTexts(parse({"-year=1-2", "-eco=A-E"}).criteria));
  EXPECT_TRUE(needsTexts(parse({"-source=x"}).criteria));
  // No criterion set: every game passes.
  EXPECT_TRUE(gameMatches(SearchCriteria{}, StoredGame(header(), "", "").view));
}

}  // namespace
}  // namespace pickgame
