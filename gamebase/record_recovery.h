// Finding the records of a games file whose index cannot be trusted: cut
// short, unfinished, missing, pointing outside the file or into the middle
// of records. The records themselves say where they are only through their
// headers, and a header's checksum is one byte: a stretch of other bytes
// passes it at about one offset in 128. So a record is told by how it fits
// with its neighbours: real records lie back to back, one ending where the
// next begins, and an index entry that points at one vouches for it; chance
// headers rarely line up with anything.
//
// The walk:
//  1. Where the index holds an entry for every game it claims and the
//     records it names lie back to back over the whole file in index order,
//     the index is right and the records are taken as they stand (the
//     common case). A record there whose checksum fails is vouched for by
//     its entry and by both neighbours: the search below would keep it too,
//     as a stale checksum.
//  2. Otherwise every offset whose header verifies (either checksum form)
//     and whose record fits in the file is a candidate, and so is every
//     offset an index entry points at whose record fits, checksum or not.
//  3. Of the candidates, the set that do not overlap and weigh most is
//     chosen (weighted interval scheduling: one pass over the candidates,
//     here from the last start back to the first). A candidate weighs more for a candidate, or the end of the
//     file, that starts where it ends, for one that ends where it starts (or
//     the start of the file), and much more for an index entry pointing at
//     it.
//  4. A gap between chosen records that one record fills exactly, from the
//     gap's start, is a record whose checksum is stale: kept as it is. So
//     are a few such records side by side that fill a gap exactly, each
//     starting where the one before it ends.
//  5. The order: a record an index entry points at takes that entry's
//     place (the first entry's, when several point at it); the places of
//     entries that point at no record close up; the records no entry points
//     at follow in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database_writer.h"
#include "mapped_file.h"
#include "run_context.h"

namespace gamebase {

/// The two files as the recovery reads them: the games file, and the index
/// file's bytes as they are (none when there is no index to read).
struct RecoveryInput {
  const uint8_t* games = nullptr;
  uint64_t gamesSize = 0;
  const uint8_t* index = nullptr;
  uint64_t indexSize = 0;
};

/// What the index file of the input holds.
enum class IndexState {
  Whole,       // a game count, and an entry for every game it claims
  NoCount,     // fewer than 4 bytes (or no index at all): no game count
  Unfinished,  // entry 0 is 0: an output whose writer never finished
  Cut,         // it ends before the entries of some of the games it claims
};

/// The index file's state, with the games it claims and the entries of
/// them it holds.
struct IndexSummary {
  IndexState state = IndexState::NoCount;
  uint32_t claimed = 0;  // entry 0 - 1 (for Whole and Cut)
  uint32_t held = 0;     // game entries the recovery reads
};
IndexSummary summarizeIndex(const RecoveryInput& input);

/// A stretch [from, to) of the games file that no recovered record covers.
struct ByteStretch {
  uint64_t from = 0;
  uint64_t to = 0;
};

/// What the recovery found.
struct Recovery {
  IndexSummary index;
  /// True when the index was right as it stood (step 1 of the walk).
  bool plainWalk = false;
  /// The records to write, in their new order: offsets in the games file.
  std::vector<DatabaseWriter::RecordSpan> records;
  uint32_t unknownToIndex = 0;     // records no index entry points at
  uint32_t entriesAtNoRecord = 0;  // index entries that point at no record
  uint32_t repeatedEntries = 0;    // entries that point at a record an earlier one points at
  uint32_t staleChecksums = 0;     // records kept whose checksum fails
  /// The stretches of the games file left out, in file order.
  std::vector<ByteStretch> leftOut;
  /// For an unfinished output: when records follow a place where the
  /// records from the file's start break off, the offset from which on the
  /// records may be those of an older output the writer wrote over (the
  /// start of the record where the break lies, whose end may be old bytes).
  /// UINT64_MAX when there is no such place.
  uint64_t olderOutputFrom = UINT64_MAX;
};

/// Runs the walk over `input` on the context's threads; the result is the
/// same on any number of them. Returns false, after a message naming what
/// could not be had, when the memory for it cannot be had.
bool recoverRecords(RunContext& context, const RecoveryInput& input, Recovery& recovery);

/// Records of the games file from this offset on lie beyond the reach of an
/// index entry's 32 bits and are never recovered.
constexpr uint64_t kRecoverableBytes = UINT32_MAX;

/// A games file with whatever index file there is, opened to be recovered:
/// both read-only with the readers' locks (see MappedFile), and nothing
/// refused that can be read.
class RecoverySource {
 public:
  /// Opens the database `name`, its files named and found as
  /// GameDatabase::open names and finds them. When the games file cannot
  /// be opened, or the index file is held by another program's output,
  /// prints "Cannot open file %s\n" (followed by "%s is in use by another
  /// program\n" when another program holds it) and returns false. An index
  /// file that is missing, empty or cannot be read gives no index.
  bool open(const std::string& name);
  void close();

  const std::string& gamesFileName() const { return gamesName_; }
  const std::string& indexFileName() const { return indexName_; }
  /// True when the index file is there on disk (read or not).
  bool indexOnDisk() const { return indexOnDisk_; }
  /// True when its bytes could be read (an empty file cannot).
  bool indexRead() const { return index_.isMapped(); }
  RecoveryInput input() const;

 private:
  MappedFile games_;
  MappedFile index_;
  std::string gamesName_;
  std::string indexName_;
  bool indexOnDisk_ = false;
};

}  // namespace gamebase
