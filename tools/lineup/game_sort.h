// The sort of LINEUP: game positions ordered by their sort keys.
#pragma once

#include <cstdint>

#include "sort_keys.h"

namespace lineup {

/// Sorts the `count` game positions of `order` by the key list of `table`,
/// stably: games equal under every key keep their relative order, so the
/// result is the one a stable sort by `compareGames` gives. Works on the
/// sort keys eight bytes at a time, radix-sorting each level and descending
/// only into runs of equal bytes, so the columns are read a few times per
/// game rather than once per comparison. Returns false when the working
/// memory cannot be had (the order is then unchanged). With `threads` above
/// one, a large sort is shared by that many threads; the order it gives is
/// the same.
bool sortGames(const KeyTable& table, uint32_t* order, uint32_t count, unsigned threads = 1);

}  // namespace lineup
