#include "opening_stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace opensum {
namespace {

using gamebase::GameHeader;

// Without ratings a game is unrated, so its result counts but adds no excess.
GameHeader header(unsigned eco, unsigned result, unsigned whiteElo = 0, unsigned blackElo = 0,
                  unsigned moves = 30) {
  GameHeader h;
  h.setEco(eco);
  h.setResult(result);
  h.setWhiteElo(whiteElo);
  h.setBlackElo(blackElo);
  h.bytes[12] = uint8_t(moves);
  return h;
}

// A game counted and its excesses added, as the scan does it.
void score(OpeningStats& stats, const GameHeader& h, unsigned sides) {
  addExcesses(stats, countSides(stats, h, sides));
}
constexpr unsigned kWhite = 1, kBlack = 2;

// A game scored by the rule of a run that names a player.
void scoreFor(OpeningStats& stats, const GameHeader& h, std::string_view pattern,
              std::string_view players) {
  gamebase::PlayerNames names;
  if (gamebase::splitPlayers(players, names)) score(stats, h, sidesOfPlayer(pattern, names));
}

TEST(HalfPointsFor, EachSideOfEachResult) {
  struct Case {
    unsigned result;
    std::optional<unsigned> white, black;
  } cases[] = {
      {2, 2u, 0u}, {1, 1u, 1u}, {0, 0u, 2u}, {3, std::nullopt, std::nullopt}, {9, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halfPointsFor(c.result, Side::white), c.white) << c.result;
    EXPECT_EQ(halfPointsFor(c.result, Side::black), c.black) << c.result;
  }
}

TEST(ExpectedScore, EloModel) {
  EXPECT_DOUBLE_EQ(expectedScore(2000, 2000), 0.5);
  // A lead of 400 gives 1 / (1 + 10^-1) = 10 / 11. The tolerance is there because the
  // single-precision factor is not exactly 0.0025.
  EXPECT_NEAR(expectedScore(2400, 2000), 10.0 / 11.0, 1e-7);
  EXPECT_NEAR(expectedScore(2100, 2000), 0.640065, 1e-6);
  EXPECT_DOUBLE_EQ(expectedScore(2000, 2100) + expectedScore(2100, 2000), 1.0);
}

TEST(SlotOf, CodesOneToFiveHundredOnly) {
  EXPECT_EQ(slotOf(header(0, 2)), std::nullopt);
  EXPECT_EQ(slotOf(header(1, 2)), 0u);
  // Code 500 takes the last slot, 499; a higher code would index past the array.
  EXPECT_EQ(slotOf(header(500, 2)), 499u);
  EXPECT_EQ(slotOf(header(501, 2)), std::nullopt);
  EXPECT_EQ(slotOf(header(511, 2)), std::nullopt);
}

TEST(CountSides, RatedIsRaisedBeforeTheResultIsLookedAt) {
  auto stats = std::make_unique<OpeningStats>();
  score(*stats, header(8, 3, 2400, 2000), kWhite);
  const OpeningTally& t = stats->slots[7];
  EXPECT_EQ(t.rated, 1u);
  EXPECT_EQ(t.scored, 0u);
  EXPECT_EQ(t.excessSum, 0.0);
  EXPECT_EQ(stats->scoredGames(), 0u);
}

TEST(CountSides, CountsResultsMovesAndExcessFromTheScoredSide) {
  auto stats = std::make_unique<OpeningStats>();
  // Black, rated 2000, beats White rated 2400: Black gains 1 - 1/11.
  score(*stats, header(1, 0, 2400, 2000, 40), kBlack);
  // White draws against an equal opponent: no excess.
  score(*stats, header(1, 1, 2200, 2200, 20), kWhite);
  // One rating missing: scored, but neither rated nor in the excess.
  score(*stats, header(1, 0, 0, 2000, 60), kWhite);
  const OpeningTally& t = stats->slots[0];
  EXPECT_EQ(t.wins, 1u);
  EXPECT_EQ(t.draws, 1u);
  EXPECT_EQ(t.losses, 1u);
  EXPECT_EQ(t.scored, 3u);
  EXPECT_EQ(t.rated, 2u);
  EXPECT_EQ(t.moveSum, 120u);
  EXPECT_NEAR(t.excessSum, 1.0 - 1.0 / 11.0, 1e-7);
  EXPECT_EQ(stats->totalWins, 1u);
  EXPECT_EQ(stats->totalDraws, 1u);
  EXPECT_EQ(stats->totalLosses, 1u);
}

TEST(CountSides, ExcessIsTheEloExpectationOverTheWholeRatingRange) {
  const unsigned pairs[][2] = {{1605, 2875}, {2875, 1605}, {2000, 2005}, {2450, 2450}};
  for (const auto& p : pairs) {
    for (Side side : {Side::white, Side::black}) {
      auto stats = std::make_unique<OpeningStats>();
      score(*stats, header(1, 1, p[0], p[1]), side == Side::white ? kWhite : kBlack);
      double expected = side == Side::white ? expectedScore(p[0], p[1]) : expectedScore(p[1], p[0]);
      EXPECT_EQ(stats->slots[0].excessSum, 0.5 - expected) << p[0] << "-" << p[1];
    }
  }
}

TEST(CountSides, BothSidesOfOneGameComeBackWhiteFirst) {
  auto stats = std::make_unique<OpeningStats>();
  const GameExcesses excesses = countSides(*stats, header(500, 1, 2400, 2000), kWhite | kBlack);
  EXPECT_EQ(excesses.slot(), 499u);
  ASSERT_EQ(excesses.count(), 2u);
  EXPECT_EQ(excessOf(excesses.code(0)), 0.5 - expectedScore(2400, 2000));
  EXPECT_EQ(excessOf(excesses.code(1)), 0.5 - expectedScore(2000, 2400));
  EXPECT_EQ(stats->slots[499].rated, 2u);
  EXPECT_EQ(stats->slots[499].draws, 2u);
}

TEST(CountSides, GamesWithoutAnOpeningCodeCountNowhere) {
  auto stats = std::make_unique<OpeningStats>();
  score(*stats, header(269, 2), kWhite);
  score(*stats, header(0, 2), kWhite);
  EXPECT_EQ(stats->slots[268].wins, 1u);
  EXPECT_EQ(stats->scoredGames(), 1u);
}

TEST(CountSides, CodesAboveFiveHundredTouchNoSlot) {
  auto stats = std::make_unique<OpeningStats>();
  score(*stats, header(505, 2, 2400, 2400), kWhite | kBlack);
  for (const OpeningTally& t : stats->slots) {
    ASSERT_EQ(t.scored, 0u);
    ASSERT_EQ(t.rated, 0u);
  }
  EXPECT_EQ(stats->scoredGames(), 0u);
}

TEST(SidesOfPlayer, PatternPicksTheSidesWhoseNameHoldsIt) {
  struct Case {
    const char* pattern;
    const char* players;
    unsigned result;
    uint32_t wins, losses, draws;
  } cases[] = {
      {"Hask", "Haskins,J-Smith", 2, 1, 0, 0},     // as White
      {"Hask", "Smith-Haskins,J", 2, 0, 1, 0},     // as Black
      {"Hask", "Smith-Jones-Haskins", 0, 1, 0, 0}, // the rest after the first '-' is Black
      {"hask", "Haskins-Smith", 2, 0, 0, 0},       // case matters
      {"Hask", "Haskins Smith", 2, 0, 0, 0},       // no '-': not scored
      {"", "A-B", 2, 1, 1, 0},                     // empty pattern: both sides
      {"", "-", 1, 0, 0, 2},
  };
  for (const Case& c : cases) {
    auto stats = std::make_unique<OpeningStats>();
    scoreFor(*stats, header(100, c.result), c.pattern, c.players);
    const OpeningTally& t = stats->slots[99];
    EXPECT_EQ(t.wins, c.wins) << c.pattern << " in " << c.players;
    EXPECT_EQ(t.losses, c.losses) << c.pattern << " in " << c.players;
    EXPECT_EQ(t.draws, c.draws) << c.pattern << " in " << c.players;
  }
}

}  // namespace
}  // namespace opensum
