// A new database written front to back: records appended one at a time with
// their index entries, the index completed by `finish`.
#pragma once

#include <cstdint>
#include <string>

#include "header.h"
#include "output_file.h"

namespace gamebase {

class DatabaseWriter {
 public:
  /// Creates (or empties) both files. On failure prints "Cannot open output
  /// file %s\n" with the name that failed (followed by "%s is in use by
  /// another program\n" when another program holds it) and returns false. A
  /// file that is held open (the input database, say) is refused and left
  /// intact. With `OldBytes::Overwrite` an existing games file is written
  /// over in place (see OutputFile), and so is the index, once its entry 0
  /// is 0 on the disk: a database cut short anywhere, by a power loss too,
  /// keeps an index that every reader refuses.
  bool create(const std::string& gamesName, const std::string& indexName,
              OutputFile::OldBytes oldGames = OutputFile::OldBytes::Cut);

  /// Appends a stored record unchanged, with its index entry.
  void appendRecord(const uint8_t* bytes, uint32_t length);

  /// Where a record stands in a buffer of records.
  struct RecordSpan {
    uint64_t offset;
    uint32_t length;
  };
  /// Appends `count` records that stand in `buffer` at `spans` (in the order
  /// given), with their index entries: the same bytes as `appendRecord` for
  /// each, written in as few pieces as their places allow.
  void appendRecords(const uint8_t* buffer, const RecordSpan* spans, size_t count);

  /// Sets aside `bytes` bytes of the games file, behind those written so
  /// far, for stored records that are then written there, back to back,
  /// with `writeReserved` (from any thread), and whose index entries
  /// `appendIndexEntries` appends, their lengths adding up to `bytes`; so a
  /// writer can set records' places before it has them, or learn their
  /// lengths only while it writes them. Nothing else may be appended in
  /// between. Returns the offset of the first of them.
  uint64_t reserveBytes(uint64_t bytes) { return games_.reserve(bytes); }
  /// Appends the index entries of `count` records of the lengths in
  /// `lengths` that stand, back to back, behind those appended so far.
  /// Returns the sum of the lengths.
  uint64_t appendIndexEntries(const uint32_t* lengths, uint32_t count);
  /// Writes `length` bytes of the records set aside by `reserveBytes` at
  /// `offset` in the games file. May be called from several threads at once
  /// for disjoint ranges; a failure is reported by `flush` or `finish`.
  void writeReserved(uint64_t offset, const uint8_t* bytes, size_t length) {
    games_.writeReserved(offset, bytes, length);
  }

  /// Hands every appended record to the files. Returns false (after a
  /// message naming the file, once) when any write so far failed, so a caller
  /// can act only on games whose copies reached the output.
  bool flush();

  /// Writes the end entry, waits until both files are on the disk, then
  /// writes index entry 0 and waits again, and closes both files. Returns
  /// false, after a message naming the file, when any write, sync or close
  /// failed; entry 0 is then left 0.
  bool finish();

  uint32_t gamesWritten() const { return gamesWritten_; }
  uint32_t bytesWritten() const { return bytesWritten_; }

 private:
  void appendIndexEntry(uint32_t recordLength);

  std::string entries_;  // appendRecords' index entries, reused
  OutputFile games_;
  OutputFile index_;
  std::string gamesName_;
  std::string indexName_;
  bool failureReported_ = false;
  uint32_t gamesWritten_ = 0;
  uint32_t bytesWritten_ = 0;
};

/// Stores v as 4 big-endian bytes.
inline void putBigEndian32(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v >> 24);
  out[1] = uint8_t(v >> 16);
  out[2] = uint8_t(v >> 8);
  out[3] = uint8_t(v);
}

}  // namespace gamebase
