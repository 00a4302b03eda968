// The one sort of the suite: items ordered by keys of fixed width, stably,
// on the run's threads. A key is a row of 64-bit words compared one after
// the other as unsigned numbers; the sort asks for one word of every item at
// a time (a level), and for the next level only among items whose words so
// far are equal, so a key that is mostly settled by its first word costs
// little more than that word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "function_ref.h"
#include "run_context.h"

namespace gamebase {

#pragma pack(push, 4)
/// An item as the sort moves it: the key word of the level being sorted,
/// and the item's number.
struct SortEntry {
  uint64_t key;
  uint32_t item;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

/// Sets `entries[k].key`, for k = 0 .. count - 1, to word `level` of the key
/// of item `entries[k].item`. Called for a range at a time, from any thread.
using SortKeyFill = FunctionRef<void(SortEntry* entries, size_t count, unsigned level)>;

/// Sorts the `count` item numbers of `order` into ascending order of their
/// keys of `levels` words, stably: items whose keys are equal keep their
/// order. Runs on up to `threads` of the context's threads; the order is the
/// same on any number. The working memory (24 bytes per item, one block)
/// comes through the context's `memory()` and goes back there, except for a
/// small sort inside a task of a loop, which takes it from the heap. Returns
/// false, `order` unchanged, when it cannot be had.
bool sortStable(RunContext& context, unsigned threads, uint32_t* order, uint32_t count,
                unsigned levels, SortKeyFill fill);

/// The same on one thread, with the simplest algorithm there is: what the
/// tests compare sortStable with.
void sortStableReference(uint32_t* order, uint32_t count, unsigned levels, SortKeyFill fill);

}  // namespace gamebase
