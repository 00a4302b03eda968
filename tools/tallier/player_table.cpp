#include "player_table.h"

#include <cstring>

namespace tallier {

namespace {

constexpr uint32_t kInitialNames = 10000;

void raise(PlayerTally& tally, Outcome outcome) {
  switch (outcome) {
    case Outcome::win: ++tally.wins; break;
    case Outcome::loss: ++tally.losses; break;
    case Outcome::draw: ++tally.draws; break;
    case Outcome::other: ++tally.others; break;
  }
}

}  // namespace

GameOutcomes outcomesOf(unsigned result) {
  switch (result) {
    case 2: return {Outcome::win, Outcome::loss};
    case 1: return {Outcome::draw, Outcome::draw};
    case 0: return {Outcome::loss, Outcome::win};
    default: return {Outcome::other, Outcome::other};
  }
}

PlayerTable::PlayerTable() : table_(sizeof(PlayerTally), kInitialNames) {}

void PlayerTable::add(const char* name, Outcome outcome) {
  // The value records sit in a byte block inside the table; copy them in and
  // out rather than treat the block as an array of tallies.
  PlayerTally tally;
  if (void* record = table_.find(name)) {
    std::memcpy(&tally, record, sizeof tally);
    raise(tally, outcome);
    std::memcpy(record, &tally, sizeof tally);
    return;
  }
  raise(tally, outcome);
  size_t length = std::strlen(name);
  char* key = new char[length + 1];
  std::memcpy(key, name, length + 1);
  if (table_.insert(key, &tally)) {
    ++distinctNames_;
  } else {
    delete[] key;  // the table could not grow; the name stays uncounted
  }
}

bool PlayerTable::addGame(char* players, unsigned result) {
  char* dash = std::strchr(players, '-');
  if (!dash) return false;
  *dash = 0;
  GameOutcomes outcomes = outcomesOf(result);
  add(players, outcomes.white);
  add(dash + 1, outcomes.black);
  return true;
}

bool PlayerTable::find(const char* name, PlayerTally& tally) {
  const void* record = table_.find(name);
  if (!record) return false;
  std::memcpy(&tally, record, sizeof tally);
  return true;
}

}  // namespace tallier
