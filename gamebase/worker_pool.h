// A fixed set of threads kept for the whole run: the scan and the stages
// after it (a sort, a comparison, the formatting of long lists) wake sleeping
// threads instead of starting new ones, since starting a thread costs far
// more than waking one.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

#include "thread_wait.h"

namespace gamebase {

class WorkerPool {
 public:
  /// A pool of `threads` threads in all, the calling thread among them. The
  /// calling thread starts the first helper, and then the two of them start
  /// half of the others each: a start costs a few tenths of a millisecond
  /// here, and threads started one after the other by one thread began their
  /// work up to some milliseconds late, a large part of a short scan.
  explicit WorkerPool(unsigned threads);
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
  void runErased(void (*call)(void*, unsigned), void* task);
  void serve(unsigned t);

  unsigned threads_;
  std::thread first_;               // starts and joins the later helpers
  std::vector<std::thread> early_;   // the helpers the calling thread starts
  std::vector<std::thread> others_;  // touched by the first helper only
  void (*call_)(void*, unsigned) = nullptr;
  void* task_ = nullptr;
  bool stopping_ = false;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> helpersAsleep_{0};
  std::atomic<uint32_t> unfinished_{0};
  std::atomic<uint32_t> callerAsleep_{0};
};

}  // namespace gamebase
