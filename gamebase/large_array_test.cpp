#include "large_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace gamebase {
namespace {

bool allZero(const LargeBlock& block, size_t bytes) {
  const char* p = static_cast<const char*>(block.data());
  return std::all_of(p, p + bytes, [](char c) { return c == 0; });
}

TEST(LargeBlock, ZeroFilledEvenWhenAUsedBlockIsKeptForReuse) {
  // A released block is kept for the next uninitialised request; a zeroed
  // request must never be handed its old bytes, at any size.
  MemoryReuse reuse;
  constexpr size_t kBytes = size_t(3) << 20;
  for (size_t bytes : {size_t(100), kBytes / 2, kBytes, kBytes * 2}) {
    LargeBlock used;
    ASSERT_TRUE(used.allocateUninitialized(kBytes, &reuse));
    std::memset(used.data(), 0xAB, kBytes);
    used.release();
    LargeBlock fresh;
    ASSERT_TRUE(fresh.allocate(bytes));
    EXPECT_TRUE(allZero(fresh, bytes)) << bytes << " bytes";
  }
}

TEST(LargeBlock, UninitialisedRequestsTakeAKeptBlockOnlyWhenItIsLargeEnough) {
  constexpr size_t kBytes = size_t(3) << 20;
  MemoryReuse reuse;
  LargeBlock first;
  ASSERT_TRUE(first.allocateUninitialized(kBytes, &reuse));
  std::memset(first.data(), 0x5C, kBytes);
  void* const where = first.data();
  first.release();
  // Smaller: the kept block, in place, with its pages already there.
  LargeBlock smaller;
  ASSERT_TRUE(smaller.allocateUninitialized(kBytes / 2, &reuse));
  EXPECT_EQ(smaller.data(), where);
  std::memset(smaller.data(), 2, kBytes / 2);
  // Taken once only: the next request gets memory of its own, and so does
  // one that names no reuse.
  LargeBlock another;
  ASSERT_TRUE(another.allocateUninitialized(kBytes / 2, &reuse));
  EXPECT_NE(another.data(), smaller.data());
  std::memset(another.data(), 3, kBytes / 2);
  smaller.release();
  LargeBlock apart;
  ASSERT_TRUE(apart.allocateUninitialized(kBytes / 2));
  EXPECT_NE(apart.data(), where);
  // Larger than the kept block: that one is given back, and the request
  // gets fresh memory, all of it usable.
  LargeBlock larger;
  ASSERT_TRUE(larger.allocateUninitialized(kBytes * 2, &reuse));
  std::memset(larger.data(), 1, kBytes * 2);
  EXPECT_TRUE(another.allocateUninitialized(0, &reuse));
  EXPECT_EQ(another.data(), nullptr);
}

}  // namespace
}  // namespace gamebase
