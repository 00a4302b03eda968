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

}  // namespace
}  // namespace twinhunt
