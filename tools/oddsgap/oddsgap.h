// ODDSGAP: White's results per rating difference over every database named
// on the command line, beside the score the rating model predicts.
#pragma once

#include "difference_bins.h"
#include "game_database.h"
#include "run_context.h"

namespace oddsgap {

/// Enters every game of the open database `db` into `bins`, printing the
/// games-reported line and the progress lines. Only headers are decoded.
void processDatabase(gamebase::RunContext& context, const gamebase::GameDatabase& db,
                     DifferenceBins& bins);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace oddsgap
