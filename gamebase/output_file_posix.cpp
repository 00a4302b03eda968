#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace gamebase {

namespace {
constexpr size_t kBufferSize = 1 << 20;
// Blocks from this size on are written straight from the caller's memory:
// copying them through the buffer would cost more than the extra write.
constexpr size_t kDirectSize = 64 << 10;
// Every so many bytes written, the disk write of what the file holds so far
// is started, so that the sync at the end finds most of a large output on
// the disk already instead of writing all of it then, and the pages waiting
// for the disk never pile up.
constexpr uint64_t kWriteBehind = uint64_t(8) << 20;
// Direct writes end on a multiple of this many bytes, the bytes behind that
// being kept in the buffer for the next write: a write that covers only part
// of a page makes the system read the rest of it from the disk first when
// the file's old content is not cached.
constexpr uint64_t kPageSize = 4096;

// Starts writing [from, to) of the file to the disk without waiting for it.
// Only a hint: where the system offers no such call, the sync does it all.
void startDiskWrite(int fd, uint64_t from, uint64_t to) {
#if defined(__linux__)
  ::sync_file_range(fd, off64_t(from), off64_t(to - from), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)to;
#endif
}
}

void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

bool OutputFile::create(const std::string& path, OldBytes old) {
  close();
  errorNumber_ = 0;
  refusedByAnotherProgram_ = false;
  ignoreFileSizeSignal();
  // Not O_TRUNC: the file may be a database that somebody holds open, and it
  // is emptied only once the output's lock shows that nobody does. Not
  // blocking: a pipe in the output's place fails at once (it cannot be
  // emptied either) instead of waiting for a reader.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    errorNumber_ = errno;
    return false;
  }
  auto refuse = [this](int error) {
    errorNumber_ = error;
    lock_.release();
    ::close(fd_);
    fd_ = -1;
    return false;
  };
  const LockOutcome locked = lock_.take(fd_, FileRole::Output);
  if (locked != LockOutcome::Held) {
    refusedByAnotherProgram_ = locked == LockOutcome::HeldByAnotherProgram;
    return refuse(locked == LockOutcome::Failed ? errno : EBUSY);
  }
  // Only a regular file with content is written over in place: anything
  // else is emptied at once, and refused when it cannot be, as always.
  struct stat status;
  const bool overwrite = old == OldBytes::Overwrite && ::fstat(fd_, &status) == 0 &&
                         S_ISREG(status.st_mode) && status.st_size > 0;
  if (!overwrite && ::ftruncate(fd_, 0) != 0) return refuse(errno);
  oldSize_ = overwrite ? uint64_t(status.st_size) : 0;
  fileEnd_ = 0;
  // Left uninitialised (only written bytes are read), on a huge page where
  // the system has them, so that the buffer is faulted in at once rather
  // than 4 KiB at a time.
  if (!bufferBlock_.allocateUninitialized(kBufferSize)) return refuse(ENOMEM);
  buffer_ = static_cast<uint8_t*>(bufferBlock_.data());
  used_ = 0;
  position_ = 0;
  writingFrom_ = 0;
  reservedWritingFrom_ = 0;
  const size_t slash = path.find_last_of('/');
  folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return true;
}

void OutputFile::fail(int error) {
  int expected = 0;
  errorNumber_.compare_exchange_strong(expected, error);
}

void OutputFile::reached(uint64_t end) {
  uint64_t before = fileEnd_.load(std::memory_order_relaxed);
  while (before < end &&
         !fileEnd_.compare_exchange_weak(before, end, std::memory_order_relaxed)) {
  }
}

void OutputFile::writeFully(uint64_t offset, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length && errorNumber_.load(std::memory_order_relaxed) == 0) {
    ssize_t n = ::pwrite(fd_, bytes + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    else done += size_t(n);
  }
  reached(offset + done);
}

void OutputFile::writeBufferAnd(const uint8_t* bytes, size_t length) {
  iovec pieces[2] = {{buffer_, used_}, {const_cast<uint8_t*>(bytes), length}};
  iovec* piece = pieces;
  int count = 2;
  uint64_t at = position_;
  while (count > 0 && errorNumber_.load(std::memory_order_relaxed) == 0) {
    if (piece->iov_len == 0) {
      ++piece;
      --count;
      continue;
    }
    ssize_t n = ::pwritev(fd_, piece, count, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      break;
    }
    at += uint64_t(n);
    size_t left = size_t(n);
    for (; count > 0 && left >= piece->iov_len; ++piece, --count) left -= piece->iov_len;
    if (count > 0) {
      piece->iov_base = static_cast<uint8_t*>(piece->iov_base) + left;
      piece->iov_len -= left;
    }
  }
  reached(at);
}

bool OutputFile::flush() {
  if (fd_ < 0) return false;
  if (used_ > 0) writeFully(position_, buffer_, used_);
  position_ += used_;
  used_ = 0;
  writeBehind();
  return errorNumber_ == 0;
}

void OutputFile::writeBehind() {
  if (errorNumber_ != 0 || position_ - writingFrom_ < kWriteBehind) return;
  startDiskWrite(fd_, writingFrom_, position_);
  writingFrom_ = position_;
}

void OutputFile::startSync() {
  if (!flush() || position_ == writingFrom_) return;
  startDiskWrite(fd_, writingFrom_, position_);
  writingFrom_ = position_;
}

void OutputFile::write(const void* data, size_t length) {
  if (fd_ < 0 || errorNumber_ != 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length >= kDirectSize) {
    // The buffered bytes and the new ones up to a page boundary go in one
    // write; the few behind it stay in the buffer. A block that reaches past
    // the next multiple of the write-behind step goes in pieces that end
    // there, so that the disk write of each piece starts while the next one
    // is copied in, instead of all of it once the whole block is in.
    const uint64_t start = position_ + used_;
    const uint64_t step = (start / kWriteBehind + 1) * kWriteBehind;
    const uint64_t end = std::min(start + length, step);
    const size_t direct = size_t(std::max(end / kPageSize * kPageSize, start) - start);
    writeBufferAnd(bytes, direct);
    position_ = start + direct;
    used_ = 0;
    bytes += direct;
    length -= direct;
    writeBehind();
    if (errorNumber_ != 0) return;
  }
  if (used_ + length > kBufferSize) flush();
  std::memcpy(buffer_ + used_, bytes, length);
  used_ += length;
}

uint64_t OutputFile::reserve(uint64_t length) {
  flush();
  const uint64_t offset = position_;
  position_ += length;
  reservedWritingFrom_ = writingFrom_;
  return offset;
}

bool OutputFile::writeReserved(uint64_t offset, const void* data, size_t length) {
  if (fd_ < 0) return false;
  writeFully(offset, static_cast<const uint8_t*>(data), length);
  // As `writeBehind`, up to the end of this write: written in order, as a
  // single thread does, the reserved range goes to the disk behind the
  // writes; written out of order, a range that is not complete yet is only
  // started early in part, and the sync writes the rest.
  const uint64_t end = offset + length;
  uint64_t from = reservedWritingFrom_.load(std::memory_order_relaxed);
  while (errorNumber_ == 0 && end >= from + kWriteBehind) {
    if (reservedWritingFrom_.compare_exchange_weak(from, end, std::memory_order_relaxed)) {
      startDiskWrite(fd_, from, end);
      break;
    }
  }
  return errorNumber_ == 0;
}

namespace {

// Waits until the data of `fd` is on the disk. A file that cannot be synced
// at all (EINVAL) has nothing to wait for.
int syncData(int fd) {
  int result;
  do {
#if defined(__APPLE__)
    result = ::fsync(fd);
#else
    result = ::fdatasync(fd);
#endif
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL ? 0 : errno;
}

// Waits until the names in `folder` are on the disk, so that a file just
// created there is found after a power loss. A folder that cannot be opened
// for reading (write and search permission only) is left to the system.
int syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int result;
  do result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  const int error = result == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

void OutputFile::cutOldBytes() {
  if (oldSize_ == 0) return;
  const uint64_t end = fileEnd_.load();
  if (oldSize_ > end && ::ftruncate(fd_, off_t(end)) != 0) fail(errno);
  oldSize_ = 0;
}

bool OutputFile::sync() { return syncToDisk(true); }

bool OutputFile::syncKeepingOldBytes() { return syncToDisk(false); }

bool OutputFile::syncToDisk(bool cut) {
  if (!flush()) return false;
  if (cut) cutOldBytes();
  if (errorNumber_ != 0) return false;
  errorNumber_ = syncData(fd_);
  if (errorNumber_ == 0 && !folder_.empty()) {
    errorNumber_ = syncFolder(folder_);
    folder_.clear();
  }
  return errorNumber_ == 0;
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t length) {
  if (!flush()) return false;
  writeFully(offset, static_cast<const uint8_t*>(data), length);
  return errorNumber_ == 0;
}

bool OutputFile::close() {
  if (fd_ < 0) return false;
  flush();
  cutOldBytes();
  lock_.release();
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  bufferBlock_.release();
  buffer_ = nullptr;
  return errorNumber_ == 0;
}

std::string OutputFile::error() const {
  const int error = errorNumber_;
  return error == 0 ? std::string() : std::string(std::strerror(error));
}

}  // namespace gamebase
