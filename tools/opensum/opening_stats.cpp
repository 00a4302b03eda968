#include "opening_stats.h"

#include <cmath>

#include "console.h"

namespace opensum {

std::optional<unsigned> halfPointsFor(unsigned result, Side side) {
  switch (result) {
    case 2: return side == Side::white ? 2u : 0u;
    case 1: return 1u;
    case 0: return side == Side::white ? 0u : 2u;
    default: return std::nullopt;
  }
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
constexpr int kCodeSpread = 254;

class ExpectationTable {
 public:
  ExpectationTable() {
    for (int d = -kCodeSpread; d <= kCodeSpread; ++d)
      values_[d + kCodeSpread] = expectedScore(2000, unsigned(2000 + 5 * d));
  }
  double of(unsigned rating, unsigned opponent) const {
    return values_[(int(opponent) - int(rating)) / 5 + kCodeSpread];
  }

 private:
  double values_[2 * kCodeSpread + 1];
};

double expectationFromHeader(unsigned rating, unsigned opponent) {
  static const ExpectationTable table;
  return table.of(rating, opponent);
}

}  // namespace

void scoreGame(OpeningStats& stats, unsigned slot, const gamebase::GameHeader& header, Side side) {
  if (std::optional<double> excess = countGame(stats, slot, header, side))
    stats.slots[slot].excessSum += *excess;
}

std::optional<double> countGame(OpeningStats& stats, unsigned slot,
                                const gamebase::GameHeader& header, Side side) {
  OpeningTally& tally = stats.slots[slot];
  std::optional<unsigned> half = halfPointsFor(header.result(), side);
  const unsigned white = header.whiteElo(), black = header.blackElo();
  std::optional<double> excess;
  if (white != 0 && black != 0) {
    ++tally.rated;
    if (half) {
      double expected = side == Side::white ? expectationFromHeader(white, black)
                                            : expectationFromHeader(black, white);
      excess = *half / 2.0 - expected;
    }
  }
  if (!half) return excess;
  switch (*half) {
    case 0: ++tally.losses; ++stats.totalLosses; break;
    case 1: ++tally.draws; ++stats.totalDraws; break;
    default: ++tally.wins; ++stats.totalWins; break;
  }
  ++tally.scored;
  tally.moveSum += header.moveCount();
  return excess;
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

unsigned sidesToScore(const gamebase::GameHeader& header,
                      const std::optional<std::string_view>& pattern, const char* players) {
  if (!slotOf(header)) return 0;
  if (!pattern) return 1;
  gamebase::PlayerNames names;
  if (!gamebase::splitPlayers(players, names)) return 0;
  return (names.white.find(*pattern) != std::string_view::npos ? 1u : 0u) |
         (names.black.find(*pattern) != std::string_view::npos ? 2u : 0u);
}

unsigned countSides(OpeningStats& stats, const gamebase::GameHeader& header, unsigned sides,
                    double excesses[2]) {
  std::optional<unsigned> slot = slotOf(header);
  if (!slot) return 0;
  unsigned count = 0;
  for (Side side : {Side::white, Side::black}) {
    if (!(sides & (side == Side::white ? 1u : 2u))) continue;
    if (std::optional<double> excess = countGame(stats, *slot, header, side))
      excesses[count++] = *excess;
  }
  return count;
}

void scorePlayers(OpeningStats& stats, const gamebase::GameHeader& header,
                  const std::optional<std::string_view>& pattern, const char* players) {
  double excesses[2];
  const unsigned sides = sidesToScore(header, pattern, players);
  const unsigned count = countSides(stats, header, sides, excesses);
  for (unsigned k = 0; k < count; ++k) stats.slots[*slotOf(header)].excessSum += excesses[k];
}

}  // namespace opensum
