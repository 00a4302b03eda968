#include "opening_stats.h"

#include <cmath>

#include "console.h"

namespace opensum {

std::optional<unsigned> halfPointsFor(unsigned result, Side side) {
  // Result codes 0, 1, 2 are White's half points.
  if (result > 2) return std::nullopt;
  return side == Side::white ? result : 2 - result;
}

double expectedScore(unsigned rating, unsigned opponent) {
  const float factor = 0.0025f;
  double difference = double(int(opponent) - int(rating));
  return 1.0 / (1.0 + std::pow(10.0, difference * double(factor)));
}

std::optional<unsigned> slotOf(const gamebase::GameHeader& header) {
  unsigned code = header.eco();
  if (code == 0 || code > kOpeningSlots) return std::nullopt;
  return code - 1;
}

namespace {

// Ratings come from codes 1..255 (1600 + 5 * code), so the opponent's rating
// minus the player's is a multiple of 5 within +-1270. The expectations of
// those 509 differences are worked out once, which saves a power per game.
// An excess code is the half points times that many plus the difference's
// place in the table.
constexpr int kCodeSpread = 254;
constexpr unsigned kDifferences = 2 * kCodeSpread + 1;

class ExpectationTable {
 public:
  ExpectationTable() {
    for (int d = -kCodeSpread; d <= kCodeSpread; ++d)
      values_[d + kCodeSpread] = expectedScore(2000, unsigned(2000 + 5 * d));
  }
  double at(unsigned place) const { return values_[place]; }

 private:
  double values_[kDifferences];
};

const ExpectationTable& expectations() {
  static const ExpectationTable table;
  return table;
}

}  // namespace

double excessOf(ExcessCode code) {
  const unsigned half = code / kDifferences;
  return half / 2.0 - expectations().at(code % kDifferences);
}

namespace {

// One side of a game: counts it and returns its excess when it is rated and
// has a result.
std::optional<ExcessCode> countGame(OpeningStats& stats, unsigned slot,
                                    const gamebase::GameHeader& header, Side side) {
  // Without branches on the result, which follows no pattern a processor
  // could learn: the counters each add whether they are the one.
  OpeningTally& tally = stats.slots[slot];
  const unsigned whiteCode = header.whiteEloCode(), blackCode = header.blackEloCode();
  const bool rated = whiteCode != 0 && blackCode != 0;
  tally.rated += rated;
  const std::optional<unsigned> points = halfPointsFor(header.result(), side);
  if (!points) return std::nullopt;
  const unsigned half = *points;
  tally.losses += half == 0;
  tally.draws += half == 1;
  tally.wins += half == 2;
  stats.totalLosses += half == 0;
  stats.totalDraws += half == 1;
  stats.totalWins += half == 2;
  ++tally.scored;
  tally.moveSum += header.moveCount();
  if (!rated) return std::nullopt;
  // Ratings are 1600 + 5 * code, so the difference of two is five times the
  // difference of their codes.
  const int opponentAbove =
      side == Side::white ? int(blackCode) - int(whiteCode) : int(whiteCode) - int(blackCode);
  return ExcessCode(half * kDifferences + unsigned(opponentAbove + kCodeSpread));
}

}  // namespace

unsigned sidesOfPlayer(std::string_view pattern, const gamebase::PlayerNames& names) {
  return (names.white.find(pattern) != std::string_view::npos ? 1u : 0u) |
         (names.black.find(pattern) != std::string_view::npos ? 2u : 0u);
}

GameExcesses countSides(OpeningStats& stats, const gamebase::GameHeader& header, unsigned sides) {
  const std::optional<unsigned> slot = slotOf(header);
  if (!slot) return GameExcesses();
  GameExcesses excesses(*slot);
  for (Side side : {Side::white, Side::black}) {
    if (!(sides & (side == Side::white ? 1u : 2u))) continue;
    if (std::optional<ExcessCode> excess = countGame(stats, *slot, header, side))
      excesses.add(*excess);
  }
  return excesses;
}

void addExcesses(OpeningStats& stats, GameExcesses excesses) {
  double& sum = stats.slots[excesses.slot()].excessSum;
  for (unsigned k = 0; k < excesses.count(); ++k) sum += excessOf(excesses.code(k));
}

void addCounts(OpeningStats& stats, const OpeningStats& part) {
  for (unsigned s = 0; s < kOpeningSlots; ++s) {
    OpeningTally& tally = stats.slots[s];
    const OpeningTally& more = part.slots[s];
    tally.wins += more.wins;
    tally.losses += more.losses;
    tally.draws += more.draws;
    tally.scored += more.scored;
    tally.rated += more.rated;
    tally.moveSum += more.moveSum;
  }
  stats.totalWins += part.totalWins;
  stats.totalLosses += part.totalLosses;
  stats.totalDraws += part.totalDraws;
}

}  // namespace opensum
