// TALLIER: counts games, wins, draws and losses per player name over every
// database named on the command line and prints one table, the most active
// players first.
#pragma once

#include "game_database.h"
#include "name_counts.h"
#include "player_table.h"

namespace tallier {

/// Counts every game of the open database `db` into `players`, printing the
/// games-reported line and the progress lines. `seen` holds the names of
/// `players` in the same order, for fast look-ups; keep it for the whole run.
void countDatabase(const gamebase::GameDatabase& db, PlayerTable& players, NameCounts& seen);

/// The whole program: arguments as main receives them; returns the exit status.
int run(int argc, char** argv);

}  // namespace tallier
