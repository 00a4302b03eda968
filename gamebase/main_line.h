// The editing of a decoded move block: variations removed, comment marks
// cleared, and the main line (both at once) that tells two copies of a game
// apart. The quick forms work a word or sixteen bytes at a time; `reference`
// holds the byte-by-byte forms the format describes, which the tests and the
// fuzz target compare them with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_database.h"
#include "header.h"

namespace gamebase {

/// Removes every variation (a run from a byte 255 to the byte 128 that
/// closes it, nested ones with it) from a descrambled move block and stores
/// the new length in the header. Returns whether the variation markers
/// balanced; the block is edited either way.
bool stripVariations(GameHeader& header, uint8_t* moves);

/// Clears the comment mark of every move of a descrambled move block (the
/// top bit of every byte other than 255 and 128) and sets the header's
/// annotation length to 0.
void stripCommentMarkers(GameHeader& header, uint8_t* moves);

/// Reduces the `length` descrambled move bytes at `moves` in place to the
/// main line and returns its length: the bytes that stripVariations and then
/// stripCommentMarkers leave, also for unbalanced markers.
unsigned extractMainLine(uint8_t* moves, unsigned length);

/// The room `readMainLine` needs for a block of `length` bytes: the
/// descrambled block and its main line, each with some padding.
constexpr size_t mainLineWorkBytes(size_t length) { return 2 * length + 48; }

/// A game's descrambled move block and its main line, both in the caller's
/// work area (the main line may be the block itself).
struct MovesAndMainLine {
  const uint8_t* moves;
  unsigned length;
  const uint8_t* mainLine;
  unsigned mainLineLength;
};

/// Descrambles the move block of `game` into `work` (mainLineWorkBytes of
/// its length) and finds its main line. The record is not changed.
MovesAndMainLine readMainLine(const RecordView& game, uint8_t* work);

namespace reference {
bool stripVariations(GameHeader& header, uint8_t* moves);
void stripCommentMarkers(GameHeader& header, uint8_t* moves);
/// The main line as the two editing operations above leave it.
unsigned extractMainLine(uint8_t* moves, unsigned length);
}  // namespace reference

}  // namespace gamebase
