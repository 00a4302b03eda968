/*
 * Counts results by rating difference and prints them as percentages beside the Elo prediction.
 * addGame fills one set of bins and addBins merges sets filled separately. Only printTable turns
 * counts into percentages, so merging works on whole numbers and its order does not matter.
 */
#include "difference_bins.h"

#include <cmath>

namespace oddsgap {

bool addGame(DifferenceBins& bins, const gamebase::GameHeader& header) {
  const int white = int(header.whiteElo()), black = int(header.blackElo());
  if (white == 0 || black == 0) return false;
  const int difference = white - black;
  if (difference < -kLargestDifference || difference > kLargestDifference) return false;
  // Adding 400 first keeps the dividend from being negative: -5 gives 395 / 5 = 79, 0 gives 80 and
  // +400 gives 160, the last bin.
  const int bin = (difference + kLargestDifference) / kBinWidth;
  switch (header.result()) {
    case 2: ++bins.whiteWins[bin]; break;
    case 1: ++bins.draws[bin]; break;
    case 0: ++bins.blackWins[bin]; break;
    // Leaving before countedGames is raised keeps it equal to the sum of the three columns.
    default: return false;
  }
  ++bins.countedGames;
  return true;
}

void addBins(DifferenceBins& bins, const DifferenceBins& part) {
  for (int k = 0; k < kBinCount; ++k) {
    bins.whiteWins[k] += part.whiteWins[k];
    bins.draws[k] += part.draws[k];
    bins.blackWins[k] += part.blackWins[k];
  }
  bins.countedGames += part.countedGames;
}

double predictedScore(int difference) {
  const float factor = 0.0025f;
  return (1.0 - 1.0 / (1.0 + std::pow(10.0, difference * double(factor)))) * 100.0;
}

void printTable(FILE* out, const DifferenceBins& bins) {
  std::fprintf(out, "Delta  Win%%   Draw%%  Lose%% Score%% Theory%% Games\n");
  std::fprintf(out, "===============================================\n");
  for (int k = 0; k < kBinCount; ++k) {
    const int difference = -kLargestDifference + kBinWidth * k;
    const uint32_t games = bins.whiteWins[k] + bins.draws[k] + bins.blackWins[k];
    float win = 0, draw = 0, loss = 0, score = 0;
    // An empty bin keeps its zeros, as 0.0 / 0 would print as not a number.
    if (games != 0) {
      win = float(double(bins.whiteWins[k]) / games * 100);
      draw = float(double(bins.draws[k]) / games * 100);
      loss = float(double(bins.blackWins[k]) / games * 100);
      score = float((bins.draws[k] * 0.5 + bins.whiteWins[k]) / games * 100);
    }
    std::fprintf(out, "%4d, %5.1f, %5.1f, %5.1f, %5.1f, %5.1f,  %u\n", difference, double(win),
                 double(draw), double(loss), double(score), predictedScore(difference), games);
  }
}

}  // namespace oddsgap
