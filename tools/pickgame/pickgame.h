// PICKGAME: copies the games of one or more databases that satisfy the search
// criteria into one new database, PICKGAME.CBF/.CBI, and on request marks the
// exported games deleted in the databases they came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_context.h"
#include "database_writer.h"
#include "game_database.h"
#include "search_criteria.h"

namespace pickgame {

/// Names of the output database in the current directory.
inline constexpr char kOutputGames[] = "PICKGAME.CBF";
inline constexpr char kOutputIndex[] = "PICKGAME.CBI";

/// What the run keeps from the first database to the summary.
struct RunState {
  SearchCriteria criteria;
  gamebase::DatabaseWriter output;
  int exportedCount = 0;       // over all databases of the run
  uint64_t scannedCount = 0;   // game counts of all databases opened
  std::vector<uint32_t> toDelete;  // exported games of the open database
};

/// Scans the open database `db`: prints its games-reported line and progress
/// lines, appends every matching game's stored record unchanged to the output
/// and, when the run deletes what it exports, then marks the exported games
/// deleted in `db` once their copies have reached the output file. Damaged
/// games are reported and left alone.
void scanDatabase(gamebase::RunContext& context, gamebase::GameDatabase& db, RunState& state);

/// The output file that reading the database `name` would also read (the
/// same file on disk as PICKGAME.CBF or PICKGAME.CBI), or nullptr when the
/// database is none of them.
const char* clashWithOutput(const std::string& name);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace pickgame
