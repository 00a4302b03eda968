// Reading ahead in the games file: while one game is handled, the processor
// is asked to fetch the records that follow, so that a front-to-back walk
// does not wait for memory game after game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_database.h"

namespace opensum {

/// Hints the processor to load the 192 bytes that lie 2 KiB behind the start
/// of game i (the records about a dozen games on; 192 bytes per game is more
/// than an average record). Only a hint: nothing is read through these
/// addresses, and none is formed beyond the end of the games file.
inline void readAhead(const gamebase::GameDatabase& db, uint32_t i,
                      const gamebase::GameRecord& game) {
  constexpr size_t kDistance = 2048;
  constexpr size_t kSpan = 192;
  if (size_t(db.gameOffset(i)) + kDistance + kSpan > db.gamesFileSize()) return;
  for (size_t at = kDistance; at < kDistance + kSpan; at += 64) __builtin_prefetch(game.bytes + at);
}

}  // namespace opensum
