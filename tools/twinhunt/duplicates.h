// Finding the copies of one game in the sorted signature index and choosing
// which copy of each pair goes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "run_context.h"
#include "signature.h"

namespace twinhunt {

/// How strictly two games with the same main line are taken for copies.
enum class DuplicateLevel { Conservative, Liberal, Radical };

/// Which game of a pair is to be deleted.
enum class DeletedCopy { Keeper, Candidate };

/// True when `keeper` and `candidate`, which share their main line, count as
/// copies of one game under `level`: conservative needs the whole move block
/// and the year to agree, liberal the year and either the whole block or one
/// bare copy, radical nothing more.
bool isSameGame(DuplicateLevel level, const SignatureEntry& keeper, const SignatureEntry& candidate);

/// The copy to delete of a pair `isSameGame` accepted; the keeper is the one
/// earlier in the sorted index.
DeletedCopy chooseCopyToDelete(DuplicateLevel level, const SignatureEntry& keeper,
                               const SignatureEntry& candidate);

/// What the walk over the index found.
struct WalkResult {
  uint32_t found = 0;
  /// Set when the room for the walk could not be had; nothing is then
  /// listed and the running count is not printed.
  bool outOfMemory = false;
};

/// Walks the sorted index of `count` entries, entry k being
/// `slots[order[k]]`, comparing each run of one main line with its current
/// keeper only, and appends the number of every game to delete to
/// `deleteList` (room for `count` numbers; it may be `order` itself). Writes
/// each pair, and a separator after each run that had pairs, to `report`
/// when it is not null, and then the running count to standard error.
/// Ranges of the index, cut where a run starts, are gathered and compared on
/// up to `threads` threads and taken in order, so the report, the list and
/// the count are those of one thread.
WalkResult findDuplicates(gamebase::RunContext& context, unsigned threads, DuplicateLevel level,
                          const SignatureEntry* slots, const uint32_t* order, uint32_t count,
                          uint32_t* deleteList, FILE* report);

/// Sorts `count` game numbers into ascending order on up to `threads` of the
/// context's threads.
void sortGameNumbers(gamebase::RunContext& context, unsigned threads, uint32_t* numbers,
                     uint32_t count);

}  // namespace twinhunt
