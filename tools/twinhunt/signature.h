// The signature index: one 16-byte entry per usable game, holding checksums
// of its main line and of its whole move block, its number, score and year,
// sorted so that games with the same main line lie next to each other.
#pragma once

#include <array>
#include <cstdint>

#include "game_database.h"
#include "large_array.h"
#include "move_block.h"
#include "weights.h"
#include "run_context.h"
#include "worker_pool.h"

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

/// The filled index and the games left out of it. The scan leaves game i's
/// entry at entries[i], and all zeros at the place of a game without one;
/// sorted, the `slotCount - entryCount` empty entries come first.
struct SignatureIndex {
  gamebase::LargeArray<SignatureEntry> entries;  // room for every game
  uint32_t slotCount = 0;
  uint32_t entryCount = 0;
  /// How many entries have each value of their first image byte (the low
  /// byte of the main line checksum): the sort's first count, made by the
  /// scan while the entries pass by.
  std::array<uint32_t, 256> leadCounts{};
  uint32_t skippedDeleted = 0;
  uint32_t skippedStartPosition = 0;
  uint32_t skippedChecksum = 0;
};

/// Size of the work area that `signatureOf` needs: room for the largest move
/// block.
constexpr size_t kMoveWorkArea = moveWorkBytes(65535);

/// The entry of one game: checksums of its descrambled move block, before
/// and after removing variations and comment marks, its score and year.
/// `work` holds kMoveWorkArea bytes; the record itself is not changed.
SignatureEntry signatureOf(const gamebase::RecordView& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work);

/// Walks every game of `db` and fills `index` with the games whose checksum
/// holds and that neither start from a set-up position nor are deleted;
/// counts the others by reason. Prints the games-reported line,
/// the allocation line and the progress lines.
void buildSignatureIndex(gamebase::RunContext& context, const gamebase::GameDatabase& db, const ScoreWeights& weights,
                         SignatureIndex& index);

/// True when the byte image of `a` sorts before that of `b`, compared byte by
/// byte as unsigned values.
bool signatureBefore(const SignatureEntry& a, const SignatureEntry& b);

/// Sorts `count` entries into ascending order of their byte images, on the
/// configured number of threads, on `threads` of them or on a pool's.
void sortSignatureIndex(SignatureEntry* entries, uint32_t count);
void sortSignatureIndex(SignatureEntry* entries, uint32_t count, unsigned threads);
void sortSignatureIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool);
/// An index of at most this many bytes is sorted on several threads with a
/// copy of it as scratch room; a larger one in place.
constexpr size_t kSortCopyMost = size_t(32) << 20;

/// The same for an index whose entries (those not all zeros) are counted by
/// first image byte in `leadCounts`, which spares the in-place sort that
/// count; with `copyMost` in place of kSortCopyMost.
void sortSignatureIndex(SignatureEntry* entries, uint32_t count, gamebase::WorkerPool& pool,
                        const std::array<uint32_t, 256>& leadCounts, size_t copyMost = kSortCopyMost);

}  // namespace twinhunt
