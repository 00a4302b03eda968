// TWINHUNT: finds games stored more than once in a database and marks every
// copy but the best one deleted, in place.
#pragma once

#include <string_view>

#include "run_context.h"
#include "duplicates.h"

namespace twinhunt {

/// Reads the level word ("conservative", "liberal", "radical" in any letter
/// case). Returns false for any other word.
bool parseLevel(std::string_view word, DuplicateLevel& level);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace twinhunt
