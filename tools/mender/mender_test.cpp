/*
 * Checks how checkGame reports ratings above a limit for players whose names are not covered, and
 * how applyCheck then clears them in the header. A rating of 0 in the report means nothing to
 * clear on that side. The headers come from rated, and the limit and names sit in a CoveredNames.
 */
#include "mender.h"

#include <gtest/gtest.h>

namespace {

using gamebase::GameHeader;

GameHeader rated(unsigned white, unsigned black) {
  GameHeader h;
  h.setYear(1995);
  h.setWhiteElo(white);
  h.setBlackElo(black);
  return h;
}

TEST(CheckGame, ClearsUncoveredRatingsAboveTheLimit) {
  mender::CoveredNames covered;
  covered.lowestRating = 2600;
  covered.names = {"Kasparov", "Anand"};
  struct Case {
    const char* players;
    GameHeader header;
    unsigned white, black;
  } cases[] = {
      {"Nobody,A-Nobody,B", rated(2600, 2605), 0, 2605},  // equal to the limit stays
      {"Kasparov,G-Nobody,B", rated(2800, 2700), 0, 2700},
      {"G. Kasparov-V. Anand", rated(2800, 2750), 0, 0},
      {"Nobody,A Nobody,B", rated(2800, 2750), 0, 0},     // no hyphen: not checked
      {"Nobody-Smith-Anand", rated(2800, 2750), 2800, 0},  // Black's name holds a hyphen
      {"-", rated(2700, 2700), 2700, 2700},
  };
  for (const Case& c : cases) {
    mender::GameCheck check = mender::checkGame(covered, c.header, c.players);
    EXPECT_EQ(check.white.rating, c.white) << c.players;
    EXPECT_EQ(check.black.rating, c.black) << c.players;
  }
}

TEST(CheckGame, ANegativeLimitChecksEveryRatingButNoMissingOne) {
  mender::CoveredNames covered;
  covered.lowestRating = -1;
  // The missing rating 0 is also above -1, yet it must not count as a finding.
  mender::GameCheck check = mender::checkGame(covered, rated(0, 1605), "A-B");
  EXPECT_EQ(check.white.rating, 0u);
  EXPECT_EQ(check.black.rating, 1605u);
}

TEST(ApplyCheck, ClearsOnlyTheReportedSides) {
  mender::CoveredNames covered;
  covered.lowestRating = 2600;
  GameHeader h = rated(2700, 2650);
  h.bytes[11] = 0xC5;
  GameHeader before = h;
  mender::GameCheck check = mender::checkGame(covered, h, "A-B");
  // Black's 2650 is above 2600, so applyCheck must go by the report and not compare ratings again.
  check.black = {};
  ASSERT_TRUE(mender::applyCheck(check, h));
  EXPECT_EQ(h.whiteElo(), 0u);
  for (int b = 0; b < 14; ++b) {
    // Byte 8 holds White's rating code, the one byte that may change.
    if (b == 8) continue;
    EXPECT_EQ(h.bytes[b], before.bytes[b]) << b;
  }
  EXPECT_FALSE(mender::applyCheck(mender::GameCheck{}, h));
}

}  // namespace
