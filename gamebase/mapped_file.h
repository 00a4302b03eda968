// One existing file mapped whole into memory. The only place, with the other
// *_posix files, where the library talks to the operating system about files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_lock.h"

namespace gamebase {

/// What a file or a database is opened for.
enum class Access { Read, ReadWrite };
/// The order in which its bytes will be visited: a hint to the system.
enum class Visits { InOrder, AtRandom };

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// Opens and maps the existing file at `path` (never creates it): read-only
  /// or for reading and writing, with a sequential-scan or random-access hint.
  /// The file is locked as a reader or a writer (see FileLock), without
  /// waiting: readers are admitted while a writer changes the file, but a
  /// writer is refused while anybody else reads or writes it. An empty file
  /// cannot be mapped. Reports nothing; returns whether the view is usable.
  bool open(const std::string& path, Access access, Visits visits);
  /// True when the last `open` failed because another program holds the
  /// file (not because of another opening in this one).
  bool refusedByAnotherProgram() const { return refusedByAnotherProgram_; }

  /// Stores `length` bytes at `offset` of a file opened for writing. The view
  /// shows the change at once. Returns false when the file is read-only, the
  /// range lies outside the file, or the write failed. Threads may store
  /// ranges that do not overlap at the same time.
  bool writeAt(size_t offset, const void* data, size_t length);

  /// Copies `length` bytes from `offset` of the file into `out` with ordinary
  /// reads, bypassing the view: a scan that reads a file piece by piece into
  /// reused buffers touches far fewer pages than one that walks the mapping.
  /// Returns false when the range lies outside the file or a read failed.
  bool readAt(size_t offset, void* out, size_t length) const;

  /// Maps in the view's pages of `length` bytes from `offset` (clipped to
  /// the file) ahead of a walk that meets them in no useful order: asking
  /// for the whole range at once costs far less than a fault per page.
  void mapIn(size_t offset, size_t length) const;

  /// Makes every change stored with `writeAt` durable on the disk, then
  /// unmaps and closes. Returns false when that failed.
  bool close();

  bool isMapped() const { return view_ != nullptr; }
  /// The whole file, for reading; changes go through `writeAt`.
  const uint8_t* view() const { return view_; }
  size_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  int fd_ = -1;
  FileLock lock_;
  bool refusedByAnotherProgram_ = false;
  uint8_t* view_ = nullptr;
  size_t size_ = 0;
  bool writable_ = false;
  // Set by writeAt, which threads may call at once for different ranges.
  std::atomic<bool> written_{false};
};

}  // namespace gamebase
