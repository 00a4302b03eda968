// What SHEARER does to one game: whether the game is left out, and the
// rebuilt game without the stripped elements.
#pragma once

#include <cstdint>
#include <string>

#include "game_database.h"
#include "record_encoder.h"
#include "options.h"

namespace shearer {

/// Why a game is left out before it is looked at further.
enum class Skip { None, ChecksumError, Partial, StartPosition, Deleted };

/// The first rule that leaves the game out, in this order: a failed
/// checksum, no game result (with skip lines), a start position (with skip
/// start positions), the deleted flag (with skip deleted).
Skip skipReason(const gamebase::GameHeader& header, const Options& options);

/// Cuts the source text at its first '[' and trims white space (space, tab,
/// line feed, vertical tab, form feed, carriage return) from both ends of
/// what is left. A text without '[' is left exactly as it is.
void cutAnnotator(char* source);

/// A game rebuilt from its decoded parts, ready for `gamebase::encodeRecord`.
struct RebuiltGame {
  gamebase::GameHeader header;  // with the new lengths
  uint8_t text[128];            // players text followed by source text
  uint8_t moves[65536];         // descrambled
  const uint8_t* annotation;    // inside the input record, or null when left out
  const uint8_t* startPosition;  // inside the input record, or null when none

  /// The blocks to encode under `header`: text and moves plain.
  gamebase::RecordParts parts() const {
    return {.text = text, .moves = moves, .annotation = annotation, .startPosition = startPosition};
  }
};

/// Rebuilds `game` with the elements `options` strip, its texts and moves
/// decoded. Returns false when variations are stripped and the game's
/// variation markers do not balance.
bool rebuildGame(const gamebase::RecordView& game, const Options& options, RebuiltGame& out);

/// Appends the copy of `game` that `options` make to `out`: the game as
/// `rebuildGame` makes it, encoded (`scratch` holds it meanwhile). Sets
/// `length` to the copy's length. Returns false, with `out` as it was, when
/// variations are stripped and their markers do not balance.
bool shearGame(const gamebase::RecordView& game, const Options& options, RebuiltGame& scratch,
               std::string& out, uint32_t& length);

}  // namespace shearer
