// The eight scoring weights and the configuration file that sets them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace twinhunt {

/// Weights of the game score; each is a signed 16-bit number.
struct ScoreWeights {
  int16_t variationBonus = 3;
  int16_t commentsBonus = 1;
  int16_t playersBonus = 1;
  int16_t sourceBonus = 1;
  int16_t yearBonus = 8;
  int16_t eloBonus = 4;
  int16_t resultBonus = 8;
  int16_t ecoBonus = 1;
};

/// Applies one configuration line "Name=value": the text before the first
/// '=' must equal a weight name up to letter case (blanks count), the value
/// is read as atoi does and kept in 16 bits. Returns whether a weight was set.
bool applyWeightLine(const char* line, ScoreWeights& weights);

/// Reads every line of `file` (in pieces of at most 254 bytes, each taken as
/// a line) into `weights`; later lines win.
void readWeights(FILE* file, ScoreWeights& weights);

/// Prints "Weights are:" and one "Name=value" line per weight, in the fixed
/// order, followed by an empty line.
void printWeights(const ScoreWeights& weights, FILE* out);

}  // namespace twinhunt
