#include "score.h"

#include <gtest/gtest.h>

#include <functional>

namespace twinhunt {
namespace {

using gamebase::GameHeader;

// 40 move bytes for 20 moves (no extra material), texts of 20 and 10 bytes,
// a year, both ratings, a result and an opening code: 10 + 20 + 8 + 2 * 4 +
// 8 + 1 = 55 with the default weights.
GameHeader fullHeader() {
  GameHeader h;
  h.setYear(1990);
  h.setResult(2);
  h.setMoveBlockLength(40);
  h.bytes[12] = 20;
  h.setPlayersLength(20);
  h.setSourceLength(10);
  h.setWhiteElo(2500);
  h.setBlackElo(2450);
  h.setEco(1);
  return h;
}

TEST(GameScore, AddsEachKindOfInformationWithItsWeight) {
  struct Case {
    const char* what;
    std::function<void(GameHeader&)> change;
    int expected;
  };
  const Case cases[] = {
      {"as built", [](GameHeader&) {}, 55},
      {"no ratings", [](GameHeader& h) { h.setWhiteElo(0); h.setBlackElo(0); }, 47},
      {"one rating", [](GameHeader& h) { h.setBlackElo(0); }, 51},
      {"no result", [](GameHeader& h) { h.setResult(3); }, 47},
      {"draw", [](GameHeader& h) { h.setResult(1); }, 55},
      {"no opening code", [](GameHeader& h) { h.setEco(0); }, 54},
      {"odd block rounds up", [](GameHeader& h) { h.setMoveBlockLength(41); }, 61},
      {"more moves than bytes", [](GameHeader& h) { h.bytes[12] = 25; }, 25},
      {"annotation", [](GameHeader& h) { h.setAnnotationLength(100); }, 155},
  };
  for (const Case& c : cases) {
    GameHeader h = fullHeader();
    c.change(h);
    EXPECT_EQ(gameScore(h, ScoreWeights{}), c.expected) << c.what;
  }
}

// The year bonus: earned by every year the header can hold (1772 to 2026)
// except none and 1792.
TEST(GameScore, YearBonusForEveryYearButNoneAnd1792) {
  const struct {
    unsigned year;
    bool earns;
  } cases[] = {{0, false},   {1772, true}, {1791, true}, {1792, false}, {1793, true},
               {1996, true}, {1997, true}, {2026, true}};
  for (const auto& c : cases) {
    GameHeader h = fullHeader();
    h.setYear(c.year);
    EXPECT_EQ(gameScore(h, ScoreWeights{}), c.earns ? 55 : 47) << c.year;
  }
}

TEST(GameScore, UsesNegativeWeightsAndWrapsAroundIn16Bits) {
  ScoreWeights negative;
  negative.eloBonus = -5;
  // Both ratings lose their default 4 and take off 5 instead, leaving 37.
  EXPECT_EQ(gameScore(fullHeader(), negative), 55 - 8 - 10);

  ScoreWeights large;
  large.variationBonus = 1000;
  GameHeader h = fullHeader();
  h.setMoveBlockLength(100);
  // With no moves counted, all 100 bytes are extra: 100 * 1000 + 55 = 100055, which reads as
  // -31017 in 16 bits.
  h.bytes[12] = 0;
  EXPECT_EQ(gameScore(h, large), int16_t(100000 + 55 - 65536 - 65536));

  ScoreWeights extreme;
  extreme.variationBonus = -32768;
  // 20 player bytes times -32768 is a multiple of 65536, so this term vanishes as well.
  extreme.playersBonus = -32768;
  h.setMoveBlockLength(65535);  // rounds up to 65536, which is 0 in 16 bits
  EXPECT_EQ(gameScore(h, extreme), int16_t(10 + 8 + 8 + 8 + 1));
}

}  // namespace
}  // namespace twinhunt
