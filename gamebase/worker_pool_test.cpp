#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace gamebase {
namespace {

TEST(WorkerPool, EveryRunGivesEachThreadItsTaskOnce) {
  for (unsigned threads : {1u, 2u, 5u}) {
    WorkerPool pool(threads, false);
    ASSERT_EQ(pool.size(), threads);
    std::vector<std::atomic<int>> calls(threads);
    // Back-to-back runs: a helper must neither miss one nor run one twice.
    for (int round = 0; round < 200; ++round) pool.run([&](unsigned t) { calls[t].fetch_add(1); });
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(calls[t].load(), 200) << threads << " threads";
  }
  WorkerPool none(0, false);
  EXPECT_EQ(none.size(), 1u);
}

}  // namespace
}  // namespace gamebase
