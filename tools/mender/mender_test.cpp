#include "mender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using gamebase::GameHeader;

GameHeader rated(unsigned white, unsigned black) {
  GameHeader h;
  h.setYear(1995);
  h.setWhiteElo(white);
  h.setBlackElo(black);
  return h;
}

// The rule as the scan applies it: to the players text split at its first
// '-' (a text without one is not checked).
mender::GameCheck checkFor(const mender::CoveredNames& covered, const GameHeader& h,
                           std::string_view players) {
  gamebase::PlayerNames names;
  if (!gamebase::splitPlayers(players, names)) return {};
  return mender::checkGame(covered, h, names);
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
    mender::GameCheck check = checkFor(covered, c.header, c.players);
    EXPECT_EQ(check.white.rating, c.white) << c.players;
    EXPECT_EQ(check.black.rating, c.black) << c.players;
  }
}

TEST(CheckGame, ANegativeLimitChecksEveryRatingButNoMissingOne) {
  mender::CoveredNames covered;
  covered.lowestRating = -1;
  mender::GameCheck check = checkFor(covered, rated(0, 1605), "A-B");
  EXPECT_EQ(check.white.rating, 0u);
  EXPECT_EQ(check.black.rating, 1605u);
}

TEST(ApplyCheck, ClearsOnlyTheReportedSides) {
  mender::CoveredNames covered;
  covered.lowestRating = 2600;
  GameHeader h = rated(2700, 2650);
  h.bytes[11] = 0xC5;
  GameHeader before = h;
  mender::GameCheck check = checkFor(covered, h, "A-B");
  check.black = {};
  ASSERT_TRUE(mender::applyCheck(check, h));
  EXPECT_EQ(h.whiteElo(), 0u);
  for (unsigned b = 0; b < gamebase::kHeaderBytes; ++b) {
    if (b == 8) continue;
    EXPECT_EQ(h.bytes[b], before.bytes[b]) << b;
  }
  EXPECT_FALSE(mender::applyCheck(mender::GameCheck{}, h));
}

TEST(AppendReportLine, WritesWhatPrintfWrites) {
  const std::string_view names[] = {"Kasparov,G", "", std::string_view("Ab\0cd", 5)};
  const std::string_view sources[] = {"Linares", "", std::string_view("S\0T", 3)};
  const uint32_t games[] = {0, 41, 2147483647u, 2147483648u, 4294967295u};
  const unsigned ratings[] = {1605, 2875};
  for (std::string_view name : names)
    for (std::string_view source : sources)
      for (uint32_t game : games)
        for (unsigned rating : ratings) {
          const std::string nameText(name), sourceText(source);
          char expected[160];
          const int n = std::snprintf(expected, sizeof expected, "%d) %d %s : %s\n", int(game),
                                      int(rating), nameText.c_str(), sourceText.c_str());
          std::string text = "before|";
          mender::appendReportLine(text, game, {name, rating}, source);
          EXPECT_EQ(text, "before|" + std::string(expected, size_t(n)))
              << game << " " << rating << " " << name.size() << " " << source.size();
        }
  std::string text;
  mender::appendReportLine(text, 5, {"Kasparov,G", 0}, "Linares");
  EXPECT_EQ(text, "");
}

}  // namespace
