#include "score.h"

namespace twinhunt {

namespace {

// A weight as the 16-bit pattern it is multiplied with.
uint32_t bits(int16_t weight) { return uint16_t(weight); }

}  // namespace

int16_t gameScore(const gamebase::GameHeader& h, const ScoreWeights& w) {
  // Unsigned 32-bit arithmetic keeps every product defined; only the low 16
  // bits of the total are kept.
  uint32_t moves = h.moveBlockLength();
  uint32_t extra = moves + (moves % 2) - 2 * h.moveCount();
  uint32_t score = bits(w.variationBonus) * extra;
  score += bits(w.sourceBonus) * h.sourceLength();
  score += bits(w.playersBonus) * h.playersLength();
  score += bits(w.commentsBonus) * h.annotationLength();
  // A year of 1792 is taken for a wrong one and earns nothing, as none does.
  const unsigned year = h.year();
  if (year != 0 && year != 1792) score += bits(w.yearBonus);
  if (h.whiteElo() != 0) score += bits(w.eloBonus);
  if (h.blackElo() != 0) score += bits(w.eloBonus);
  if (h.result() <= 2) score += bits(w.resultBonus);
  if (h.eco() != 0) score += bits(w.ecoBonus);
  return int16_t(uint16_t(score));
}

}  // namespace twinhunt
