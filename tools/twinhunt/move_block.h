// The two checksums of a game's move block: of the whole block as stored
// (descrambled) and of its main line, without variations and comment marks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinhunt {

struct MoveChecksums {
  uint32_t full;
  uint32_t mainLine;
};

/// The room `moveChecksums` needs for a block of `length` bytes: the
/// descrambled block and its main line, each with some padding.
constexpr size_t moveWorkBytes(size_t length) { return 2 * length + 48; }

/// Descrambles the `length` stored move bytes at `stored` into `work` (the
/// move scramble, keyed by `keyByte`, byte 3 of the decoded header) and
/// returns the checksums of the whole block and of its main line. `work`
/// holds at least `moveWorkBytes(length)` bytes.
MoveChecksums moveChecksums(const uint8_t* stored, unsigned length, uint8_t keyByte, uint8_t* work);

/// Reduces the `length` descrambled move bytes at `moves` in place to the
/// main line and returns its length: the same bytes that removing the
/// variations (`gamebase::stripVariations`) and then the comment marks
/// (`gamebase::stripCommentMarkers`) leave, also for unbalanced markers.
unsigned extractMainLine(uint8_t* moves, unsigned length);

}  // namespace twinhunt
