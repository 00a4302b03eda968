// Running the stages of a program that come after the scan (sorts,
// comparisons, copies) on several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace gamebase {

/// Runs `task(t)` for t = 0 .. threads - 1, each on a thread of its own (the
/// calling thread takes t = 0), and returns when all are done.
template <class Task>
void runOnThreads(unsigned threads, Task&& task) {
  std::vector<std::thread> others;
  others.reserve(threads > 0 ? threads - 1 : 0);
  for (unsigned t = 1; t < threads; ++t) others.emplace_back([&task, t] { task(t); });
  task(0u);
  for (std::thread& thread : others) thread.join();
}

/// Works through pieces 0 .. count - 1: `produce(piece, slot)` runs on worker
/// threads, filling a slot (of type Slot), and `consume(piece, slot)` runs on
/// the calling thread in piece order. Only 2 * threads + 1 slots exist, so
/// what is held at a time does not grow with the number of pieces.
template <class Slot, class Produce, class Consume>
void runInOrder(unsigned threads, uint64_t count, Produce&& produce, Consume&& consume) {
  if (threads <= 1) {
    Slot slot;
    for (uint64_t k = 0; k < count; ++k) {
      produce(k, slot);
      consume(k, slot);
    }
    return;
  }
  struct Holder {
    Slot slot;
    uint64_t ready = UINT64_MAX;  // the piece it holds
    uint64_t freeFor = 0;         // the piece that may fill it next
  };
  const size_t slotCount = size_t(threads) * 2 + 1;
  std::vector<Holder> holders(slotCount);
  for (size_t s = 0; s < slotCount; ++s) holders[s].freeFor = s;
  std::mutex mutex;
  std::condition_variable ready, freed;
  uint64_t next = 0;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (;;) {
        uint64_t k;
        {
          std::lock_guard lock(mutex);
          k = next++;
        }
        if (k >= count) return;
        Holder& h = holders[k % slotCount];
        {
          std::unique_lock lock(mutex);
          freed.wait(lock, [&] { return h.freeFor == k; });
        }
        produce(k, h.slot);
        {
          std::lock_guard lock(mutex);
          h.ready = k;
        }
        ready.notify_all();
      }
    });
  for (uint64_t k = 0; k < count; ++k) {
    Holder& h = holders[k % slotCount];
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return h.ready == k; });
    }
    consume(k, h.slot);
    {
      std::lock_guard lock(mutex);
      h.freeFor = k + slotCount;
    }
    freed.notify_all();
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace gamebase
