// The stages of a program that are not a scan of games (a sort's passes, the
// comparison of neighbours, the grouping of names, the copy of records) run
// on the run's threads through these two loops.
#pragma once

#include <cstddef>

#include "function_ref.h"
#include "run_context.h"

namespace gamebase {

/// Runs `part(p)` for p = 0 .. parts - 1, each on a thread of its own (the
/// calling thread takes part 0), and returns when all are done: for work cut
/// into even shares beforehand. `parts` is at most the context's threads;
/// one part, or a call from inside another loop's task, runs on the calling
/// thread.
void forEachPart(RunContext& context, unsigned parts, FunctionRef<void(unsigned part)> part);

/// Runs `task(k, worker)` for k = 0 .. count - 1 on up to `workers` threads
/// (at most the context's), each thread taking the next task not yet taken;
/// `worker` (0 .. workers - 1) tells the threads apart, for state of their
/// own. Returns when all are done. For tasks of uneven size, largest first.
void forEachTask(RunContext& context, unsigned workers, size_t count,
                 FunctionRef<void(size_t task, unsigned worker)> task);

}  // namespace gamebase
