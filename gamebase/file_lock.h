// How programs share a file: any number of readers; one program that
// changes it in place, admitted only while nobody else holds the file, but
// letting readers come and go while it works (a reader may then see a
// header in the middle of its change); and a program that creates an output
// over the file, admitted only while nobody else holds it and keeping
// everybody out until it is done.
//
// A lock belongs to one open file, not to the process: two openings of a
// file in one program exclude each other as two programs would. Each
// program keeps a record of the files it holds locks on, so that a refusal
// caused by one of its own openings is told apart from one caused by
// another program.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace gamebase {

/// The three ways of holding a file.
enum class FileRole {
  Reader,  // a database opened for reading
  Writer,  // a database opened for changing in place
  Output,  // a file being created or written over from its start
};

/// What asking for a lock came to.
enum class LockOutcome {
  Held,
  HeldByAnotherProgram,  // refused: a lock of another program is in the way
  HeldByThisProgram,     // refused: this program holds the file in a conflicting role
  Failed,                // the system could not take the lock
};

/// The files one program holds locks on, by role. Every lock goes into the
/// record of its program (`processLockRecord()`); a test can make a record
/// of its own to hold files the way another program would.
class LockRecord {
 public:
  struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
  };
  void add(FileId file, FileRole role);
  void remove(FileId file, FileRole role);
  /// True when a role held on `file` keeps `wanted` out: a reader keeps
  /// writers and outputs out, a writer everything but readers, an output
  /// everything.
  bool conflicts(FileId file, FileRole wanted) const;

 private:
  mutable std::mutex mutex_;
  // Per file, the number of locks held in each role.
  std::map<FileId, std::array<unsigned, 3>> held_;
};

/// The record of this program.
LockRecord& processLockRecord();

/// One lock on one open file, given up with the object or by `release`
/// (which must come before the file's descriptor is closed).
class FileLock {
 public:
  explicit FileLock(LockRecord& record = processLockRecord()) : record_(&record) {}
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Takes the lock of `role` on the file open as `fd`, without waiting. A
  /// reader needs `fd` open for reading, an output for writing, a writer for
  /// both.
  ///  - A reader is admitted unless an output is being written over the
  ///    file.
  ///  - A writer is refused while another writer, an output or any reader
  ///    holds the file; once admitted it lets readers in.
  ///  - An output is refused while anybody holds the file, and keeps
  ///    everybody out until released.
  /// A refusal leaves nothing held; after `Failed`, errno tells why.
  LockOutcome take(int fd, FileRole role);
  /// Gives up the lock, if one is held.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  LockRecord* record_;
  int fd_ = -1;
  FileRole role_ = FileRole::Reader;
  LockRecord::FileId file_;
};

/// Prints "NAME is in use by another program\n" to standard error: the line
/// that follows a program's "Cannot open ..." message when another program
/// holds the file.
void reportInUseByAnotherProgram(const std::string& name);

}  // namespace gamebase
