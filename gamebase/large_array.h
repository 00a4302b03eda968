// Large arrays of plain values taken straight from the system, on huge pages
// where it offers them: a sort over a million games touches some hundred
// megabytes of fresh memory, and faulting that in page by page can cost more
// than the whole sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace gamebase {

/// One block of memory that a stage of a run has given back, kept for the
/// next stage that asks for memory it will write before reading: its pages
/// are in place already, which spares the faults and the clearing of fresh
/// memory. A run owns one (see RunContext); blocks above a moderate size are
/// not kept, so that what stays mapped without use is bounded.
class MemoryReuse {
 public:
  MemoryReuse() = default;
  ~MemoryReuse();
  MemoryReuse(const MemoryReuse&) = delete;
  MemoryReuse& operator=(const MemoryReuse&) = delete;

  /// Whether it keeps a block of at least `bytes` bytes, pages in place, for
  /// the next request.
  bool keeps(size_t bytes);

 private:
  friend class LargeBlock;
  // Hands over the kept mapping when its aligned part holds `bytes`; gives
  // a smaller one back to the system first. Returns whether one was taken.
  bool take(size_t bytes, void*& mapping, size_t& size);
  // Keeps `mapping` when there is room for it; otherwise returns false and
  // the caller unmaps it.
  bool keep(void* mapping, size_t size);

  std::mutex lock_;
  void* mapping_ = nullptr;
  size_t size_ = 0;
};

/// A block of zero-filled memory, released with the object.
class LargeBlock {
 public:
  LargeBlock() = default;
  ~LargeBlock() { release(); }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  LargeBlock(LargeBlock&& other) noexcept { *this = static_cast<LargeBlock&&>(other); }
  LargeBlock& operator=(LargeBlock&& other) noexcept;

  /// Replaces the block by `bytes` zero-filled bytes. Returns false, holding
  /// nothing, when the memory cannot be had. Zero bytes always succeed.
  bool allocate(size_t bytes);
  /// As `allocate`, for a caller that writes every byte before reading it:
  /// the bytes may hold anything. With `reuse`, the block that `reuse`
  /// keeps is taken when it is large enough (one too small is given back
  /// first), and the block goes back to `reuse` when it is released.
  bool allocateUninitialized(size_t bytes, MemoryReuse* reuse = nullptr);
  /// Gives the memory back (to the MemoryReuse it came through, if any).
  void release();
  void* data() const { return data_; }

 private:
  void* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  void* data_ = nullptr;
  MemoryReuse* reuse_ = nullptr;
};

/// An array of `count` values of a plain type T, zero-filled.
template <class T>
class LargeArray {
 public:
  bool allocate(size_t count) { return block_.allocate(count * sizeof(T)); }
  bool allocateUninitialized(size_t count, MemoryReuse* reuse = nullptr) {
    return block_.allocateUninitialized(count * sizeof(T), reuse);
  }
  void release() { block_.release(); }
  T* data() const { return static_cast<T*>(block_.data()); }
  T& operator[](size_t i) const { return data()[i]; }

 private:
  LargeBlock block_;
};

}  // namespace gamebase
