// The walk over all games of a database that every scanning program does,
// with the progress rule and the guard against damaged games in one place.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game_database.h"

namespace gamebase {

/// The progress rule: for n games, a progress line is due before game i when
/// i mod (n / 100 + 1) equals 1, showing i * 100 / n percent (unsigned 32-bit
/// arithmetic, rounded down). Fewer than 100 games show none.
struct ProgressRule {
  explicit ProgressRule(uint32_t games) : n(games), step(games / 100 + 1) {}
  bool due(uint32_t i) const { return i % step == 1; }
  uint32_t percent(uint32_t i) const { return uint32_t(i * 100u) / n; }
  uint32_t n;
  uint32_t step;
};

/// Reports that the index file holds no entry for game i (0-based) and the
/// games after it, of the n the index claims.
inline void reportIndexEnds(uint32_t i, uint32_t n) {
  std::fprintf(stderr,
               "Damaged game %u: the index file ends before its entry; "
               "the %u games from here on are skipped\n",
               i + 1, n - i);
}

/// Visits games 0 .. n - 1 of `db` in index order. Before game i,
/// `progress(i, percent)` is called when the progress rule says so. Each game
/// that can be read safely is passed to `visit(i, game)`; a damaged one is
/// reported with its number and left alone. When the index file ends before
/// the n games it claims, the walk stops there with one message.
template <class Progress, class Visit>
void walkGames(const GameDatabase& db, uint32_t n, Progress&& progress, Visit&& visit) {
  ProgressRule rule(n);
  const uint32_t indexed = db.indexedGameCount();
  // The games at which a progress line is due (i mod step == 1), counted
  // forward instead of divided out per game; none when step is 1.
  uint64_t nextDue = rule.step > 1 ? 1 : UINT64_MAX;
  RecordView game;
  for (uint32_t i = 0; i < n; ++i) {
    if (i == nextDue) {
      progress(i, rule.percent(i));
      nextDue += rule.step;
    }
    if (i >= indexed) {
      reportIndexEnds(i, n);
      return;
    }
    GameDamage damage = db.locate(i, game);
    if (damage != GameDamage::None) {
      reportDamage(i + 1, damage);
      continue;
    }
    visit(i, game);
  }
}

}  // namespace gamebase
