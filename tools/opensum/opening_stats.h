// Results per opening code: a fixed slot for each of the 500 codes A00..E99,
// filled game by game from White's side or from one player's side.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "header.h"

namespace opensum {

constexpr unsigned kOpeningSlots = 500;

/// The counters of one opening code.
struct OpeningTally {
  uint32_t wins = 0;
  uint32_t losses = 0;
  uint32_t draws = 0;
  uint32_t scored = 0;  // wins + losses + draws
  uint32_t rated = 0;   // times taken up with both ratings, whatever the result
  uint32_t moveSum = 0;
  double excessSum = 0;  // sum of result minus expected score over rated scored games
};

/// Everything the report needs, collected over all databases of the run.
struct OpeningStats {
  OpeningTally slots[kOpeningSlots];
  uint32_t totalGames = 0;  // every game read, scored or not
  uint32_t totalWins = 0;
  uint32_t totalLosses = 0;
  uint32_t totalDraws = 0;

  /// Games scored over all codes.
  uint32_t scoredGames() const { return totalWins + totalLosses + totalDraws; }
};

enum class Side { white, black };

/// The game's result for `side` in half points (0 lost, 1 drawn, 2 won), or
/// nothing for a result code other than 0, 1, 2.
std::optional<unsigned> halfPointsFor(unsigned result, Side side);

/// The Elo expectation of a player rated `rating` against `opponent`:
/// 1 / (1 + 10^((opponent - rating) * 0.0025)), the factor in single precision.
double expectedScore(unsigned rating, unsigned opponent);

/// The slot of a header's opening code, or nothing when the game has no
/// code or one above 500 (which names no opening).
std::optional<unsigned> slotOf(const gamebase::GameHeader& header);

/// Scores the game of `header` for `side` under `slot`: a game with both
/// ratings is counted as rated first, whatever its result; then, when the
/// result gives half points, it enters the counters and the run totals.
void scoreGame(OpeningStats& stats, unsigned slot, const gamebase::GameHeader& header, Side side);

/// The amount a game's result exceeds the expectation by (the result in
/// points minus the expected score), as a small number: a rated game's
/// half points and the rating difference are all it depends on, and a code
/// is cheaper to hand from thread to thread than the double.
using ExcessCode = uint16_t;

/// The excess a code stands for.
double excessOf(ExcessCode code);

/// `scoreGame` but for the sum of expectations: counts the game and returns
/// its excess, when it is rated and has a result. Counts are sums, so they
/// can be kept apart and added up with `addCounts`; the excesses are added
/// to `excessSum` in game order by the caller, since a sum of fractions
/// depends on its order.
std::optional<ExcessCode> countGame(OpeningStats& stats, unsigned slot,
                                    const gamebase::GameHeader& header, Side side);

/// Adds every count of `part` (all but the sums of excesses, and
/// `totalGames`) to `stats`.
void addCounts(OpeningStats& stats, const OpeningStats& part);

/// The sides from which one game is scored by the run's rule (bit 0 White,
/// bit 1 Black): without a pattern White's; with one, each player's whose
/// name (split at the first '-' of `players`) contains the pattern. None for
/// a game without an opening slot. `players` is only read when there is a
/// pattern.
unsigned sidesToScore(const gamebase::GameHeader& header,
                      const std::optional<std::string_view>& pattern, const char* players);
/// Counts the game from the sides `sidesToScore` chose, White's first, with
/// `countGame`, and stores the excesses of the sides that have one in
/// `excesses`, in that order; returns how many it stored.
unsigned countSides(OpeningStats& stats, const gamebase::GameHeader& header, unsigned sides,
                    ExcessCode excesses[2]);

/// Scores one game by the run's rule: without a pattern from White's side;
/// with one, from the side of each player whose name (split at the first '-'
/// of `players`) contains the pattern, so possibly twice. `players` is only
/// read when there is a pattern.
void scorePlayers(OpeningStats& stats, const gamebase::GameHeader& header,
                  const std::optional<std::string_view>& pattern, const char* players);

}  // namespace opensum
