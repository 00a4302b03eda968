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
  /// file %s\n" with the name that failed and returns false. A file that is
  /// held open (the input database, say) is refused and left intact.
  bool create(const std::string& gamesName, const std::string& indexName);

  /// Appends a stored record unchanged, with its index entry.
  void appendRecord(const uint8_t* bytes, uint32_t length);

  /// Appends the bytes of whole stored records, one after the other, to the
  /// games file without their index entries: `addIndexEntry` then adds the
  /// entry of each of them, in order. (One large write instead of one per
  /// record.)
  void appendRecordBytes(const uint8_t* bytes, size_t length);
  /// Adds the index entry of the next record of `recordLength` bytes that
  /// `appendRecordBytes` wrote.
  void addIndexEntry(uint32_t recordLength);

  /// Sets aside room in the games file for `count` stored records, of the
  /// lengths in `lengths`, behind those written so far, and appends their
  /// index entries. Returns the offset in the games file where the first of
  /// them goes; the records are then written there, back to back, with
  /// `writeReserved`.
  uint64_t reserveRecords(const uint32_t* lengths, uint32_t count);
  /// Writes `length` bytes of the records set aside by `reserveRecords` at
  /// `offset` in the games file. May be called from several threads at once
  /// for disjoint ranges; a failure is reported by `flush` or `finish`.
  void writeReserved(uint64_t offset, const uint8_t* bytes, size_t length) {
    games_.writeReserved(offset, bytes, length);
  }

  /// Appends a record rebuilt from a decoded header and plain blocks: sets the
  /// checksum, scrambles text and moves under the header, scrambles the header
  /// and writes header, text, moves, annotation (when its length is not 0) and
  /// the start position (when the header's flag is set). `text` and `moves`
  /// are scrambled in place.
  void appendGame(GameHeader header, uint8_t* text, uint8_t* moves,
                  const uint8_t* annotation, const uint8_t* startPosition);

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
