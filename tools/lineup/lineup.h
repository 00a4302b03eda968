// LINEUP: writes a copy of a database with its games in the order of a key
// list, as LINEUP.CBF / LINEUP.CBI in the current folder.
#pragma once

namespace lineup {

/// The whole program: arguments as main receives them; returns the exit status.
int run(int argc, char** argv);

}  // namespace lineup
