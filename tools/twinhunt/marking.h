// The last stage of a run: setting the deleted flag of the chosen games in
// the database itself.
#pragma once

#include <cstdint>
#include <string>

#include "run_context.h"

namespace twinhunt {

enum class MarkOutcome {
  Marked,       // every listed game was visited (some may have been refused)
  NotOpened,    // the database could not be opened for writing; nothing changed
  WriteFailed,  // the changed headers could not be written back to the file
};

/// Opens the database `name` (as typed) for writing with the random-access
/// hint and marks the listed games deleted, in the order given, each header
/// written back with a fresh checksum. A game with a bad checksum or already
/// deleted is named and left alone, and so is one the files do not hold.
/// Many games to mark have the games file's view mapped in first and their
/// headers written on `threads` threads; what is printed, and the file, are
/// those of one thread.
MarkOutcome markGamesDeleted(gamebase::RunContext& context, const std::string& name, const uint32_t* games, uint32_t count,
                             unsigned threads);

}  // namespace twinhunt
