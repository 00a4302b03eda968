#include "freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ where it is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gamebase {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // The largest threshold the allocator accepts for blocks of their own
  // mapping on 64-bit systems; blocks above it are still mapped alone.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The heap is never cut back at its top.
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace gamebase
