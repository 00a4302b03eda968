#include "marking.h"

#include <cstdio>

#include "game_database.h"
#include "game_walk.h"
#include "parallel.h"

namespace twinhunt {

using gamebase::GameDamage;
using gamebase::GameRecord;

MarkOutcome markGamesDeleted(const std::string& name, const uint32_t* games, uint32_t count,
                             unsigned threads) {
  gamebase::GameDatabase db;
  if (!db.open(name, false, false)) return MarkOutcome::NotOpened;
  // Each header read faults its page of the view in on its own. When the
  // games to mark lie on more than about one page in sixteen, the whole view
  // is mapped in first, a share on every thread, which costs less (on a
  // million games with 96,000 to mark, the run took 0.96 of the time).
  const size_t size = db.gamesFileSize();
  if (uint64_t(count) * 16 * 4096 > size) {
    gamebase::runOnThreads(threads, [&](unsigned t) {
      const size_t from = size * t / threads;
      db.mapInGames(from, size * (t + 1) / threads - from);
    });
  }
  gamebase::ProgressRule rule(count);
  GameRecord game;
  for (uint32_t k = 0; k < count; ++k) {
    if (rule.due(k)) std::fprintf(stderr, "%ld%%\r", long(rule.percent(k)));
    const uint32_t number = games[k];
    GameDamage damage = db.locate(number - 1, game);
    if (damage != GameDamage::None) {
      gamebase::reportDamage(number, damage);
      continue;
    }
    gamebase::GameHeader header = game.header;
    if (!header.checksumValid()) {
      std::fprintf(stderr, "Checksum failed!, Game %ld\n", long(number));
      continue;
    }
    if (header.isDeleted()) {
      std::fprintf(stderr, "Game already deleted!, Game %ld\n", long(number));
      continue;
    }
    header.setDeleted();
    if (!db.writeHeader(number - 1, header)) std::fprintf(stderr, "Cannot mark game %u\n", number);
  }
  return db.close() ? MarkOutcome::Marked : MarkOutcome::WriteFailed;
}

}  // namespace twinhunt
