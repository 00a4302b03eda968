#include "marking.h"

#include <cstdio>

#include "game_database.h"
#include "game_walk.h"

namespace twinhunt {

using gamebase::GameDamage;
using gamebase::GameRecord;

MarkOutcome markGamesDeleted(const std::string& name, const uint32_t* games, uint32_t count) {
  gamebase::GameDatabase db;
  if (!db.open(name, false, false)) return MarkOutcome::NotOpened;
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
