// The score that decides which of two copies of a game is kept: it rewards
// what a copy carries beyond the bare moves.
#pragma once

#include <cstdint>

#include "header.h"
#include "weights.h"

namespace twinhunt {

/// The score of a game from its header as stored. All arithmetic is done
/// modulo 65536 and the result read as a signed 16-bit number, so large
/// weights wrap around.
int16_t gameScore(const gamebase::GameHeader& header, const ScoreWeights& weights);

}  // namespace twinhunt
