#include "signature.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "crc.h"
#include "game_scan.h"
#include "parallel_for.h"
#include "score.h"
#include "stable_sort.h"

namespace twinhunt {

using gamebase::GameHeader;
using gamebase::RecordView;

namespace {

// The scan counts the games it enters per block of this many games, so that
// the list of entered games can be written a block at a time on the threads.
constexpr uint32_t kCountedBlock = 4096;
// The threads' work areas lie whole pages apart.
constexpr size_t kWorkStride = (kMoveWorkArea + 4095) & ~size_t(4095);

// The first eight bytes of the entry's byte image as a word that compares
// like them, the first byte most significant.
uint64_t leadingKey(const SignatureEntry& e) {
  return uint64_t(__builtin_bswap32(e.mainLineCrc)) << 32 | __builtin_bswap32(e.fullCrc);
}

// What one thread of the scan counts, and its work area.
struct alignas(64) IndexTally {
  uint32_t entered = 0, deleted = 0, startPosition = 0, checksum = 0;
  uint32_t* enteredPerBlock = nullptr;
  uint8_t* work = nullptr;
};

// Takes room for n slots; prints the allocation line, or the message that
// the room cannot be had.
bool allocateSlots(gamebase::RunContext& context, SignatureIndex& index, uint32_t n) {
  // The slots are written before they are read, and go back to the run's
  // memory for the stages after the sort.
  if (!index.slots.allocateUninitialized(n, &context.memory()) || !index.isEntered.allocate(n)) {
    std::fprintf(stderr, "\nOut of memory allocating game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(n) * sizeof(SignatureEntry));
    return false;
  }
  index.slotCount = n;
  std::fprintf(stderr, "Allocated %u Kilobytes for index\n", n / 64);
  return true;
}

// Writes the places of the entered games into `index.entered`, each block of
// slots at the place its count gives, on the threads.
bool listEntered(gamebase::RunContext& context, unsigned threads, SignatureIndex& index,
                 std::vector<uint32_t>& blockStart) {
  if (!index.entered.allocateUninitialized(index.entryCount, &context.memory())) return false;
  uint32_t sum = 0;
  for (uint32_t& start : blockStart) sum += std::exchange(start, sum);
  const uint32_t blocks = uint32_t(blockStart.size());
  const uint8_t* isEntered = index.isEntered.data();
  uint32_t* entered = index.entered.data();
  gamebase::forEachPart(context, threads, [&](unsigned part) {
    const uint32_t from = uint32_t(uint64_t(blocks) * part / threads);
    const uint32_t to = uint32_t(uint64_t(blocks) * (part + 1) / threads);
    for (uint32_t b = from; b < to; ++b) {
      uint32_t* out = entered + blockStart[b];
      const uint32_t end = std::min<uint64_t>(uint64_t(b + 1) * kCountedBlock, index.slotCount);
      for (uint32_t i = b * kCountedBlock; i < end; ++i)
        if (isEntered[i]) *out++ = i;
    }
  });
  index.isEntered.release();
  return true;
}

}  // namespace

MoveChecksums moveChecksums(const RecordView& game, uint8_t* work) {
  const gamebase::MovesAndMainLine found = gamebase::readMainLine(game, work);
  // A block without variations and comment marks is its own main line.
  if (found.mainLine == found.moves && found.mainLineLength == found.length) {
    const uint32_t full = signatureCrc(found.moves, found.length);
    return {full, full};
  }
  const CrcPair sums =
      signatureCrcPair(found.moves, found.length, found.mainLine, found.mainLineLength);
  return {sums.first, sums.second};
}

SignatureEntry signatureOf(const RecordView& game, uint32_t gameNumber,
                           const ScoreWeights& weights, uint8_t* work) {
  const MoveChecksums sums = moveChecksums(game, work);
  return SignatureEntry{sums.mainLine, sums.full, gameNumber, gameScore(game.header, weights),
                        uint16_t(game.header.year())};
}

bool buildSignatureIndex(gamebase::RunContext& context, const gamebase::GameDatabase& db,
                         const ScoreWeights& weights, SignatureIndex& index) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  index = SignatureIndex{};
  // Only games with an index entry can enter, which keeps a damaged entry 0
  // from asking for room the files could never fill.
  if (!allocateSlots(context, index, std::min(n, db.indexedGameCount()))) return true;

  gamebase::GameScan scan(context, db, n);
  const unsigned workers = scan.workers();
  gamebase::LargeBlock workAreas;
  if (!workAreas.allocateUninitialized(workers * kWorkStride)) {
    std::fprintf(stderr, "\nOut of memory allocating work areas (require %lu bytes)!\n",
                 static_cast<unsigned long>(workers * kWorkStride));
    return false;
  }
  const uint32_t blocks = index.slotCount / kCountedBlock + 1;
  std::vector<uint32_t> perBlock(size_t(workers) * blocks, 0);
  std::vector<IndexTally> tallies(workers);
  for (unsigned t = 0; t < workers; ++t) {
    tallies[t].enteredPerBlock = perBlock.data() + size_t(t) * blocks;
    tallies[t].work = static_cast<uint8_t*>(workAreas.data()) + t * kWorkStride;
  }
  // Each entry goes straight to its game's place: nothing is left for the
  // calling thread to do in game order.
  SignatureEntry* slots = index.slots.data();
  uint8_t* isEntered = index.isEntered.data();
  std::vector<uint32_t> blockStart(blocks, 0);
  scan.reduce(
      std::span<IndexTally>(tallies),
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](IndexTally& tally, uint32_t i, const RecordView& game) {
        const GameHeader& h = game.header;
        if (!h.checksumValid()) {
          ++tally.checksum;
        } else if (h.hasStartPosition()) {
          ++tally.startPosition;
        } else if (h.isDeleted()) {
          ++tally.deleted;
        } else {
          slots[i] = signatureOf(game, i + 1, weights, tally.work);
          isEntered[i] = 1;
          ++tally.entered;
          ++tally.enteredPerBlock[i / kCountedBlock];
        }
      },
      [&](const IndexTally& tally) {
        index.entryCount += tally.entered;
        index.skippedChecksum += tally.checksum;
        index.skippedStartPosition += tally.startPosition;
        index.skippedDeleted += tally.deleted;
        for (uint32_t b = 0; b < blocks; ++b) blockStart[b] += tally.enteredPerBlock[b];
      });
  if (listEntered(context, workers, index, blockStart)) return true;
  std::fprintf(stderr, "\nOut of memory listing the index (require %lu bytes)!\n",
               static_cast<unsigned long>(index.entryCount) * 4);
  return false;
}

bool sortSignatureIndex(gamebase::RunContext& context, unsigned threads,
                        const SignatureEntry* slots, uint32_t* order, uint32_t count) {
  // The second word is the game number's image alone: it is the slot's
  // place plus one, known without reading the slot, and as no two entries
  // share it, the score and year behind it never decide.
  auto fill = [slots](gamebase::SortEntry* entries, size_t n, unsigned level) {
    if (level == 0) {
      for (size_t k = 0; k < n; ++k) entries[k].key = leadingKey(slots[entries[k].item]);
    } else {
      for (size_t k = 0; k < n; ++k) entries[k].key = uint64_t(__builtin_bswap32(entries[k].item + 1)) << 32;
    }
  };
  return gamebase::sortStable(context, threads, order, count, 2, fill);
}

}  // namespace twinhunt
