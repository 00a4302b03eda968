#include "mapped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace gamebase {

bool MappedFile::open(const std::string& path, Access access, Visits visits) {
  const bool readOnly = access == Access::Read;
  close();
  refusedByAnotherProgram_ = false;
  // Non-blocking, so that a pipe in the database's place is refused below
  // instead of waiting for a writer; a regular file is not affected.
  fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  const LockOutcome locked = lock_.take(fd_, readOnly ? FileRole::Reader : FileRole::Writer);
  if (locked != LockOutcome::Held) {
    close();
    refusedByAnotherProgram_ = locked == LockOutcome::HeldByAnotherProgram;
    return false;
  }
  // The size as it is once the lock is held: until then, another program
  // may have been writing the file.
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      uint64_t(st.st_size) > SIZE_MAX) {
    close();
    return false;
  }
  size_t size = size_t(st.st_size);
  // The view is only ever read: changes are written to the file, which a
  // shared mapping shows at once, so a changed page costs no write fault and
  // the close syncs only the data written.
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    close();
    return false;
  }
  ::madvise(view, size, visits == Visits::InOrder ? MADV_SEQUENTIAL : MADV_RANDOM);
  view_ = static_cast<uint8_t*>(view);
  size_ = size;
  writable_ = !readOnly;
  written_.store(false);
  return true;
}

bool MappedFile::writeAt(size_t offset, const void* data, size_t length) {
  if (!writable_ || offset > size_ || length > size_ - offset) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    ssize_t n = ::pwrite(fd_, bytes, length, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    offset += size_t(n);
    length -= size_t(n);
    written_.store(true, std::memory_order_relaxed);
  }
  return true;
}

bool MappedFile::readAt(size_t offset, void* out, size_t length) const {
  if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
  uint8_t* bytes = static_cast<uint8_t*>(out);
  while (length > 0) {
    ssize_t n = ::pread(fd_, bytes, length, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    offset += size_t(n);
    length -= size_t(n);
  }
  return true;
}

void MappedFile::mapIn(size_t offset, size_t length) const {
  if (!view_ || offset >= size_) return;
  length = std::min(length, size_ - offset);
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t first = offset / page * page;
  uint8_t* from = view_ + first;
  const size_t span = offset + length - first;
#ifdef MADV_POPULATE_READ
  if (::madvise(from, span, MADV_POPULATE_READ) == 0) return;
#endif
  // A system without the request: touching one byte of each page maps it
  // in, with the pages the system maps around it.
  uint8_t sum = 0;
  for (size_t at = 0; at < span; at += page) sum ^= *static_cast<const volatile uint8_t*>(from + at);
  (void)sum;
}

bool MappedFile::close() {
  bool ok = true;
  if (written_.load() && ::fdatasync(fd_) != 0) ok = false;
  written_.store(false);
  if (view_) {
    ::munmap(view_, size_);
    view_ = nullptr;
  }
  lock_.release();
  if (fd_ >= 0) {
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
  }
  size_ = 0;
  writable_ = false;
  return ok;
}

}  // namespace gamebase
