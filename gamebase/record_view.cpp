#include "record_view.h"

#include <cstring>

#include "scrambles.h"

namespace gamebase {

void copyTexts(const RecordView& game, char* players, char* source) {
  copyPlayers(game, players);
  copySource(game, source);
}

void copyPlayers(const RecordView& game, char* players) {
  const unsigned pl = game.header.playersLength();
  std::memcpy(players, game.storedText(), pl);
  scramblePlayers(game.header, reinterpret_cast<uint8_t*>(players));
  players[pl] = 0;
}

void copySource(const RecordView& game, char* source) {
  const unsigned pl = game.header.playersLength();
  const unsigned sl = game.header.sourceLength();
  std::memcpy(source, game.storedText() + pl, sl);
  scrambleSource(game.header, reinterpret_cast<uint8_t*>(source));
  source[sl] = 0;
}

unsigned copyMoves(const RecordView& game, uint8_t* moves) {
  unsigned length = game.header.moveBlockLength();
  std::memcpy(moves, game.storedMoves(), length);
  scrambleMoves(game.header, moves);
  return length;
}

}  // namespace gamebase
