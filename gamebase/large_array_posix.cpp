#include <sys/mman.h>

#include "large_array.h"

namespace gamebase {

namespace {
// Huge pages are 2 MiB on the common platforms; a block is aligned to that so
// the system can back all of it with them.
constexpr size_t kHugePage = size_t(2) << 20;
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
  if (bytes > SIZE_MAX - kHugePage) return false;
  size_t size = bytes + kHugePage;
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
  // Only a request: where huge pages are not offered, ordinary ones serve.
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  mapping_ = mapping;
  mappingSize_ = size;
  data_ = reinterpret_cast<void*>(aligned);
  return true;
}

void LargeBlock::release() {
  if (mapping_) ::munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
  mappingSize_ = 0;
  data_ = nullptr;
}

}  // namespace gamebase
