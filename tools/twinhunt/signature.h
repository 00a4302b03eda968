// The signature index: one 16-byte entry per usable game, holding checksums
// of its main line and of its whole move block, its number, score and year,
// sorted so that games with the same main line lie next to each other.
#pragma once

#include <cstdint>

#include "game_database.h"
#include "large_array.h"
#include "main_line.h"
#include "run_context.h"
#include "weights.h"

namespace twinhunt {

/// One game of the index. Its byte image (each field least significant byte
/// first) is what the index is sorted by.
struct SignatureEntry {
  uint32_t mainLineCrc;  // the move block without variations and comment marks
  uint32_t fullCrc;      // the whole move block as stored, descrambled
  uint32_t gameNumber;   // 1-based number in the database
  int16_t score;
  uint16_t year;  // 0 when the game has none
};
static_assert(sizeof(SignatureEntry) == 16);

/// The index as the scan leaves it: game i's entry at `slots[i]`, when it
/// has one, and the places of the games that have one, in game order, in
/// `entered`. `isEntered[i]` says which, until `entered` is written.
struct SignatureIndex {
  gamebase::LargeArray<SignatureEntry> slots;
  gamebase::LargeArray<uint8_t> isEntered;
  uint32_t slotCount = 0;
  gamebase::LargeArray<uint32_t> entered;
  uint32_t entryCount = 0;
  uint32_t skippedDeleted = 0;
  uint32_t skippedStartPosition = 0;
  uint32_t skippedChecksum = 0;
};

/// Size of the work area that `signatureOf` needs: room for the largest move
/// block and its main line.
constexpr size_t kMoveWorkArea = gamebase::mainLineWorkBytes(65535);

/// The checksums of a game's descrambled move block and of its main line.
struct MoveChecksums {
  uint32_t full;
  uint32_t mainLine;
};

/// The two checksums of the move block of `game`, found in `work`
/// (kMoveWorkArea bytes, or mainLineWorkBytes of the block's length); the
/// record itself is not changed.
MoveChecksums moveChecksums(const gamebase::RecordView& game, uint8_t* work);

/// The entry of one game: its move checksums, score and year.
SignatureEntry signatureOf(const gamebase::RecordView& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work);

/// Scans every game of `db` and fills `index` with the games whose checksum
/// holds and that neither start from a set-up position nor are deleted;
/// counts the others by reason. Prints the games-reported line, the
/// allocation line (or the message that the index cannot be had, leaving it
/// empty) and the progress lines. Returns false, after a message, when the
/// memory for the scan's work areas cannot be had. The index's slots and
/// list go back to the context's memory: `index` must not outlive it.
bool buildSignatureIndex(gamebase::RunContext& context, const gamebase::GameDatabase& db,
                         const ScoreWeights& weights, SignatureIndex& index);

/// Sorts the `count` places in `order` into ascending order of the byte
/// images of their entries in `slots`, on up to `threads` of the context's
/// threads. The entry in slot i is game i's, numbered i + 1, as the scan
/// leaves them. Returns false when the sort's memory cannot be had.
bool sortSignatureIndex(gamebase::RunContext& context, unsigned threads,
                        const SignatureEntry* slots, uint32_t* order, uint32_t count);

}  // namespace twinhunt
