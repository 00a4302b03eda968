// SHEARER: writes a copy of a database without the chosen elements
// (variations, comments, annotator, opening code) and the chosen games
// (deleted, set up from a position, without result), as SHEARER.CBF /
// SHEARER.CBI in the current folder.
#pragma once

#include <cstdint>

#include "database_writer.h"
#include "game_database.h"
#include "run_context.h"
#include "options.h"

namespace shearer {

/// The games left out, by reason.
struct Counters {
  uint32_t startPositions = 0;
  uint32_t partial = 0;
  uint32_t deleted = 0;
  uint32_t checksumErrors = 0;
  uint32_t malformed = 0;
};

/// Copies every game of the open database `db` that is not left out, rebuilt
/// without the stripped elements, to `writer`; prints the games-reported line
/// and the progress lines and counts the games left out. Returns false, after
/// a message, when the threads' work areas cannot be had.
bool shearDatabase(gamebase::RunContext& context, const gamebase::GameDatabase& db,
                   const Options& options, gamebase::DatabaseWriter& writer, Counters& counters);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace shearer
