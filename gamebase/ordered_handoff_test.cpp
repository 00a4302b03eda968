#include "ordered_handoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parallel_for.h"

namespace gamebase {
namespace {

RunContext::Settings threadsOf(unsigned threads) {
  RunContext::Settings settings;
  settings.threads = threads;
  settings.threadsChosen = true;
  return settings;
}

TEST(OrderedHandoff, ThreadsTakeEveryItemOnceInOrderThroughAnySlots) {
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    RunContext context(threadsOf(threads));
    for (unsigned slots : {1u, 2u, 3u, 17u}) {
      for (bool callerMakes : {false, true}) {
        HandoffPlan plan;
        plan.items = 500;
        plan.threads = threads;
        plan.slots = slots;
        plan.callerMakes = callerMakes;
        std::vector<std::string> made(slots);
        std::vector<int> makes(plan.items, 0);
        std::string taken;
        handOffInOrder(
            context, plan,
            [&](uint32_t item, unsigned slot, unsigned thread) {
              EXPECT_LT(thread, threads);
              ++makes[item];
              made[slot] = std::to_string(item) + ",";
            },
            [&](uint32_t item, unsigned slot) {
              EXPECT_EQ(made[slot], std::to_string(item) + ",");
              taken += made[slot];
            });
        std::string expected;
        for (uint32_t k = 0; k < plan.items; ++k) expected += std::to_string(k) + ",";
        EXPECT_EQ(taken, expected) << threads << " threads, " << slots << " slots";
        for (int count : makes) ASSERT_EQ(count, 1);
      }
    }
  }
}

TEST(ParallelLoops, EveryPartAndTaskRunsOnceOnAnyThreads) {
  for (unsigned threads : {1u, 3u, 8u}) {
    RunContext context(threadsOf(threads));
    std::vector<int> parts(threads, 0);
    forEachPart(context, threads, [&](unsigned p) { ++parts[p]; });
    for (int count : parts) EXPECT_EQ(count, 1);
    std::vector<int> tasks(1000, 0);
    std::vector<int> byWorker(threads, 0);
    forEachTask(context, threads, tasks.size(), [&](size_t k, unsigned worker) {
      ++tasks[k];
      ASSERT_LT(worker, threads);
    });
    for (int count : tasks) EXPECT_EQ(count, 1);
    // A loop inside a task runs on that task's thread.
    std::vector<int> inner(threads * 10, 0);
    forEachPart(context, threads, [&](unsigned p) {
      forEachTask(context, threads, 10, [&](size_t k, unsigned) { ++inner[p * 10 + k]; });
    });
    for (int count : inner) EXPECT_EQ(count, 1);
  }
}

}  // namespace
}  // namespace gamebase
