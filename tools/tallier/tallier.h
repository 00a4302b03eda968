// TALLIER: counts games, wins, draws and losses per player name over every
// database named on the command line and prints one table, the most active
// players first.
#pragma once

#include "run_context.h"

namespace tallier {

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace tallier
