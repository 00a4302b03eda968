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
  return true;
}

bool OutputFile::flush() {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < used_ && errorNumber_ == 0) {
    ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errorNumber_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  used_ = 0;
  return errorNumber_ == 0;
}

void OutputFile::write(const void* data, size_t length) {
  if (fd_ < 0 || errorNumber_ != 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (used_ + length > kBufferSize) {
    flush();
    if (length >= kBufferSize) {
      // A block larger than the buffer goes straight to the file.
      used_ = 0;
      size_t done = 0;
      while (done < length && errorNumber_ == 0) {
        ssize_t n = ::write(fd_, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) errorNumber_ = n < 0 ? errno : ENOSPC;
        else done += size_t(n);
      }
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes, length);
  used_ += length;
}

void OutputFile::seek(uint64_t offset) {
  if (fd_ < 0 || errorNumber_ != 0) return;
  flush();
  if (errorNumber_ == 0 && ::lseek(fd_, off_t(offset), SEEK_SET) < 0) errorNumber_ = errno;
}

bool OutputFile::close() {
  if (fd_ < 0) return false;
  flush();
  if (::close(fd_) != 0 && errorNumber_ == 0) errorNumber_ = errno;
  fd_ = -1;
  buffer_.reset();
  return errorNumber_ == 0;
}

std::string OutputFile::error() const {
  return errorNumber_ == 0 ? std::string() : std::string(std::strerror(errorNumber_));
}

}  // namespace gamebase
