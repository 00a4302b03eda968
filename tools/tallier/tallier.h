// TALLIER: counts games, wins, draws and losses per player name over every
// database named on the command line and prints one table, the most active
// players first.
#pragma once

#include "game_database.h"
#include "shared_names.h"
#include "player_table.h"

namespace tallier {

/// Counts every game of the open database `db` into `players`, printing the
/// games-reported line and the progress lines. `shared` holds every name
/// met and `gamesBefore` counts the games of the databases before this one;
/// keep both for the whole run.
void countDatabase(const gamebase::GameDatabase& db, PlayerTable& players, SharedNames& shared,
                   uint64_t& gamesBefore);

/// The whole program: arguments as main receives them; returns the exit status.
int run(int argc, char** argv);

}  // namespace tallier
