#include "console_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace twinhunt {
namespace {

gamebase::RunContext::Settings threadsOf(unsigned threads) {
  gamebase::RunContext::Settings settings;
  settings.threads = threads;
  settings.threadsChosen = true;
  return settings;
}

// The running count and the practice list, on one thread and on several,
// against the lines printf prints: counts that carry into new digits,
// numbers of every length up to the largest, and enough lines for many
// pieces.
TEST(NumberedLines, PrintWhatPrintfPrintsOnAnyNumberOfThreads) {
  std::vector<uint32_t> numbers;
  for (uint32_t k = 0; k < 200000; ++k) numbers.push_back(k * 7919u + 3);
  numbers.push_back(4294967295u);
  numbers.push_back(0);
  for (uint32_t count : {0u, 1u, 9u, 1000u, 200002u}) {
    std::string countLines, listLines;
    for (uint32_t k = 0; k < count; ++k) {
      char line[48];
      countLines.append(line, size_t(std::snprintf(line, sizeof line, "%lu  \r",
                                                    static_cast<unsigned long>(k + 1))));
      listLines.append(line, size_t(std::snprintf(line, sizeof line, "Delete game %u\n", numbers[k])));
    }
    for (unsigned threads : {1u, 3u, 8u}) {
      gamebase::RunContext context(threadsOf(threads));
      testing::internal::CaptureStderr();
      printNumberedLines(context, threads, count, "", nullptr, "  \r");
      EXPECT_TRUE(testing::internal::GetCapturedStderr() == countLines)
          << count << " lines, " << threads << " threads";
      testing::internal::CaptureStderr();
      printNumberedLines(context, threads, count, "Delete game ", numbers.data(), "\n");
      EXPECT_TRUE(testing::internal::GetCapturedStderr() == listLines)
          << count << " lines, " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace twinhunt
