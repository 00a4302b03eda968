/*
 * Runs one task at a time on a fixed set of threads. runErased stores the task and advances the
 * generation, which releases the helpers waiting in serve; the caller runs share 0 itself and
 * waits until the helpers have counted unfinished_ down to zero. The task fields hold a single
 * task, so runs on one pool must not overlap.
 */
#include "worker_pool.h"

namespace twinhunt {

WorkerPool::WorkerPool(unsigned threads) : threads_(threads > 0 ? threads : 1) {
  if (threads_ <= 1) return;
  first_ = std::thread([this] {
    others_.reserve(threads_ - 2);
    for (unsigned t = 2; t < threads_; ++t) others_.emplace_back([this, t] { serve(t); });
    serve(1);
    for (std::thread& other : others_) other.join();
  });
}

WorkerPool::~WorkerPool() {
  if (threads_ <= 1) return;
  // Set before the generation moves, because a helper reads this plain flag only after it sees the
  // new generation.
  stopping_ = true;
  generation_.fetch_add(1);
  gamebase::wakeAll(generation_);
  first_.join();
}

void WorkerPool::runErased(void (*call)(void*, unsigned), void* task) {
  call_ = call;
  task_ = task;
  // Stored before the helpers are released; a helper finishing earlier would have its countdown
  // overwritten, and the caller would wait forever.
  unfinished_.store(threads_ - 1);
  generation_.fetch_add(1);
  gamebase::wakeSleepers(generation_, helpersAsleep_);
  call(task, 0);
  gamebase::waitUntil(unfinished_, callerAsleep_, [this] { return unfinished_.load() == 0; });
}

void WorkerPool::serve(unsigned t) {
  // Every run waits for every helper, so a helper never misses a generation,
  // however late it starts.
  for (uint32_t seen = 0;;) {
    gamebase::waitUntil(generation_, helpersAsleep_, [&] { return generation_.load() != seen; });
    seen = generation_.load();
    if (stopping_) return;
    call_(task_, t);
    if (unfinished_.fetch_sub(1) == 1) gamebase::wakeSleepers(unfinished_, callerAsleep_);
  }
}

}  // namespace twinhunt
