// A fixed set of threads kept for the whole run: the scan and the stages
// after it (a sort, a comparison, the formatting of long lists) wake sleeping
// threads instead of starting new ones, since starting a thread costs far
// more than waking one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "thread_wait.h"

namespace gamebase {

class WorkerPool {
 public:
  /// A pool of `threads` threads in all, the calling thread among them. The
  /// calling thread starts the first helper, and then the two of them start
  /// half of the others each, so that the last helper begins its work soon.
  /// With `threadsEndWithProcess`, the pool's end leaves its threads asleep,
  /// to end with the process, which follows at once: waking them only to
  /// end costs the last moments of a short run more than their work.
  /// A thread that cannot be started (the system's memory or threads run
  /// out) calls `cannotStart`, which must not return; without it the
  /// failure ends the program as an uncaught exception does.
  WorkerPool(unsigned threads, bool threadsEndWithProcess, void (*cannotStart)() = nullptr);
  /// Tells the threads to end (unless they end with the process) and returns
  /// without waiting for them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return threads_; }

  /// Whether the calling thread is running a task of some pool's run: a
  /// pool cannot be asked to run again from inside one of its tasks.
  static bool inTask();

  /// Runs `task(t)` for t = 0 .. size() - 1, each on a thread of its own
  /// (the calling thread takes t = 0), and returns when all are done.
  template <class Task>
  void run(Task&& task) {
    if (threads_ <= 1) {
      task(0u);
      return;
    }
    using Callable = std::remove_reference_t<Task>;
    runErased([](void* f, unsigned t) { (*static_cast<Callable*>(f))(t); }, &task);
  }

 private:
  // What the threads share with the pool. Each thread holds it too, so that
  // a pool can end its threads without waiting for them: they find the
  // stop, let go of the state and end by themselves.
  struct Shared {
    void (*call)(void*, unsigned) = nullptr;
    void* task = nullptr;
    bool stopping = false;
    std::atomic<uint32_t> generation{0};
    std::atomic<uint32_t> helpersAsleep{0};
    std::atomic<uint32_t> unfinished{0};
    std::atomic<uint32_t> callerAsleep{0};
  };
  void runErased(void (*call)(void*, unsigned), void* task);
  static void serve(const std::shared_ptr<Shared>& shared, unsigned t);
  // Starts a thread that serves helper t, detached.
  static void start(const std::shared_ptr<Shared>& shared, unsigned t, void (*cannotStart)());

  unsigned threads_;
  bool threadsEndWithProcess_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace gamebase
