// A fixed set of threads kept for the stages after the scan (the sort, the
// comparison, the formatting of long console lists), so that each stage
// wakes sleeping threads instead of starting new ones: starting a thread
// costs far more than waking one.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "thread_wait.h"

namespace twinhunt {

class WorkerPool {
 public:
  /// A pool of `threads` threads in all, the calling thread among them. The
  /// first helper starts the others, so the caller pays for one start only.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return threads_; }

  /// Runs `task(t)` for t = 0 .. size() - 1, each on a thread of its own
  /// (the calling thread takes t = 0), and returns when all are done.
  template <class Task>
  void run(Task&& task) {
    if (threads_ <= 1) {
      task(0u);
      return;
    }
    runErased([](void* f, unsigned t) { (*static_cast<Task*>(f))(t); }, &task);
  }

  /// Works through pieces 0 .. count - 1: `produce(piece, slot)` fills one of
  /// `slots` slots (numbered 0 .. slots - 1) on any thread, and
  /// `consume(piece, slot)` runs on the calling thread in piece order. A
  /// slot is filled again only after its piece was consumed.
  template <class Produce, class Consume>
  void runInOrder(uint32_t count, unsigned slots, Produce&& produce, Consume&& consume);

 private:
  void runErased(void (*call)(void*, unsigned), void* task);
  void serve(unsigned t);

  unsigned threads_;
  std::thread first_;               // starts and joins the other helpers
  std::vector<std::thread> others_;  // touched by the first helper only
  void (*call_)(void*, unsigned) = nullptr;
  void* task_ = nullptr;
  bool stopping_ = false;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> helpersAsleep_{0};
  std::atomic<uint32_t> unfinished_{0};
  std::atomic<uint32_t> callerAsleep_{0};
};

namespace pool_detail {
// Where a slot of an ordered run stands.
struct SlotState {
  std::atomic<uint32_t> readyPiece{UINT32_MAX};  // the piece it holds
  std::atomic<uint32_t> freeFor{0};              // the piece that may fill it next
  std::atomic<uint32_t> asleep{0};
};
}  // namespace pool_detail

template <class Produce, class Consume>
void WorkerPool::runInOrder(uint32_t count, unsigned slots, Produce&& produce, Consume&& consume) {
  if (threads_ <= 1 || slots < 2) {
    for (uint32_t k = 0; k < count; ++k) {
      produce(k, 0u);
      consume(k, 0u);
    }
    return;
  }
  std::vector<pool_detail::SlotState> state(slots);
  for (unsigned s = 0; s < slots; ++s) state[s].freeFor.store(s);
  std::atomic<uint32_t> next{0};
  auto fill = [&](uint32_t k) {
    pool_detail::SlotState& s = state[k % slots];
    produce(k, k % slots);
    s.readyPiece.store(k);
    gamebase::wakeSleepers(s.readyPiece, s.asleep);
  };
  run([&](unsigned t) {
    if (t != 0) {
      for (uint32_t k; (k = next.fetch_add(1)) < count;) {
        pool_detail::SlotState& s = state[k % slots];
        gamebase::waitUntil(s.freeFor, s.asleep, [&] { return s.freeFor.load() == k; });
        fill(k);
      }
      return;
    }
    for (uint32_t k = 0; k < count; ++k) {
      pool_detail::SlotState& s = state[k % slots];
      // While the piece is not ready, fill the next unclaimed one whose slot
      // is free; then wait.
      while (s.readyPiece.load() != k) {
        uint32_t m = next.load();
        if (m < count && state[m % slots].freeFor.load() == m &&
            next.compare_exchange_strong(m, m + 1)) {
          fill(m);
          continue;
        }
        gamebase::waitUntil(s.readyPiece, s.asleep, [&] { return s.readyPiece.load() == k; });
      }
      consume(k, k % slots);
      s.freeFor.store(k + slots);
      gamebase::wakeSleepers(s.freeFor, s.asleep);
    }
  });
}

}  // namespace twinhunt
