#include <sys/mman.h>

#include "large_array.h"

namespace gamebase {

namespace {
// Huge pages are 2 MiB on the common platforms; a block is aligned to that so
// the system can back all of it with them.
constexpr size_t kHugePage = size_t(2) << 20;

uintptr_t alignedStart(void* mapping) {
  return (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
}

// Bytes of a mapping usable from its aligned start.
size_t usableBytes(void* mapping, size_t size) {
  return size_t(reinterpret_cast<uintptr_t>(mapping) + size - alignedStart(mapping));
}

// Only blocks up to this size are kept for reuse.
constexpr size_t kKeptMost = size_t(32) << 20;
}  // namespace

MemoryReuse::~MemoryReuse() {
  if (mapping_) ::munmap(mapping_, size_);
}

bool MemoryReuse::keeps(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  return mapping_ && usableBytes(mapping_, size_) >= bytes;
}

bool MemoryReuse::take(size_t bytes, void*& mapping, size_t& size) {
  void* small = nullptr;
  size_t smallSize = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!mapping_) return false;
    if (usableBytes(mapping_, size_) >= bytes) {
      mapping = mapping_;
      size = size_;
    } else {
      small = mapping_;
      smallSize = size_;
    }
    mapping_ = nullptr;
    size_ = 0;
  }
  // A kept block too small for the request goes back to the system before
  // fresh memory is mapped, so that the two are never held at once.
  if (small) ::munmap(small, smallSize);
  return small == nullptr;
}

bool MemoryReuse::keep(void* mapping, size_t size) {
  if (size > kKeptMost) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (mapping_) return false;
  mapping_ = mapping;
  size_ = size;
  return true;
}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = other.mapping_;
    mappingSize_ = other.mappingSize_;
    data_ = other.data_;
    reuse_ = other.reuse_;
    other.mapping_ = nullptr;
    other.mappingSize_ = 0;
    other.data_ = nullptr;
    other.reuse_ = nullptr;
  }
  return *this;
}

bool LargeBlock::allocate(size_t bytes) {
  release();
  if (bytes == 0) return true;
  if (bytes > SIZE_MAX - 2 * kHugePage) return false;
  // The request covers whole huge pages: the system backs only a whole
  // aligned 2 MiB range with one, so a smaller block, or the tail of a larger
  // one, would otherwise be faulted in 4 KiB at a time.
  const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  size_t size = whole + kHugePage;
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  const uintptr_t aligned = alignedStart(mapping);
  // Only a request: where huge pages are not offered, ordinary ones serve.
  ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
  mapping_ = mapping;
  mappingSize_ = size;
  data_ = reinterpret_cast<void*>(aligned);
  return true;
}

bool LargeBlock::allocateUninitialized(size_t bytes, MemoryReuse* reuse) {
  release();
  if (bytes == 0) return true;
  if (reuse && reuse->take(bytes, mapping_, mappingSize_)) {
    data_ = reinterpret_cast<void*>(alignedStart(mapping_));
  } else if (!allocate(bytes)) {
    return false;
  }
  reuse_ = reuse;
  return true;
}

void LargeBlock::release() {
  if (mapping_ && !(reuse_ && reuse_->keep(mapping_, mappingSize_)))
    ::munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
  mappingSize_ = 0;
  data_ = nullptr;
  reuse_ = nullptr;
}

}  // namespace gamebase
