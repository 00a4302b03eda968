#include "worker_pool.h"

namespace gamebase {

namespace {
thread_local bool runningTask = false;

// Marks the thread as inside a task while `call` runs.
void callInTask(void (*call)(void*, unsigned), void* task, unsigned t) {
  const bool outer = runningTask;
  runningTask = true;
  call(task, t);
  runningTask = outer;
}
}  // namespace

bool WorkerPool::inTask() { return runningTask; }

WorkerPool::WorkerPool(unsigned threads) : threads_(threads > 0 ? threads : 1) {
  if (threads_ <= 1) return;
  // Helpers 2 .. split - 1 are the calling thread's to start, the rest the
  // first helper's.
  const unsigned split = 2 + (threads_ - 2) / 2;
  first_ = std::thread([this, split] {
    others_.reserve(threads_ - split);
    for (unsigned t = split; t < threads_; ++t) others_.emplace_back([this, t] { serve(t); });
    serve(1);
    for (std::thread& other : others_) other.join();
  });
  early_.reserve(split - 2);
  for (unsigned t = 2; t < split; ++t) early_.emplace_back([this, t] { serve(t); });
}

WorkerPool::~WorkerPool() {
  if (threads_ <= 1) return;
  stopping_ = true;
  generation_.fetch_add(1);
  wakeAll(generation_);
  first_.join();
  for (std::thread& early : early_) early.join();
}

void WorkerPool::runErased(void (*call)(void*, unsigned), void* task) {
  call_ = call;
  task_ = task;
  unfinished_.store(threads_ - 1);
  generation_.fetch_add(1);
  wakeSleepers(generation_, helpersAsleep_);
  callInTask(call, task, 0);
  waitUntil(unfinished_, callerAsleep_, [this] { return unfinished_.load() == 0; });
}

void WorkerPool::serve(unsigned t) {
  // Every run waits for every helper, so a helper never misses a generation,
  // however late it starts.
  for (uint32_t seen = 0;;) {
    waitUntil(generation_, helpersAsleep_, [&] { return generation_.load() != seen; });
    seen = generation_.load();
    if (stopping_) return;
    callInTask(call_, task_, t);
    if (unfinished_.fetch_sub(1) == 1) wakeSleepers(unfinished_, callerAsleep_);
  }
}

}  // namespace gamebase
