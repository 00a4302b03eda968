/*
 * Fills the score weights from "Name=value" text and lists them again, both through one table that
 * pairs each name with a member pointer, so a new weight needs a row there to be read and printed.
 * readWeights hands each line to applyWeightLine and ignores the result, so lines that set nothing
 * are passed over and weights not mentioned keep their earlier values.
 */
#include "weights.h"

#include <cstring>
#include <string_view>

#include "console.h"
#include "text_input.h"

namespace twinhunt {

namespace {

struct WeightName {
  const char* name;
  int16_t ScoreWeights::*field;
};

// The listing order of the weights.
constexpr WeightName kWeightNames[] = {
    {"VariationBonus", &ScoreWeights::variationBonus},
    {"CommentsBonus", &ScoreWeights::commentsBonus},
    {"PlayersBonus", &ScoreWeights::playersBonus},
    {"SourceBonus", &ScoreWeights::sourceBonus},
    {"YearBonus", &ScoreWeights::yearBonus},
    {"EloBonus", &ScoreWeights::eloBonus},
    {"ResultBonus", &ScoreWeights::resultBonus},
    {"ECOBonus", &ScoreWeights::ecoBonus},
};

// One line of the file, as read with a buffer of this size.
constexpr int kLineBuffer = 255;

}  // namespace

bool applyWeightLine(const char* line, ScoreWeights& weights) {
  const char* equals = std::strchr(line, '=');
  if (!equals) return false;
  std::string_view key(line, size_t(equals - line));
  for (const WeightName& w : kWeightNames) {
    if (gamebase::equalsIgnoringCase(key, w.name)) {
      // The unsigned steps keep just the low 16 bits: 70000 becomes 4464, and 40000 wraps to
      // -25536.
      weights.*w.field = int16_t(uint16_t(unsigned(gamebase::parseInt(equals + 1))));
      return true;
    }
  }
  return false;
}

void readWeights(FILE* file, ScoreWeights& weights) {
  char line[kLineBuffer];
  while (gamebase::readLine(file, line, kLineBuffer)) applyWeightLine(line, weights);
}

void printWeights(const ScoreWeights& weights, FILE* out) {
  std::fprintf(out, "Weights are:\n");
  for (const WeightName& w : kWeightNames) std::fprintf(out, "%s=%d\n", w.name, int(weights.*w.field));
  std::fprintf(out, "\n");
}

}  // namespace twinhunt
