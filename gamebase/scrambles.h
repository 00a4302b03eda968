// The two scrambles under which a record's texts and moves are stored, each
// its own inverse: every byte is XORed with a key that runs down from the
// block's last byte, multiplied by 3 (texts) or 7 (moves) at every step.
// One key table per scramble serves every reader and writer of the suite;
// `reference` holds the byte-by-byte forms the tests compare them with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "header.h"

namespace gamebase {

/// Applies the text scramble to the playersLength + sourceLength bytes of
/// `text` (players text followed by source text). Its own inverse.
void scrambleText(const GameHeader& header, uint8_t* text);

/// Applies the text scramble to the playersLength bytes of `players`, the
/// players text alone, as `scrambleText` does to them in front of the
/// source: so a program that reads only the players leaves the source be.
void scramblePlayers(const GameHeader& header, uint8_t* players);

/// The same for the sourceLength bytes of `source`, the source text alone.
void scrambleSource(const GameHeader& header, uint8_t* source);

/// Descrambles the stored text at `stored` (the bytes behind the header, of
/// which `available` may be read) into `out`, sixteen bytes at a time: the
/// first `window` bytes of `out` (64 or 128) are written, of which the
/// text's own (playersLength + sourceLength, less than 128) are its plain
/// bytes and the rest hold nothing of use. `out` is 16-byte aligned.
void descrambleTextWindow(const GameHeader& header, const uint8_t* stored, size_t available,
                          uint8_t* out, unsigned window);

/// Applies the move scramble to the moveBlockLength bytes of `moves`.
/// Byte 0 is never changed. Its own inverse.
void scrambleMoves(const GameHeader& header, uint8_t* moves);

/// Copies the stored move block that `header` describes from `stored` into
/// `out`, descrambled, sixteen bytes at a time (`out` has room for the
/// block and 16 bytes more). Returns whether some byte of the block has its
/// top bit set: a block without one holds no variation marker and no
/// comment mark.
bool descrambleMovesInto(const GameHeader& header, const uint8_t* stored, uint8_t* out);

/// Copies the `n` bytes of a short stored text (under 128) in pieces of
/// fixed size, the last one overlapping the one before: a copy of the text's
/// own length compiles to a slow string instruction. Reads and writes only
/// the n bytes.
void copyTextBytes(uint8_t* to, const uint8_t* from, unsigned n);

namespace reference {
/// The scrambles byte by byte, as the format defines them.
void scrambleText(const GameHeader& header, uint8_t* text);
void scrambleMoves(const GameHeader& header, uint8_t* moves);
}  // namespace reference

}  // namespace gamebase
