// Running the stages of a program that come after the scan (sorts,
// comparisons, copies) on several threads.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "worker_pool.h"

namespace gamebase {

/// Runs `task(t)` for t = 0 .. threads - 1, each on a thread of its own (the
/// calling thread takes t = 0), and returns when all are done. The threads
/// are the process's pool, started once for the run; a call from inside a
/// pool's task starts threads of its own.
template <class Task>
void runOnThreads(unsigned threads, Task&& task) {
  if (threads <= 1) {
    task(0u);
    return;
  }
  if (!WorkerPool::inTask()) {
    WorkerPool::shared(threads).run(task);
    return;
  }
  std::vector<std::thread> others;
  others.reserve(threads > 0 ? threads - 1 : 0);
  for (unsigned t = 1; t < threads; ++t) others.emplace_back([&task, t] { task(t); });
  task(0u);
  for (std::thread& thread : others) thread.join();
}

}  // namespace gamebase
