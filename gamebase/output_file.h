// A new file written front to back through a large buffer, for the databases
// and reports the programs create.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file_lock.h"
#include "large_array.h"

namespace gamebase {

/// Makes a write past the process's file-size limit fail like a full disk
/// instead of ending the program. Called by everything that creates a file.
void ignoreFileSizeSignal();

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// What `create` does with the bytes of an existing file.
  enum class OldBytes {
    Cut,        // the file is emptied at once
    // A regular file is written over in place and cut behind the bytes
    // written by `sync` or `close`: its blocks and cached pages are reused
    // instead of being freed and taken anew. Until then, bytes of the old
    // content may lie behind the new ones.
    Overwrite,
  };

  /// Creates `path`, or empties the existing file of that name (at once, or
  /// as `old` says). The file is locked as an output (see FileLock) before
  /// it is emptied, so a file that is held open by this or another program
  /// (a database being read, say) is refused and left intact, and nobody
  /// opens it until it is closed. Returns false on failure; `error()` then
  /// tells why.
  bool create(const std::string& path, OldBytes old = OldBytes::Cut);
  /// True when the last `create` failed because another program holds the
  /// file (not because of an opening in this one).
  bool refusedByAnotherProgram() const { return refusedByAnotherProgram_; }
  /// True while old bytes of the file may lie behind the new ones.
  bool holdsOldBytes() const { return oldSize_ != 0; }

  /// Appends `length` bytes. A failure is remembered; later writes do nothing.
  void write(const void* data, size_t length);
  /// Hands what is buffered to the file. Returns false when any write so far
  /// failed.
  bool flush();
  /// Flushes, cuts the old bytes behind the new ones, then waits until what
  /// the file holds is on the disk; the first time also until the file's
  /// name is stored in its folder. Returns false when any write so far, the
  /// cut or the sync failed.
  bool sync();
  /// As `sync`, but leaves the old bytes behind the new ones in place (cut
  /// by a later `sync` or `close`): for a file whose first bytes, once on
  /// the disk, already tell that its old content is void. Cutting a file
  /// changes what the system must write besides the data.
  bool syncKeepingOldBytes();
  /// Flushes, then starts the disk write of what the file holds without
  /// waiting for it, so that a later `sync` finds less to wait for.
  void startSync();
  /// Flushes, then writes `length` bytes at `offset` without moving the
  /// position where `write` appends. Returns false when any write failed.
  bool writeAt(uint64_t offset, const void* data, size_t length);
  /// Flushes, then sets aside the next `length` bytes of the file for
  /// `writeReserved` and moves the position where `write` appends past them.
  /// Returns the offset of the first of them.
  uint64_t reserve(uint64_t length);
  /// Writes `length` bytes at `offset`, inside a range set aside by
  /// `reserve`. Unlike the other members it may be called from several
  /// threads at once (for disjoint ranges). A failure is remembered like a
  /// failed `write`. Returns false when any write failed.
  bool writeReserved(uint64_t offset, const void* data, size_t length);
  /// Flushes, cuts the old bytes behind the bytes written (even after a
  /// failed write, so that the file holds what reached it, as an emptied one
  /// would) and closes. Returns false when any write, the flush, the cut or
  /// the close failed (and always after a failed `create`).
  bool close();

  /// The folder whose sync stores the file's name on the disk, until that
  /// is done; empty afterwards.
  const std::string& unsyncedFolder() const { return folder_; }
  /// Notes that the folder was synced after the file was created, by a sync
  /// of another file in it: `sync` need not sync it again.
  void folderSynced() { folder_.clear(); }

  bool isOpen() const { return fd_ >= 0; }
  bool failed() const { return errorNumber_.load() != 0; }
  /// The reason of the first failure, in words.
  std::string error() const;

 private:
  int fd_ = -1;
  FileLock lock_;
  bool refusedByAnotherProgram_ = false;
  // The first failure; set by whichever thread meets it first.
  std::atomic<int> errorNumber_{0};
  LargeBlock bufferBlock_;  // kBufferSize bytes while open
  uint8_t* buffer_ = nullptr;
  size_t used_ = 0;
  uint64_t position_ = 0;     // where the buffered bytes go
  uint64_t writingFrom_ = 0;  // where the disk write not yet started begins
  // The same for the ranges set aside by `reserve`, which `writeReserved`
  // fills from any thread.
  std::atomic<uint64_t> reservedWritingFrom_{0};
  /// Starts the disk write of what was written since the last start, once
  /// it is large enough.
  void writeBehind();
  void fail(int error);
  // Writes `length` bytes at `offset` unless a write failed before.
  void writeFully(uint64_t offset, const uint8_t* bytes, size_t length);
  // The same for the buffered bytes followed by `length` bytes of `bytes`.
  void writeBufferAnd(const uint8_t* bytes, size_t length);
  // Notes that the bytes up to `end` reached the file.
  void reached(uint64_t end);
  // Cuts the file behind the furthest byte written, when old bytes may lie
  // there.
  void cutOldBytes();
  // Flushes, cuts the old bytes when `cut` says so, and waits for the disk.
  bool syncToDisk(bool cut);
  uint64_t oldSize_ = 0;  // of the old content still to cut, or 0
  std::atomic<uint64_t> fileEnd_{0};  // the end of the furthest byte written
  std::string folder_;        // the folder holding the file, until it is synced
};

}  // namespace gamebase
