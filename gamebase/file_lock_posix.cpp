#include "file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace gamebase {

namespace {

// Two one-byte ranges far behind the end of any real file (a lock there is
// allowed and touches no byte): a writer holds the first exclusively, and
// every holder of the file the second, shared (an output: exclusively).
static_assert(sizeof(off_t) >= 8, "the lock ranges need 64-bit file offsets");
constexpr off_t kWriterByte = off_t(1) << 62;
constexpr off_t kPresenceByte = kWriterByte + 1;

// Locks that belong to the open file rather than to the process, so that
// two openings in one process exclude each other and closing one descriptor
// of a file drops no lock taken through another. A system without them
// gets the process's locks: they keep other programs out as well, but never
// exclude two openings in one process, and go with any of its descriptors.
#if defined(F_OFD_SETLK)
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

struct flock rangeOf(short type, off_t start, off_t length) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  range.l_pid = 0;
  return range;
}

// Sets or clears a lock on the range without waiting: 0, or the error.
int setLock(int fd, short type, off_t start, off_t length) {
  struct flock range = rangeOf(type, start, length);
  int result;
  do result = ::fcntl(fd, kSetLock, &range);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

bool refusedByAHolder(int error) { return error == EAGAIN || error == EACCES; }

// Takes a writer's locks: the writer range, then, when no reader holds the
// file, the presence range shared, which lets readers in. 0, EAGAIN when
// the file is held, or the error.
int takeWriter(int fd) {
  if (int error = setLock(fd, F_WRLCK, kWriterByte, 1)) return error;
  struct flock probe = rangeOf(F_WRLCK, kPresenceByte, 1);
  int error = 0;
  if (::fcntl(fd, kGetLock, &probe) != 0) error = errno;
  else if (probe.l_type != F_UNLCK) error = EAGAIN;
  else error = setLock(fd, F_RDLCK, kPresenceByte, 1);
  if (error != 0) setLock(fd, F_UNLCK, kWriterByte, 1);
  return error;
}

size_t slot(FileRole role) { return size_t(role); }

}  // namespace

void LockRecord::add(FileId file, FileRole role) {
  std::lock_guard guard(mutex_);
  ++held_[file][slot(role)];
}

void LockRecord::remove(FileId file, FileRole role) {
  std::lock_guard guard(mutex_);
  auto found = held_.find(file);
  if (found == held_.end() || found->second[slot(role)] == 0) return;
  --found->second[slot(role)];
  if (found->second == std::array<unsigned, 3>{}) held_.erase(found);
}

bool LockRecord::conflicts(FileId file, FileRole wanted) const {
  std::lock_guard guard(mutex_);
  auto found = held_.find(file);
  if (found == held_.end()) return false;
  const auto& count = found->second;
  if (count[slot(FileRole::Output)] != 0) return true;
  if (wanted == FileRole::Reader) return false;
  return count[slot(FileRole::Writer)] != 0 || count[slot(FileRole::Reader)] != 0;
}

LockRecord& processLockRecord() {
  // Made at the first lock; the files of a run are closed before main
  // returns, so none is released after the record is gone.
  static LockRecord record;
  return record;
}

FileLock::FileLock(FileLock&& other) noexcept
    : record_(other.record_), fd_(other.fd_), role_(other.role_), file_(other.file_) {
  other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    record_ = other.record_;
    fd_ = other.fd_;
    role_ = other.role_;
    file_ = other.file_;
    other.fd_ = -1;
  }
  return *this;
}

LockOutcome FileLock::take(int fd, FileRole role) {
  release();
  struct stat status;
  if (::fstat(fd, &status) != 0) return LockOutcome::Failed;
  const LockRecord::FileId file{uint64_t(status.st_dev), uint64_t(status.st_ino)};
  int error = 0;
  switch (role) {
    case FileRole::Reader:
      error = setLock(fd, F_RDLCK, kPresenceByte, 1);
      break;
    case FileRole::Writer:
      error = takeWriter(fd);
      break;
    case FileRole::Output:
      error = setLock(fd, F_WRLCK, kWriterByte, 2);
      break;
  }
  if (error != 0) {
    if (!refusedByAHolder(error)) {
      errno = error;
      return LockOutcome::Failed;
    }
    return record_->conflicts(file, role) ? LockOutcome::HeldByThisProgram
                                          : LockOutcome::HeldByAnotherProgram;
  }
  fd_ = fd;
  role_ = role;
  file_ = file;
  record_->add(file, role);
  return LockOutcome::Held;
}

void FileLock::release() {
  if (fd_ < 0) return;
  setLock(fd_, F_UNLCK, kWriterByte, 2);
  record_->remove(file_, role_);
  fd_ = -1;
}

void reportInUseByAnotherProgram(const std::string& name) {
  std::fprintf(stderr, "%s is in use by another program\n", name.c_str());
}

}  // namespace gamebase
