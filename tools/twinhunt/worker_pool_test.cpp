/*
 * Checks the pool with one thread and with several: that each run calls every thread number once,
 * and that ordered runs consume pieces in sequence without refilling an occupied slot.
 */
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace twinhunt {
namespace {

TEST(WorkerPool, EveryRunGivesEachThreadItsTaskOnce) {
  for (unsigned threads : {1u, 2u, 5u}) {
    WorkerPool pool(threads);
    ASSERT_EQ(pool.size(), threads);
    std::vector<std::atomic<int>> calls(threads);
    // Back-to-back runs: a helper must neither miss one nor run one twice.
    for (int round = 0; round < 200; ++round) pool.run([&](unsigned t) { calls[t].fetch_add(1); });
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(calls[t].load(), 200) << threads << " threads";
  }
  // A request for zero threads still counts the calling thread.
  WorkerPool none(0);
  EXPECT_EQ(none.size(), 1u);
}

TEST(WorkerPool, OrderedRunConsumesEachPieceInOrderFromItsSlot) {
  for (unsigned threads : {1u, 3u, 8u}) {
    for (uint32_t count : {0u, 1u, 7u, 1000u}) {
      WorkerPool pool(threads);
      // One thread gets 3 slots but works inline in slot 0 alone; eight threads get 17, so 7
      // pieces leave slots unused while 1000 pieces reuse them.
      const unsigned slots = 2 * threads + 1;
      // UINT32_MAX marks an empty slot; the stored values, k * 3 + 1, reach 2998 at most and
      // cannot be mistaken for it.
      std::vector<uint32_t> slot(slots, UINT32_MAX);
      std::vector<uint32_t> consumed;
      pool.runInOrder(
          count, slots,
          [&](uint32_t k, unsigned s) {
            // A slot still holding an unconsumed piece is never refilled.
            EXPECT_EQ(slot[s], UINT32_MAX);
            slot[s] = k * 3 + 1;
          },
          [&](uint32_t k, unsigned s) {
            EXPECT_EQ(slot[s], k * 3 + 1);
            slot[s] = UINT32_MAX;
            consumed.push_back(k);
          });
      ASSERT_EQ(consumed.size(), count) << threads << " threads";
      for (uint32_t k = 0; k < count; ++k) ASSERT_EQ(consumed[k], k);
    }
  }
}

}  // namespace
}  // namespace twinhunt
