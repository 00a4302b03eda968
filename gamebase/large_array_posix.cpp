#include <sys/mman.h>

#include <mutex>

#include "large_array.h"

namespace gamebase {

namespace {
// Huge pages are 2 MiB on the common platforms; a block is aligned to that so
// the system can back all of it with them.
constexpr size_t kHugePage = size_t(2) << 20;

uintptr_t alignedStart(void* mapping) {
  return (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
}

// The block kept for reuse: a scan's read buffers, say, serve the stages
// after it. Only blocks up to this size are kept, so that what stays mapped
// without use is bounded.
constexpr size_t kKeptMost = size_t(32) << 20;
std::mutex keptLock;
void* keptMapping = nullptr;
size_t keptSize = 0;
}  // namespace

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = other.mapping_;
    mappingSize_ = other.mappingSize_;
    data_ = other.data_;
    other.mapping_ = nullptr;
    other.mappingSize_ = 0;
    other.data_ = nullptr;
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

bool LargeBlock::allocateUninitialized(size_t bytes) {
  release();
  if (bytes == 0) return true;
  void* small = nullptr;
  size_t smallSize = 0;
  {
    std::lock_guard<std::mutex> lock(keptLock);
    if (keptMapping) {
      const uintptr_t aligned = alignedStart(keptMapping);
      if (reinterpret_cast<uintptr_t>(keptMapping) + keptSize - aligned >= bytes) {
        mapping_ = keptMapping;
        mappingSize_ = keptSize;
        data_ = reinterpret_cast<void*>(aligned);
      } else {
        small = keptMapping;
        smallSize = keptSize;
      }
      keptMapping = nullptr;
      keptSize = 0;
    }
  }
  if (mapping_) return true;
  // A kept block too small for the request goes back to the system before
  // fresh memory is mapped, so that the two are never held at once.
  if (small) ::munmap(small, smallSize);
  return allocate(bytes);
}

void LargeBlock::release() {
  if (mapping_) {
    bool kept = false;
    if (mappingSize_ <= kKeptMost) {
      std::lock_guard<std::mutex> lock(keptLock);
      if (!keptMapping) {
        keptMapping = mapping_;
        keptSize = mappingSize_;
        kept = true;
      }
    }
    if (!kept) ::munmap(mapping_, mappingSize_);
  }
  mapping_ = nullptr;
  mappingSize_ = 0;
  data_ = nullptr;
}

}  // namespace gamebase
