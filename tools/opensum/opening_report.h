// The opening report: a row per opening code that has scored games, the
// summary row and the count of games left unscored.
#pragma once

#include <cstdio>

#include "opening_stats.h"

namespace opensum {

/// The printed values of one row, each rounded to single precision.
struct RowValues {
  float share = 0;        // percent of all scored games
  float win = 0;          // percent of the row's games won by the scored side
  float loss = 0;
  float draw = 0;
  float score = 0;        // win + draw / 2
  float performance = 0;  // mean of result minus expectation over rated games, in percent
  float length = 0;       // mean move count
};

/// The values of the row of `tally` (which has scored games) among
/// `scoredGames` scored over all codes.
RowValues rowValues(const OpeningTally& tally, uint32_t scoredGames);

/// Writes the report of `stats` to `out`: an empty line, the header, the
/// separator, the rows in code order, the separator, the summary row when
/// any game was scored, and the count of games not scored.
void printReport(FILE* out, const OpeningStats& stats);

}  // namespace opensum
