#include "database_writer.h"

#include <algorithm>
#include <cstdio>

#include "file_lock.h"
#include "file_names.h"

namespace gamebase {

namespace {

void reportCreateFailure(const std::string& name, const OutputFile& file) {
  std::fprintf(stderr, "Cannot open output file %s\n", name.c_str());
  if (file.refusedByAnotherProgram()) reportInUseByAnotherProgram(name);
}

}  // namespace

bool DatabaseWriter::create(const std::string& gamesName, const std::string& indexName,
                            OutputFile::OldBytes oldGames) {
  gamesName_ = gamesName;
  indexName_ = indexName;
  gamesWritten_ = 0;
  bytesWritten_ = 0;
  if (!games_.create(resolveCaseInsensitive(gamesName), oldGames)) {
    reportCreateFailure(gamesName, games_);
    return false;
  }
  // Over an old games file the old index is written over in place too: its
  // entry 0 is made 0 at once, which voids it, and the rest is cut at the
  // end where the new index is shorter. Emptying it instead would be one
  // more change for the file system to journal and sync.
  const bool overGames = games_.holdsOldBytes();
  if (!index_.create(resolveCaseInsensitive(indexName),
                     overGames ? OutputFile::OldBytes::Overwrite : OutputFile::OldBytes::Cut)) {
    reportCreateFailure(indexName, index_);
    return false;
  }
  // Entry 0 is written by finish; until then the index starts with zeros,
  // which no reader takes for a database.
  static const uint8_t zero[4] = {};
  index_.write(zero, 4);
  // Old records are overwritten only once the old index is void on the disk
  // as well: otherwise a power loss could leave it, still valid, over
  // records partly replaced. A failed sync is reported by `finish`.
  // That sync stores the names of both files when they share a folder.
  if (overGames) {
    const bool oneFolder = games_.unsyncedFolder() == index_.unsyncedFolder();
    if (index_.syncKeepingOldBytes() && oneFolder) games_.folderSynced();
  }
  return true;
}

void DatabaseWriter::appendIndexEntry(uint32_t recordLength) {
  uint8_t entry[4];
  putBigEndian32(entry, bytesWritten_ + gamesWritten_ + 2);
  index_.write(entry, 4);
  ++gamesWritten_;
  bytesWritten_ += recordLength;
}

void DatabaseWriter::appendRecord(const uint8_t* bytes, uint32_t length) {
  games_.write(bytes, length);
  appendIndexEntry(length);
}

void DatabaseWriter::appendRecords(const uint8_t* buffer, const RecordSpan* spans,
                                   size_t count) {
  entries_.resize(count * 4);
  uint8_t* entry = reinterpret_cast<uint8_t*>(entries_.data());
  size_t k = 0;
  while (k < count) {
    // A run of records that follow each other in the buffer goes in one write.
    const uint64_t from = spans[k].offset;
    uint64_t to = from;
    for (; k < count && spans[k].offset == to; ++k, entry += 4) {
      putBigEndian32(entry, bytesWritten_ + gamesWritten_ + 2);
      ++gamesWritten_;
      bytesWritten_ += spans[k].length;
      to += spans[k].length;
    }
    games_.write(buffer + from, size_t(to - from));
  }
  index_.write(entries_.data(), count * 4);
}

uint64_t DatabaseWriter::appendIndexEntries(const uint32_t* lengths, uint32_t count) {
  uint64_t total = 0;
  // Built a piece at a time and handed over in one write per piece.
  constexpr uint32_t kPiece = 1 << 16;
  entries_.resize(size_t(std::min(count, kPiece)) * 4);
  for (uint32_t first = 0; first < count; first += kPiece) {
    const uint32_t end = count - first > kPiece ? first + kPiece : count;
    uint8_t* entry = reinterpret_cast<uint8_t*>(entries_.data());
    for (uint32_t k = first; k < end; ++k, entry += 4) {
      putBigEndian32(entry, bytesWritten_ + gamesWritten_ + 2);
      ++gamesWritten_;
      bytesWritten_ += lengths[k];
      total += lengths[k];
    }
    index_.write(entries_.data(), size_t(end - first) * 4);
  }
  return total;
}

bool DatabaseWriter::flush() {
  if (games_.flush() && index_.flush()) return true;
  if (!failureReported_) {
    const bool gamesFailed = games_.failed();
    std::fprintf(stderr, "Cannot write output file %s: %s\n",
                 (gamesFailed ? gamesName_ : indexName_).c_str(),
                 (gamesFailed ? games_ : index_).error().c_str());
    failureReported_ = true;
  }
  return false;
}

bool DatabaseWriter::finish() {
  const bool alreadyReported = failureReported_;
  bool ok = true;
  auto fail = [&](const std::string& name, const OutputFile& file) {
    if (!alreadyReported && ok)
      std::fprintf(stderr, "Cannot write output file %s: %s\n", name.c_str(),
                   file.error().c_str());
    ok = false;
  };
  uint8_t entry[4];
  // Entry 0 is what makes the pair a database, so it is stored last, over a
  // games file and an index that are already on the disk: an output cut
  // short anywhere before (a failed write, a killed program, a power loss)
  // keeps an entry 0 of 0, which every reader refuses.
  // The index's disk write runs while the games file's is waited for.
  index_.startSync();
  // The games file's sync also stores the index's name when the two share
  // a folder: both were created before it.
  const bool oneFolder = games_.unsyncedFolder() == index_.unsyncedFolder();
  if (!games_.sync()) fail(gamesName_, games_);
  else if (oneFolder) index_.folderSynced();
  if (ok) {
    putBigEndian32(entry, bytesWritten_ + gamesWritten_ + 2);
    index_.write(entry, 4);  // the end entry
    if (!index_.sync()) fail(indexName_, index_);
  }
  if (ok) {
    putBigEndian32(entry, gamesWritten_ + 1);
    if (!index_.writeAt(0, entry, 4) || !index_.sync()) fail(indexName_, index_);
  }
  if (!games_.close()) fail(gamesName_, games_);
  if (!index_.close()) fail(indexName_, index_);
  return ok;
}

}  // namespace gamebase
