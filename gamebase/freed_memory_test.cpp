#include "freed_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The sanitizers bring an allocator of their own, which the C library's
// settings do not reach.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GAMEBASE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GAMEBASE_OWN_ALLOCATOR 1
#endif
#endif

namespace gamebase {
namespace {

#if defined(__GLIBC__) && !defined(GAMEBASE_OWN_ALLOCATOR)
// A block of some megabytes comes from the heap, not from a mapping of its
// own, and stays in the heap once freed, for the next block to reuse.
TEST(FreedMemory, LargeBlocksStayInTheHeap) {
  keepFreedMemoryForReuse();
  constexpr size_t kBytes = size_t(8) << 20;
  const struct mallinfo2 before = mallinfo2();
  char* block = static_cast<char*>(std::malloc(kBytes));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBytes);
  EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd);
  std::free(block);
  EXPECT_GE(mallinfo2().fordblks, kBytes);
  char* again = static_cast<char*>(std::malloc(kBytes));
  EXPECT_EQ(again, block);
  std::free(again);
}
#endif

}  // namespace
}  // namespace gamebase
