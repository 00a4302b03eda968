#include "game_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "file_lock.h"
#include "file_names.h"
#include "scrambles.h"

namespace gamebase {

const char* describeDamage(GameDamage damage) {
  switch (damage) {
    case GameDamage::None:
      return "no damage";
    case GameDamage::NoIndexEntry:
      return "the index file ends before its entry";
    case GameDamage::HeaderOutside:
      return "its index entry points outside the games file";
    case GameDamage::RecordOutside:
      return "its record runs past the end of the games file";
  }
  return "unknown damage";
}

void reportDamage(uint32_t gameNumber, GameDamage damage) {
  std::fprintf(stderr, "Damaged game %u: %s\n", gameNumber, describeDamage(damage));
}

DatabaseFileNames databaseFileNames(const std::string& name) {
  DatabaseFileNames names;
  names.games = name;
  upperCaseAscii(names.games);
  // The search covers the whole name, so GAMES.CBF.OLD stays as it is and its index becomes
  // GAMES.CBF.OLI.
  if (names.games.find(".CBF") == std::string::npos) names.games += ".CBF";
  names.index = names.games;
  // Even an empty `name` has become ".CBF" by now, so back() has a character to replace.
  names.index.back() = 'I';
  return names;
}

bool databaseUsesFile(const std::string& name, const std::string& file) {
  const DatabaseFileNames names = databaseFileNames(name);
  const std::string onDisk = resolveCaseInsensitive(file);
  return sameFile(resolveCaseInsensitive(names.games), onDisk) ||
         sameFile(resolveCaseInsensitive(names.index), onDisk);
}

bool GameDatabase::open(const std::string& name, Access access, Visits visits) {
  close();
  DatabaseFileNames names = databaseFileNames(name);
  gamesName_ = std::move(names.games);
  indexName_ = std::move(names.index);

  for (auto [file, shown] : {std::pair{&games_, &gamesName_}, std::pair{&index_, &indexName_}}) {
    if (!file->open(resolveCaseInsensitive(*shown), access, visits)) {
      std::fprintf(stderr, "Cannot open file %s\n", shown->c_str());
      if (file->refusedByAnotherProgram()) reportInUseByAnotherProgram(*shown);
      return false;
    }
  }
  if (index_.size() < 4) {
    std::fprintf(stderr, "Damaged index file %s: too short to hold the game count\n",
                 indexName_.c_str());
    close();
    return false;
  }
  // A writer stores entry 0 last, once everything else is on the disk: an
  // entry 0 of 0 is an output whose writer never finished, not a database.
  if (entry(0) == 0) {
    std::fprintf(stderr, "Damaged index file %s: no game count, an unfinished output\n",
                 indexName_.c_str());
    close();
    return false;
  }
  return true;
}

bool GameDatabase::close() {
  bool ok = true;
  // The index is never written here, so closing a writable games file alone decides `ok`.
  if (games_.writable() && !games_.close()) {
    std::fprintf(stderr, "Cannot write file %s\n", gamesName_.c_str());
    ok = false;
  }
  games_.close();
  index_.close();
  return ok;
}

uint32_t GameDatabase::indexedGameCount() const {
  uint64_t entries = index_.size() / 4;
  // Entry 0 holds the count and no game: 16 bytes are 4 entries, room for 3 games. A partial entry
  // at the end is dropped by the division.
  uint64_t held = entries > 0 ? entries - 1 : 0;
  uint32_t claimed = gameCount();
  return held < claimed ? uint32_t(held) : claimed;
}

bool GameDatabase::headerInFile(uint32_t i) const {
  if (i >= indexedGameCount()) return false;
  return uint64_t(gameOffset(i)) + kHeaderBytes <= games_.size();
}

GameDamage GameDatabase::locate(uint32_t i, RecordView& game) const {
  game.bytes = nullptr;
  game.length = 0;
  if (i >= indexedGameCount()) return GameDamage::NoIndexEntry;
  uint32_t offset = gameOffset(i);
  if (uint64_t(offset) + kHeaderBytes > games_.size()) return GameDamage::HeaderOutside;
  game.header.loadStored(games_.view() + offset);
  uint32_t length = recordLength(game.header);
  if (uint64_t(offset) + length > games_.size()) return GameDamage::RecordOutside;
  game.bytes = games_.view() + offset;
  game.length = length;
  return GameDamage::None;
}

GameDamage GameDatabase::locateAt(uint64_t offset, RecordView& game,
                                  const GameWindow& window) const {
  game.bytes = nullptr;
  game.length = 0;
  if (offset + kHeaderBytes > games_.size()) return GameDamage::HeaderOutside;
  const bool headerInWindow = offset >= window.offset && offset + kHeaderBytes <= window.offset + window.length;
  const uint8_t* stored = headerInWindow ? window.bytes + (offset - window.offset)
                                         : games_.view() + offset;
  game.header.loadStored(stored);
  const uint32_t length = recordLength(game.header);
  if (offset + length > games_.size()) return GameDamage::RecordOutside;
  const bool recordInWindow = headerInWindow && offset + length <= window.offset + window.length;
  game.bytes = recordInWindow ? stored : games_.view() + offset;
  game.length = length;
  return GameDamage::None;
}

bool GameDatabase::readGameOffsets(uint32_t first, uint32_t end, uint32_t* out) const {
  if (end <= first) return true;
  // The entries of games first .. end - 1 are entries first + 1 .. end.
  if (!index_.readAt((size_t(first) + 1) * 4, out, size_t(end - first) * 4)) return false;
  for (uint32_t k = 0; k < end - first; ++k) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out + k);
    const uint32_t entry = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    // `out` is decoded in place from big-endian, each word after its own four bytes were read.
    // Entry 2 holding 23 gives game 1 the offset 23 - 1 - 2 = 20, as in gameOffset.
    out[k] = entry - (first + k) - 2;
  }
  return true;
}

bool GameDatabase::offsetsIncrease() const {
  const uint32_t count = indexedGameCount();
  // The offsets are read a piece at a time (see readGameOffsets), from the
  // view where a read fails.
  constexpr uint32_t kPiece = 16384;
  std::vector<uint32_t> offsets(std::min(count, kPiece));
  uint64_t previous = 0;
  for (uint32_t first = 0; first < count; first += kPiece) {
    const uint32_t end = count - first > kPiece ? first + kPiece : count;
    if (!readGameOffsets(first, end, offsets.data()))
      for (uint32_t i = first; i < end; ++i) offsets[i - first] = gameOffset(i);
    for (uint32_t i = first; i < end; ++i) {
      const uint64_t offset = offsets[i - first];
      if (i > 0 && offset < previous + kHeaderBytes) return false;
      previous = offset;
    }
  }
  return true;
}

GameHeader GameDatabase::readHeader(uint32_t i) const {
  GameHeader h;
  h.loadStored(games_.view() + gameOffset(i));
  return h;
}

bool GameDatabase::writeHeader(uint32_t i, GameHeader header) {
  if (!games_.writable() || !headerInFile(i)) return false;
  header.setChecksum();
  header.scramble();
  return games_.writeAt(gameOffset(i), header.bytes, kHeaderBytes);
}

}  // namespace gamebase
