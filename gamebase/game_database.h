// An opened database: the games file and the index file, both mapped whole,
// and the guarded access to the games through the index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "header.h"
#include "record_view.h"
#include "mapped_file.h"

namespace gamebase {

/// What is wrong with a game that cannot be read safely. Databases made by
/// other programs, copied or cut short, may point outside their own files.
enum class GameDamage {
  None,
  NoIndexEntry,   // the index file ends before the game's entry
  HeaderOutside,  // the entry points at no complete header in the games file
  RecordOutside,  // the header's lengths run past the end of the games file
};

/// The two file names a database name stands for: upper-cased, ".CBF"
/// appended unless the upper-cased name contains it, and the index name made
/// by replacing the last character with 'I'.
struct DatabaseFileNames {
  std::string games;
  std::string index;
};
DatabaseFileNames databaseFileNames(const std::string& name);

/// True when the database `name` would open `file` (found on disk without
/// regard to case) as its games file or its index file.
bool databaseUsesFile(const std::string& name, const std::string& file);

/// Describes the damage in words, for messages.
const char* describeDamage(GameDamage damage);
/// Prints "Damaged game %u: <description>\n" to standard error, with the
/// 1-based game number.
void reportDamage(uint32_t gameNumber, GameDamage damage);

/// Bytes of the games file copied into memory: `length` bytes that stand at
/// `offset` in the file.
struct GameWindow {
  const uint8_t* bytes = nullptr;
  uint64_t offset = 0;
  size_t length = 0;
};

class GameDatabase {
 public:
  GameDatabase() = default;
  ~GameDatabase() { close(); }
  GameDatabase(const GameDatabase&) = delete;
  GameDatabase& operator=(const GameDatabase&) = delete;

  /// Opens the database `name`: upper-cased, ".CBF" appended unless the
  /// upper-cased name contains it, the index name formed by replacing the
  /// last character with 'I'; each file is found on disk without regard to
  /// letter case. On failure prints "Cannot open file %s\n" with the name of
  /// the file that failed (followed by "%s is in use by another program\n"
  /// when another program's lock refused it) and returns false. Both files
  /// are locked as `MappedFile` says. An index too short to hold its
  /// first entry, and one whose entry 0 is 0 (an output whose writer never
  /// finished), are refused with messages of their own.
  bool open(const std::string& name, Access access, Visits visits);

  /// Releases both files; changes made through `writeHeader` are made
  /// durable on the disk first. Returns false (after a message naming the
  /// file) when that failed. Safe on a closed or half-open database.
  bool close();

  bool isOpen() const { return games_.isMapped() && index_.isMapped(); }
  /// The upper-cased names as shown in messages.
  const std::string& gamesFileName() const { return gamesName_; }
  const std::string& indexFileName() const { return indexName_; }

  /// Index entry 0 minus 1, as the index claims it (2^32 - 1 for an entry 0
  /// of 0).
  uint32_t gameCount() const { return entry(0) - 1; }
  /// How many of the claimed games have an entry in the index file.
  uint32_t indexedGameCount() const;

  /// Offset of game i (0-based) in the games file. Needs i < indexedGameCount().
  uint32_t gameOffset(uint32_t i) const { return entry(i + 1) - i - 2; }

  /// Locates game i with every bound checked: on success fills `game` and
  /// returns GameDamage::None; otherwise `game` is left unusable.
  GameDamage locate(uint32_t i, RecordView& game) const;

  /// As `locate`, with the same checks against the games file, for a game
  /// whose offset (`gameOffset(i)`, i below indexedGameCount()) the caller
  /// has read already; reads the game from `window` where the window holds
  /// it whole, and a game it does not hold from the games file's view.
  GameDamage locateAt(uint64_t offset, RecordView& game, const GameWindow& window) const;

  /// Reads the offsets of games first .. end - 1 (end at most
  /// indexedGameCount()) into `out`, as `gameOffset` gives them, with one
  /// read of the index file: its mapped view costs a fault on the first
  /// touch of each page, which a scan on many threads pays a thousand times
  /// per million games. Returns false, `out` unusable, when the read fails.
  bool readGameOffsets(uint32_t first, uint32_t end, uint32_t* out) const;

  /// Copies `length` bytes from `offset` of the games file into `out` (see
  /// `MappedFile::readAt`).
  bool readGames(uint64_t offset, void* out, size_t length) const {
    return offset <= games_.size() && games_.readAt(size_t(offset), out, length);
  }

  /// Maps in the games file's view from `offset` for `length` bytes (see
  /// `MappedFile::mapIn`).
  void mapInGames(uint64_t offset, uint64_t length) const {
    if (offset < games_.size()) games_.mapIn(size_t(offset), size_t(length));
  }

  /// True when every game of the index starts at least one header behind
  /// the game before it, so that a header written over one game can change
  /// no byte of any later game.
  bool offsetsIncrease() const;

  /// Copies and descrambles the header of game i. Needs the header of game i
  /// to lie inside the games file (as `locate` checks).
  GameHeader readHeader(uint32_t i) const;

  /// Sets the checksum of `header`, scrambles it and stores the 14 bytes over
  /// the stored header of game i. Nothing else of either file changes.
  /// Returns false, writing nothing, when the database is read-only or the
  /// header does not lie inside the games file, and false when the write
  /// failed.
  bool writeHeader(uint32_t i, GameHeader header);

  size_t gamesFileSize() const { return games_.size(); }
  bool writable() const { return games_.writable(); }

 private:
  uint32_t entry(uint32_t k) const {
    const uint8_t* p = index_.view() + size_t(k) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  bool headerInFile(uint32_t i) const;

  MappedFile games_;
  MappedFile index_;
  std::string gamesName_;
  std::string indexName_;
};

}  // namespace gamebase
