// UNDELETE: takes deletion marks back in place, header by header: every
// mark of the databases named, or only those that one TWINHUNT run set, as
// its report names them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "run_context.h"

namespace undelete {

/// Reads one line of a TWINHUNT report, without its line end: a pair line
/// "K (s) vs C (s) Delete N", where N is K or C, gives the deleted game N
/// (counted from 1). Any other line (the separators among them) gives
/// nothing and returns false.
bool readPairLine(std::string_view line, uint32_t& deleted);

/// The games that the complete lines of a report name deleted, in the
/// order of the lines. A last line without its line end (a report cut
/// short) is passed over.
std::vector<uint32_t> deletedGamesOfReport(std::string_view report);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace undelete
