#include "worker_pool.h"

#include <system_error>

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

WorkerPool::WorkerPool(unsigned threads, bool threadsEndWithProcess, void (*cannotStart)())
    : threads_(threads > 0 ? threads : 1),
      threadsEndWithProcess_(threadsEndWithProcess),
      shared_(std::make_shared<Shared>()) {
  if (threads_ <= 1) return;
  // Helpers 2 .. split - 1 are the calling thread's to start, the rest the
  // first helper's.
  const unsigned split = 2 + (threads_ - 2) / 2;
  const unsigned all = threads_;
  try {
    std::thread([shared = shared_, split, all, cannotStart] {
      for (unsigned t = split; t < all; ++t) start(shared, t, cannotStart);
      serve(shared, 1);
    }).detach();
  } catch (const std::system_error&) {
    if (!cannotStart) throw;
    cannotStart();
  }
  for (unsigned t = 2; t < split; ++t) start(shared_, t, cannotStart);
}

void WorkerPool::start(const std::shared_ptr<Shared>& shared, unsigned t, void (*cannotStart)()) {
  try {
    std::thread([shared, t] { serve(shared, t); }).detach();
  } catch (const std::system_error&) {
    if (!cannotStart) throw;
    cannotStart();
  }
}

WorkerPool::~WorkerPool() {
  if (threads_ <= 1 || threadsEndWithProcess_) return;
  shared_->stopping = true;
  shared_->generation.fetch_add(1);
  wakeAll(shared_->generation);
}

void WorkerPool::runErased(void (*call)(void*, unsigned), void* task) {
  Shared& s = *shared_;
  s.call = call;
  s.task = task;
  s.unfinished.store(threads_ - 1);
  s.generation.fetch_add(1);
  wakeSleepers(s.generation, s.helpersAsleep);
  callInTask(call, task, 0);
  waitUntil(s.unfinished, s.callerAsleep, [&s] { return s.unfinished.load() == 0; });
}

void WorkerPool::serve(const std::shared_ptr<Shared>& shared, unsigned t) {
  Shared& s = *shared;
  // Every run waits for every helper, so a helper never misses a generation,
  // however late it starts.
  for (uint32_t seen = 0;;) {
    waitUntil(s.generation, s.helpersAsleep, [&] { return s.generation.load() != seen; });
    seen = s.generation.load();
    if (s.stopping) return;
    callInTask(s.call, s.task, t);
    if (s.unfinished.fetch_sub(1) == 1) wakeSleepers(s.unfinished, s.callerAsleep);
  }
}

}  // namespace gamebase
