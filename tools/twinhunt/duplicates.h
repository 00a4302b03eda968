// Finding the copies of one game in the sorted signature index and choosing
// which copy of each pair goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

#include "signature.h"
#include "worker_pool.h"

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

/// Walks the sorted entries, comparing each run of one main line with its
/// current keeper only, and appends the number of every game to delete to
/// `deleteList` (room for `count` numbers). Writes each pair, and a separator
/// after each run that had pairs, to `report` when it is not null, and a
/// running count to standard error. Returns how many games were listed.
uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report);
/// The same on `threads` threads, or on a pool's: pieces of the index, cut
/// where a run starts, are compared in parallel, and the report, the list and
/// the running count come out as one thread writes them.
uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, unsigned threads);
uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, gamebase::WorkerPool& pool);
/// The same with the report opened by `openReport` on the calling thread
/// while the pool's other threads start comparing, and handed back in
/// `report`. When it gives null, nothing is written or listed and 0 is
/// returned.
uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, const std::function<FILE*()>& openReport, FILE*& report,
                        gamebase::WorkerPool& pool);

/// Sorts `count` game numbers, each listed once and none above `largest`,
/// into ascending order on `threads` threads or on a pool's; with a bit per
/// game in `scratch` (any bytes, left changed) when it has room for them.
void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, unsigned threads);
void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, gamebase::WorkerPool& pool,
                     std::span<char> scratch = {});

}  // namespace twinhunt
