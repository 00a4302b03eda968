#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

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

bool OutputFile::create(const std::string& path) {
  close();
  errorNumber_ = 0;
  ignoreFileSizeSignal();
  // Not O_TRUNC: the file may be a database that somebody holds open, and it
  // is emptied only once the exclusive lock shows that nobody does. Not
  // blocking: a pipe in the output's place fails at once (it cannot be
  // emptied either) instead of waiting for a reader.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    errorNumber_ = errno;
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd_, 0) != 0) {
    errorNumber_ = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  buffer_.reset(new uint8_t[kBufferSize]);  // left uninitialised: only written bytes are read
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

void OutputFile::writeFully(uint64_t offset, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length && errorNumber_.load(std::memory_order_relaxed) == 0) {
    ssize_t n = ::pwrite(fd_, bytes + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    else done += size_t(n);
  }
}

bool OutputFile::flush() {
  if (fd_ < 0) return false;
  if (used_ > 0) writeFully(position_, buffer_.get(), used_);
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
  if (length >= kDirectSize) {
    flush();
    writeFully(position_, bytes, length);
    position_ += length;
    writeBehind();
    return;
  }
  if (used_ + length > kBufferSize) flush();
  std::memcpy(buffer_.get() + used_, bytes, length);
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

bool OutputFile::sync() {
  if (!flush()) return false;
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
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  buffer_.reset();
  return errorNumber_ == 0;
}

std::string OutputFile::error() const {
  const int error = errorNumber_;
  return error == 0 ? std::string() : std::string(std::strerror(error));
}

}  // namespace gamebase
