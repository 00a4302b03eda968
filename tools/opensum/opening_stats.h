// Results per opening code: a fixed slot for each of the 500 codes A00..E99,
// filled game by game from White's side or from one player's side.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console.h"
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

/// The amount a game's result exceeds the expectation by (the result in
/// points minus the expected score), as a small number: a rated game's half
/// points and the rating difference are all it depends on.
using ExcessCode = uint16_t;

/// The excess a code stands for.
double excessOf(ExcessCode code);

/// What one game adds to the sums of excesses: its slot and the excesses of
/// up to two sides, kept in one word, which the per-game call fills in a
/// register and a scan hands on whole.
class GameExcesses {
 public:
  explicit GameExcesses(unsigned slot = 0) : word_(slot) {}
  /// Adds the excess of one more side (at most two).
  void add(ExcessCode code) {
    word_ |= uint64_t(code) << (24 + 16 * count());
    word_ += uint64_t(1) << 16;
  }
  unsigned slot() const { return unsigned(word_ & 0xFFFF); }
  unsigned count() const { return unsigned(word_ >> 16) & 0xFF; }
  ExcessCode code(unsigned k) const { return ExcessCode(word_ >> (24 + 16 * k)); }

 private:
  uint64_t word_;
};

/// The sides from which one game is scored by the run's rule (bit 0 White,
/// bit 1 Black) when the run names a player: each side whose name contains
/// `pattern`.
unsigned sidesOfPlayer(std::string_view pattern, const gamebase::PlayerNames& names);

/// Counts the game of `header` into `stats` from `sides` (as above; White's
/// side for a run without a player), White's first: for each side, a game
/// with both ratings is counted as rated first, whatever its result; then,
/// when the result gives half points, it enters the counters and the run
/// totals. A game without an opening slot counts nowhere. Returns the
/// excesses of the sides that are rated and scored, in that order. Counts
/// are sums, so they can be kept apart and added up with `addCounts`; the
/// excesses are to be added with `addExcesses` in game order, since a sum of
/// fractions depends on its order.
GameExcesses countSides(OpeningStats& stats, const gamebase::GameHeader& header, unsigned sides);

/// Adds a game's excesses to the sum of its slot, in the order they were
/// counted.
void addExcesses(OpeningStats& stats, GameExcesses excesses);

/// Adds every count of `part` (all but the sums of excesses, and
/// `totalGames`) to `stats`.
void addCounts(OpeningStats& stats, const OpeningStats& part);

}  // namespace opensum
