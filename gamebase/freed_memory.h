// What the C library's allocator does with large blocks freed. By default it
// maps each block of some hundred kilobytes or more from the system on its
// own and gives it back when it is freed: the next such block is fresh
// memory again, faulted in page by page, and every release costs the system
// the unmapping. A program whose stages take and free many large blocks one
// after the other can keep them in the allocator instead.
#pragma once

namespace gamebase {

/// From now on, blocks up to the largest size the allocator allows for it
/// come from its own heap, and what is freed stays there for the next
/// blocks instead of going back to the system: their pages are in place.
/// The process's resident memory then stays at its highest. Where the
/// allocator offers no such setting, nothing changes.
void keepFreedMemoryForReuse();

}  // namespace gamebase
