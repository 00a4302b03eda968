#include "console_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twinhunt {
namespace {

TEST(RunningCount, CountsUpAsDecimalPrintingWouldInAnyRoom) {
  // Carries into a new leading digit up to 10000, and rooms that take a
  // handful of lines, an odd number of bytes, or everything.
  for (uint32_t count : {0u, 1u, 9u, 10u, 99u, 100u, 12345u}) {
    std::string expected;
    for (uint32_t k = 1; k <= count; ++k) expected += std::to_string(k) + "  \r";
    for (size_t size : {64u, 101u, 1u << 20}) {
      std::vector<char> room(size);
      testing::internal::CaptureStderr();
      printCount(count, "  \r", room);
      EXPECT_TRUE(testing::internal::GetCapturedStderr() == expected)
          << count << " lines, room " << size;
    }
  }
}

TEST(NumberedLines, ComeOutInOrderOnAnyNumberOfThreadsAndInAnyRoom) {
  // Four megabytes of lines: written while they are formatted, in halves of
  // a room of their own or of a given room that takes several turns.
  const uint32_t count = 200000;
  auto number = [](uint32_t k) { return k * 7919u + 3; };
  std::string expected;
  for (uint32_t k = 0; k < count; ++k) expected += "Delete game " + std::to_string(number(k)) + "\n";
  for (unsigned threads : {1u, 3u, 8u}) {
    gamebase::WorkerPool pool(threads, false);
    for (size_t size : {size_t(0), size_t(2500000), size_t(8) << 20}) {
      std::vector<char> room(size);
      testing::internal::CaptureStderr();
      printNumberedLines(pool, count, "Delete game ", number, "\n", std::span<char>(room));
      EXPECT_TRUE(testing::internal::GetCapturedStderr() == expected)
          << threads << " threads, room " << size;
    }
  }
}

}  // namespace
}  // namespace twinhunt
