// Large arrays of plain values taken straight from the system, on huge pages
// where it offers them: a sort over a million games touches some hundred
// megabytes of fresh memory, and faulting that in page by page can cost more
// than the whole sort.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gamebase {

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
  /// the bytes may hold anything. A block released earlier in the run is
  /// taken when it is large enough; its pages are in place already, which
  /// spares the faults and the clearing of fresh memory. One too small is
  /// given back first.
  bool allocateUninitialized(size_t bytes);
  /// Gives the memory back; a block of moderate size is kept instead for
  /// the next `allocateUninitialized` of the process (one at a time).
  void release();
  void* data() const { return data_; }

 private:
  void* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  void* data_ = nullptr;
};

/// An array of `count` values of a plain type T, zero-filled.
template <class T>
class LargeArray {
 public:
  bool allocate(size_t count) { return block_.allocate(count * sizeof(T)); }
  bool allocateUninitialized(size_t count) { return block_.allocateUninitialized(count * sizeof(T)); }
  void release() { block_.release(); }
  T* data() const { return static_cast<T*>(block_.data()); }
  T& operator[](size_t i) const { return data()[i]; }

 private:
  LargeBlock block_;
};

}  // namespace gamebase
