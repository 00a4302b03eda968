#include "thread_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace gamebase {
namespace {

// Many threads add to one plain counter under the lock: any overlap of two
// sections loses an addition. While the first thread holds the lock for a
// long time at the start, the others run out of spins and sleep, so the
// waking path is taken too.
TEST(SpinningLock, SectionsNeverOverlapOnManyThreads) {
  SpinningLock lock;
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  lock.lock();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      started.fetch_add(1);
      for (int r = 0; r < kRounds; ++r) {
        std::lock_guard guard(lock);
        ++counter;
      }
    });
  while (started.load() < kThreads) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long(kThreads) * kRounds);
}

}  // namespace
}  // namespace gamebase
