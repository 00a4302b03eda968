// REINDEX: rebuilds a database from its games file alone, into
// REINDEX.CBF/REINDEX.CBI: every record found whole is written, in the
// order of the old index where it still names the record, and the report
// says what was found and what was left out.
#pragma once

#include "record_recovery.h"
#include "run_context.h"

namespace reindex {

/// Prints the report's closing lines: the games written (or, in practice
/// mode, that would be), the games the old index did not know, its entries
/// that pointed at no game or at a game named before, and the stale
/// checksums kept.
void printSummary(const gamebase::Recovery& recovery, bool practice);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace reindex
