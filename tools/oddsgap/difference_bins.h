// White's results binned by rating difference, from -400 to +400 in steps of
// 5 points, beside the score the Elo model predicts for each difference.
#pragma once

#include <cstdint>
#include <cstdio>

#include "header.h"

namespace oddsgap {

constexpr int kLargestDifference = 400;
constexpr int kBinWidth = 5;
constexpr int kBinCount = 2 * kLargestDifference / kBinWidth + 1;  // 161

/// Bin k stands for the difference -400 + 5 * k, White's rating minus Black's.
struct DifferenceBins {
  uint32_t whiteWins[kBinCount] = {};
  uint32_t draws[kBinCount] = {};
  uint32_t blackWins[kBinCount] = {};
  uint32_t countedGames = 0;
};

/// Enters the game of `header` into its bin. Only games with both ratings,
/// a difference within +-400 and a result of 0, 1 or 2 count; returns
/// whether the game was counted.
bool addGame(DifferenceBins& bins, const gamebase::GameHeader& header);

/// Adds the counts of `part` to `bins`.
void addBins(DifferenceBins& bins, const DifferenceBins& part);

/// White's expected score in percent for the rating difference `difference`:
/// (1 - 1 / (1 + 10^(difference * 0.0025))) * 100, the factor in single
/// precision.
double predictedScore(int difference);

/// Writes the header, the separator and all 161 rows, bin 0 first.
void printTable(FILE* out, const DifferenceBins& bins);

}  // namespace oddsgap
