/*
 * Turns the tallies of an OpeningStats into the printed report. printReport walks the slots in
 * order, has rowValues work out each row that has scored games, and adds up the rated counts of
 * those rows for the summary. The other summary figures come from the run totals, which the caller
 * must have kept in step with the slots.
 */
#include "opening_report.h"

namespace opensum {

namespace {

// This is passed to fprintf as the format itself, so it must not contain a percent sign.
const char kSeparator[] = "==================================================================\n";

// `whole` must not be 0; printReport makes sure of that before each use.
float percentOf(uint32_t part, uint32_t whole) { return float(double(part) / whole * 100); }

}  // namespace

RowValues rowValues(const OpeningTally& tally, uint32_t scoredGames) {
  const uint32_t count = tally.scored;
  RowValues v;
  v.share = percentOf(count, scoredGames);
  v.win = percentOf(tally.wins, count);
  v.loss = percentOf(tally.losses, count);
  v.draw = percentOf(tally.draws, count);
  // The score is built from the already rounded percentages: 50 + 25 * 0.5 = 62.5.
  v.score = float(double(v.win) + double(v.draw) * 0.5);
  // A row can have scored games and no rated one, so this division needs its own guard.
  v.performance = tally.rated ? float(tally.excessSum / tally.rated * 100) : 0.0f;
  v.length = float(double(tally.moveSum) / count);
  return v;
}

void printReport(FILE* out, const OpeningStats& stats) {
  const uint32_t scoredGames = stats.scoredGames();
  std::fprintf(out, "\n");
  std::fprintf(out, "ECO  Count     %%     Win    Lose   Draw   Score  Rated Perf  Len\n");
  std::fprintf(out, kSeparator);
  uint32_t ratedShown = 0;
  for (unsigned slot = 0; slot < kOpeningSlots; ++slot) {
    const OpeningTally& tally = stats.slots[slot];
    if (tally.scored == 0) continue;
    char code[8];
    // Slots count from 0 and opening codes from 1, so slot 0 prints as A00.
    gamebase::ecoText(slot + 1, code);
    RowValues v = rowValues(tally, scoredGames);
    std::fprintf(out, "%s %6u  %6.2f%% %5.1f%% %5.1f%% %5.1f%% %5.1f%% %4u %5.1f%%  %5.2f\n", code,
                 tally.scored, double(v.share), double(v.win), double(v.loss), double(v.draw),
                 double(v.score), tally.rated, double(v.performance), double(v.length));
    ratedShown += tally.rated;
  }
  std::fprintf(out, kSeparator);
  if (scoredGames != 0) {
    float win = percentOf(stats.totalWins, scoredGames);
    float loss = percentOf(stats.totalLosses, scoredGames);
    float draw = percentOf(stats.totalDraws, scoredGames);
    float score = float(double(win) + double(draw) * 0.5);
    std::fprintf(out, "%s %6u  %6.2f%% %5.1f%% %5.1f%% %5.1f%% %5.1f%% %4u\n", "ALL", scoredGames,
                 100.0, double(win), double(loss), double(draw), double(score), ratedShown);
  }
  // With a player pattern a game can be scored for both sides, so this
  // difference may be negative.
  std::fprintf(out, "\n%lld additional games not scored\n",
               (long long)stats.totalGames - (long long)scoredGames);
}

}  // namespace opensum
