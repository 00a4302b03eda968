/*
 * Captures what printSummary writes to stderr and compares the whole text for a normal run, a
 * failed write and practice mode.
 */
#include "veriseal.h"

#include <gtest/gtest.h>

#include <string>

namespace veriseal {
namespace {

std::string summary(const RunState& state, bool writeFailed) {
  testing::internal::CaptureStderr();
  // Half a second for the 100 games set below gives the expected 200 games/sec.
  printSummary(state, writeFailed, 0.5f);
  return testing::internal::GetCapturedStderr();
}

TEST(PrintSummary, ClaimsRepairsOnlyWhenTheyReachedTheFile) {
  RunState state;
  state.badCount = 2;
  state.checkedGames = 100;
  EXPECT_EQ(summary(state, false),
            "Done!\n2 bad checksum's fixed\nThroughput=200 games/sec\n");
  EXPECT_EQ(summary(state, true), "Done!\nThroughput=200 games/sec\n");
  state.practice = true;
  EXPECT_EQ(summary(state, false),
            "Done!\n2 bad checksum's found\nThroughput=200 games/sec\n");
}

}  // namespace
}  // namespace veriseal
