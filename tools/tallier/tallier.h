// TALLIER: counts games, wins, draws and losses per player name over every
// database named on the command line and prints one table, the most active
// players first.
#pragma once

#include <vector>

#include "run_context.h"
#include "game_database.h"
#include "large_array.h"
#include "player_table.h"
#include "shared_names.h"
#include "thread_counts.h"

namespace tallier {

/// The counting threads' own tables for one database: each thread's names
/// with their counters, each name linked to its shared record.
struct CountingTables {
  // The first memory of every thread's table, side by side in one block: a
  // few huge pages cost less to clear than the scattered small pages of
  // separate blocks cost to fault in, one by one.
  gamebase::LargeBlock firstTables;
  std::vector<ThreadCounts> perThread;
};

/// Counts every game of the open database `db` into `players`, printing the
/// games-reported line and the progress lines. `shared` holds every name
/// met and `gamesBefore` counts the games of the databases before this one;
/// keep both for the whole run. `tables` is replaced by the tables of this
/// database's threads (its counts already summed into `players`).
void countDatabase(gamebase::RunContext& context, const gamebase::GameDatabase& db, PlayerTable& players, SharedNames& shared,
                   uint64_t& gamesBefore, CountingTables& tables);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace tallier
