// VERISEAL: checks the header checksum of every game of the databases named
// on the command line and repairs the damaged headers in place.
#pragma once

#include <cstdint>

#include "run_context.h"
#include "game_database.h"

namespace veriseal {

struct RunState {
  bool practice = false;
  int badCount = 0;
  uint64_t checkedGames = 0;
};

/// Checks every game of the open database `db`: prints the games-reported
/// line, the progress lines and one line per bad checksum, and, unless in
/// practice mode, writes each repaired header back.
void checkDatabase(gamebase::RunContext& context, gamebase::GameDatabase& db, RunState& state);

/// Prints the closing lines: "Done!", the bad checksums found or fixed, and
/// the throughput over `seconds`. When a database's repairs did not reach its
/// file (`writeFailed`), nothing is claimed fixed.
void printSummary(const RunState& state, bool writeFailed, float seconds);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace veriseal
