/*
 * Keeps win, loss, draw and other counters per player name in a string table whose keys are heap
 * copies made here. A name comes in either with its first outcome counted or with zero counters,
 * and the count of distinct names rises only when the table took the key; a refused key is freed
 * at once. Later counts are copied out of the value record, changed and copied back.
 */
#include "player_table.h"

#include <cstring>

namespace tallier {

namespace {

constexpr uint32_t kInitialNames = 10000;

}  // namespace

void countOutcome(PlayerTally& tally, Outcome outcome) {
  switch (outcome) {
    case Outcome::win: ++tally.wins; break;
    case Outcome::loss: ++tally.losses; break;
    case Outcome::draw: ++tally.draws; break;
    case Outcome::other: ++tally.others; break;
  }
}

GameOutcomes outcomesOf(unsigned result) {
  switch (result) {
    case 2: return {Outcome::win, Outcome::loss};
    case 1: return {Outcome::draw, Outcome::draw};
    case 0: return {Outcome::loss, Outcome::win};
    default: return {Outcome::other, Outcome::other};
  }
}

// The value size given here is what every memcpy of a PlayerTally in this class relies on.
PlayerTable::PlayerTable() : table_(sizeof(PlayerTally), kInitialNames) {}

void PlayerTable::add(const char* name, Outcome outcome) {
  // The value records sit in a byte block inside the table; copy them in and
  // out rather than treat the block as an array of tallies.
  PlayerTally tally;
  // Looking first spares a heap copy for a name that is already there.
  if (void* record = table_.find(name)) {
    std::memcpy(&tally, record, sizeof tally);
    countOutcome(tally, outcome);
    std::memcpy(record, &tally, sizeof tally);
    return;
  }
  countOutcome(tally, outcome);
  size_t length = std::strlen(name);
  char* key = new char[length + 1];
  std::memcpy(key, name, length + 1);
  if (table_.insert(key, &tally)) {
    ++distinctNames_;
  } else {
    delete[] key;  // the table could not grow; the name stays uncounted
  }
}

// `players` must be writable and zero-terminated. "Smith-Jones-Brown" becomes "Smith" and
// "Jones-Brown"; White is added first, so a new White name precedes a new Black one in first-seen
// order.
bool PlayerTable::addGame(char* players, unsigned result) {
  char* dash = std::strchr(players, '-');
  if (!dash) return false;
  *dash = 0;
  GameOutcomes outcomes = outcomesOf(result);
  add(players, outcomes.white);
  add(dash + 1, outcomes.black);
  return true;
}

bool PlayerTable::enter(const char* name) {
  return !table_.find(name) && enterNew(name, std::strlen(name));
}

// `name` needs no zero byte at its end, as one is added to the copy. Successful calls number the
// entries: countDatabase takes distinctNames() just before the call as the new entry's number.
bool PlayerTable::enterNew(const char* name, size_t length) {
  char* key = new char[length + 1];
  std::memcpy(key, name, length);
  key[length] = 0;
  PlayerTally none;
  if (!table_.append(key, &none)) {
    delete[] key;
    return false;
  }
  ++distinctNames_;
  return true;
}

bool PlayerTable::addCounts(const char* name, const PlayerTally& counts) {
  return addTo(table_.find(name), counts);
}

bool PlayerTable::addCountsAt(uint32_t entry, const PlayerTally& counts) {
  return addTo(table_.valueAt(entry), counts);
}

bool PlayerTable::tallyAt(uint32_t entry, PlayerTally& tally) {
  const void* record = table_.valueAt(entry);
  if (!record) return false;
  std::memcpy(&tally, record, sizeof tally);
  return true;
}

// Reading, adding and writing back are separate steps, so two threads must not add to one record
// at once; countDatabase gives each name to one thread's share.
bool PlayerTable::addTo(void* record, const PlayerTally& counts) {
  if (!record) return false;
  PlayerTally tally;
  std::memcpy(&tally, record, sizeof tally);
  tally.wins += counts.wins;
  tally.losses += counts.losses;
  tally.draws += counts.draws;
  tally.others += counts.others;
  std::memcpy(record, &tally, sizeof tally);
  return true;
}

bool PlayerTable::find(const char* name, PlayerTally& tally) {
  const void* record = table_.find(name);
  if (!record) return false;
  std::memcpy(&tally, record, sizeof tally);
  return true;
}

}  // namespace tallier
