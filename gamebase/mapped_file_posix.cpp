#include "mapped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gamebase {

bool MappedFile::open(const std::string& path, bool readOnly, bool sequential) {
  close();
  fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  if (::flock(fd_, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 ||
      ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      uint64_t(st.st_size) > SIZE_MAX) {
    close();
    return false;
  }
  size_t size = size_t(st.st_size);
  void* view = ::mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    close();
    return false;
  }
  ::madvise(view, size, sequential ? MADV_SEQUENTIAL : MADV_RANDOM);
  view_ = static_cast<uint8_t*>(view);
  size_ = size;
  writable_ = !readOnly;
  return true;
}

bool MappedFile::close() {
  bool ok = true;
  if (view_) {
    if (writable_ && ::msync(view_, size_, MS_SYNC) != 0) ok = false;
    ::munmap(view_, size_);
    view_ = nullptr;
  }
  if (fd_ >= 0) {
    // Closing the descriptor also drops the lock.
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
  }
  size_ = 0;
  writable_ = false;
  return ok;
}

}  // namespace gamebase
