// LINEUP: writes a copy of a database with its games in the order of a key
// list, as LINEUP.CBF / LINEUP.CBI in the current folder.
#pragma once

#include "run_context.h"

namespace lineup {

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace lineup
