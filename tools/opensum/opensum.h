// OPENSUM: results, score, rated performance and average length per opening
// code over every database named on the command line, from White's side or
// from the side of one player.
#pragma once

#include <optional>
#include <string_view>

#include "game_database.h"
#include "opening_stats.h"
#include "run_context.h"

namespace opensum {

/// Scores every game of the open database `db` into `stats`, printing the
/// games-reported line and the progress lines. Without a pattern only the
/// headers are decoded.
void processDatabase(gamebase::RunContext& context, const gamebase::GameDatabase& db,
                     OpeningStats& stats,
                     const std::optional<std::string_view>& pattern);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace opensum
