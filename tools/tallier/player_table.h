// The player table: one entry per player name met in the games, holding how
// that player's games ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "string_table.h"

namespace tallier {

/// What one game means for one of its two players.
enum class Outcome { win = 1, draw = 0, loss = -1, other = 2 };

/// The counters of one player name; the table's value record.
struct PlayerTally {
  uint32_t wins = 0;
  uint32_t losses = 0;
  uint32_t draws = 0;
  uint32_t others = 0;  // games without a result (result codes other than 0, 1, 2)
};

/// The outcomes of a game for White and for Black.
struct GameOutcomes {
  Outcome white;
  Outcome black;
};

/// Maps a header's result code to the two players' outcomes: 2 White won,
/// 1 draw, 0 Black won; every other code gives `other` to both.
GameOutcomes outcomesOf(unsigned result);

/// Raises the counter of `tally` that belongs to `outcome` by one.
void countOutcome(PlayerTally& tally, Outcome outcome);

/// All player names of the run with their counters, in a string table that
/// keeps the order in which the names were first seen.
class PlayerTable {
 public:
  PlayerTable();

  /// Counts `outcome` for `name` (a zero-terminated byte string, compared
  /// exactly), entering the name with a heap copy when it is new.
  void add(const char* name, Outcome outcome);

  /// Counts one game: the players text is split at its first '-' (White
  /// before it, Black all the rest; the '-' is overwritten with the end of
  /// White's name) and each side gets its outcome. A text without '-' counts
  /// nothing and returns false.
  bool addGame(char* players, unsigned result);
  /// Enters `name` with zero counters when it is new (a heap copy, raising
  /// distinctNames); returns whether it was new.
  bool enter(const char* name);
  /// Enters the `length` bytes of `name`, which the caller knows are not in
  /// the table yet, without looking for them; false only when the table
  /// could not grow.
  bool enterNew(const char* name, size_t length);
  /// Adds `counts` to the counters of `name`, which must have been entered;
  /// false when it was not.
  bool addCounts(const char* name, const PlayerTally& counts);
  /// The same for the name entered as number `entry` (from 0, in the order
  /// of entering), without a look-up.
  bool addCountsAt(uint32_t entry, const PlayerTally& counts);
  /// Copies the counters of the name entered as number `entry` into `tally`;
  /// false past the last.
  bool tallyAt(uint32_t entry, PlayerTally& tally);

  /// How many different names the table holds.
  uint32_t distinctNames() const { return distinctNames_; }

  /// Copies the counters of `name` into `tally`; false when the name was
  /// never counted.
  bool find(const char* name, PlayerTally& tally);

  /// The underlying table, for walking the names in first-seen order.
  gamebase::StringTable& names() { return table_; }

 private:
  // Adds `counts` to the value record `record` (nullptr: false).
  static bool addTo(void* record, const PlayerTally& counts);

  gamebase::StringTable table_;
  uint32_t distinctNames_ = 0;
};

}  // namespace tallier
