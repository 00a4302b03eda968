#include "lineup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "console.h"
#include "database_writer.h"
#include "game_sort.h"
#include "game_scan.h"
#include "large_array.h"
#include "parallel.h"
#include "sort_keys.h"

namespace lineup {

using namespace gamebase;

namespace {

const char kDefaultKeys[] = "YSWBR";

void printUsage() {
  std::fprintf(stderr, "Syntax: LINEUP file [keys]\n");
  std::fprintf(stderr, "where \"file\" is a CBF file\n");
  std::fprintf(stderr, "and \"keys\" is one or more of\n\n");
  std::fprintf(stderr, "[W/w]hite\n");
  std::fprintf(stderr, "[B/b]lack\n");
  std::fprintf(stderr, "[S/s]ource\n");
  std::fprintf(stderr, "[Y/y]ear\n");
  std::fprintf(stderr, "[E/e]CO\n");
  std::fprintf(stderr, "[R/r]esult\n");
  std::fprintf(stderr, "[L/l]ength\n\n");
  std::fprintf(stderr, "Capital letters sort in ascending order, lower-case sort descending\n");
  std::fprintf(stderr, "These settings can be combined as in the default setting \"YWBSR\"\n");
}

void printProgress(uint32_t, uint32_t percent) { std::fprintf(stderr, "%2d%%\r", int(percent)); }

// What the reading pass leaves for the sort and the writing pass, by game
// position; `order` holds the positions of the games that could be read.
struct Catalogue {
  LargeArray<uint32_t> order;
  KeyTable keys;
  uint32_t count = 0;
  // Where in the input's view each record read lies (null when it cannot
  // be located there after all), and its length; `copyable` is false when
  // there was no memory for these two.
  LargeArray<const uint8_t*> records;
  LargeArray<uint32_t> lengths;
  bool copyable = false;
};

// The reading pass: stores the key values of every game that can be read,
// on the scan's threads, each game's into its own slots, and where its
// record can be copied from. Returns the number of threads the scan used,
// for the sort and the copy.
unsigned readGames(const GameDatabase& db, uint32_t n, bool needsTexts, Catalogue& catalogue) {
  struct Nothing {};
  GameScan scan(db, n);
  scan.run<Nothing>(
      printProgress,
      [&](const ScanWorker&, uint32_t k, const GameRecord& game, Nothing&) {
        char players[64] = "";
        char source[64] = "";
        if (needsTexts) copyTexts(game, players, source);
        catalogue.keys.store(k, game.header, players, source);
        if (!catalogue.copyable) return true;
        // The record handed over lies in a buffer of the scan; the copy
        // takes the one in the file's view. Locating it here, in file
        // order and on every thread, also maps the view's pages in for the
        // copy, which reads them at random.
        GameRecord inView;
        catalogue.records[k] = db.locate(k, inView) == GameDamage::None ? inView.bytes : nullptr;
        catalogue.lengths[k] = game.length;
        return true;
      },
      [&](uint32_t k, Nothing&) { catalogue.order[catalogue.count++] = k; });
  return scan.workers();
}

// The sorted records are copied in blocks of about this many bytes, each
// gathered in a buffer by a worker thread and written by the calling thread.
constexpr uint32_t kBlockBytes = 1 << 20;

// A block's buffer while it is gathered and written.
struct BlockSlot {
  uint8_t* buffer = nullptr;
  size_t used = 0;
};

// The writing pass: copies the records, unchanged, in sorted order. Their
// lengths in sorted order are found first; then the progress lines and the
// games that cannot be copied after all are known, and so is where every
// record goes in the output. Worker threads gather blocks of consecutive
// records of the sorted list, each fetching its records ahead of their turn,
// and the calling thread writes the blocks in order: the file system takes
// one write to a file at a time anyway, and writes in file order let the
// disk write start behind them. Returns false when the memory for that
// cannot be had.
bool copyGames(const GameDatabase& db, uint32_t n, Catalogue& catalogue, DatabaseWriter& writer,
               unsigned threads) {
  const uint32_t held = db.indexedGameCount();
  LargeArray<uint32_t> copyLengths;
  // One buffer per slot of runInOrder, which has 2 * threads + 1 of them.
  const unsigned slotCount = 2 * threads + 1;
  LargeBlock buffers;
  if (!catalogue.copyable || !copyLengths.allocate(catalogue.count) ||
      !buffers.allocate(size_t(slotCount) * kBlockBytes)) {
    std::fprintf(stderr, "Not enough memory to copy %u games\n", held);
    return false;
  }
  const uint8_t* const* records = catalogue.records.data();
  const uint32_t* lengths = catalogue.lengths.data();

  // The lengths of the records in sorted order, found by the threads; a
  // game that cannot be copied after all stops them short.
  std::atomic<bool> lost{false};
  gamebase::runOnThreads(threads, [&](unsigned t) {
    const uint32_t end = uint32_t(uint64_t(catalogue.count) * (t + 1) / threads);
    for (uint32_t i = uint32_t(uint64_t(catalogue.count) * t / threads); i < end; ++i) {
      const uint32_t k = catalogue.order[i];
      if (k >= held || !records[k]) {
        lost = true;
        return;
      }
      copyLengths[i] = lengths[k];
    }
  });

  // The progress lines, and the games to copy in sorted order, kept at the
  // front of `order`.
  ProgressRule rule(n);
  uint32_t copied = catalogue.count;
  if (!lost) {
    for (uint64_t i = rule.step > 1 ? 1 : UINT64_MAX; i < catalogue.count; i += rule.step)
      printProgress(uint32_t(i), rule.percent(uint32_t(i)));
  } else {
    copied = 0;
    GameRecord game;
    for (uint32_t i = 0; i < catalogue.count; ++i) {
      if (rule.due(i)) printProgress(i, rule.percent(i));
      // A game read whole by the reading pass but not now: the database was
      // changed meanwhile by a program that does not lock it.
      const uint32_t k = catalogue.order[i];
      GameDamage damage = k >= held ? GameDamage::NoIndexEntry : GameDamage::None;
      if (damage == GameDamage::None && !records[k]) damage = db.locate(k, game);
      if (damage != GameDamage::None) {
        reportDamage(k + 1, damage);
        continue;
      }
      catalogue.order[copied] = k;
      copyLengths[copied++] = lengths[k];
    }
  }
  const uint64_t base = writer.reserveRecords(copyLengths.data(), copied);

  struct Block {
    uint32_t first, end;
    uint64_t offset;
  };
  std::vector<Block> blocks;
  uint64_t offset = base;
  for (uint32_t i = 0; i < copied;) {
    Block block{i, i, offset};
    uint64_t bytes = 0;
    while (block.end < copied && (bytes == 0 || bytes + copyLengths[block.end] <= kBlockBytes))
      bytes += copyLengths[block.end++];
    blocks.push_back(block);
    offset += bytes;
    i = block.end;
  }

  std::atomic<unsigned> nextBuffer{0};
  const uint32_t* order = catalogue.order.data();
  gamebase::runInOrder<BlockSlot>(
      threads, blocks.size(),
      [&](uint64_t b, BlockSlot& slot) {
        if (!slot.buffer)
          slot.buffer = static_cast<uint8_t*>(buffers.data()) + size_t(nextBuffer++) * kBlockBytes;
        const Block& block = blocks[b];
        constexpr uint32_t kAhead = 16;
        size_t used = 0;
        for (uint32_t i = block.first; i < block.end; ++i) {
          // Records lie anywhere in the games file: fetch them, and before
          // that their addresses, ahead of their turn.
          if (i + 2 * kAhead < block.end) __builtin_prefetch(&records[order[i + 2 * kAhead]]);
          if (i + kAhead < block.end) {
            const uint8_t* ahead = records[order[i + kAhead]];
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
          }
          const uint32_t length = copyLengths[i];
          // A record larger than the buffer makes a block of its own, and
          // is written straight from where it is.
          if (length > kBlockBytes) continue;
          std::memcpy(slot.buffer + used, records[order[i]], length);
          used += length;
        }
        slot.used = used;
      },
      [&](uint64_t b, BlockSlot& slot) {
        const Block& block = blocks[b];
        if (block.end == block.first + 1 && copyLengths[block.first] > kBlockBytes)
          writer.writeReserved(block.offset, records[order[block.first]],
                               copyLengths[block.first]);
        else if (slot.used > 0)
          writer.writeReserved(block.offset, slot.buffer, slot.used);
      });
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  std::fprintf(stderr, "\n\nLINEUP 0.1a (Mar  2 1996)\n");
  if (argc < 2) {
    printUsage();
    return 1;
  }
  Stopwatch clock;
  KeyList keyList;
  if (!parseSortKeys(argc > 2 ? argv[2] : kDefaultKeys, keyList)) return 1;

  // The output is created while the input is open: the input's lock keeps
  // the output from ever replacing the input itself.
  GameDatabase db;
  if (!db.open(argv[1], true, true)) return 1;
  DatabaseWriter writer;
  if (!writer.create("LINEUP.CBF", "LINEUP.CBI")) return 1;

  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  // Room for the games the index really holds: a damaged entry 0 may claim
  // far more.
  const uint32_t held = db.indexedGameCount();
  Catalogue catalogue;
  if (!catalogue.order.allocate(held) || !catalogue.keys.allocate(keyList, held)) {
    std::fprintf(stderr, "Not enough memory to sort %u games\n", held);
    return 1;
  }
  std::fprintf(stderr, "Allocated %d Kilobytes\n", int(allocationBytes(keyList, held) / 1024));
  // What the copy needs from the reading pass; not essential to the
  // reading itself (see copyGames).
  catalogue.copyable = catalogue.records.allocate(held) && catalogue.lengths.allocate(held);
  std::fprintf(stderr, "Reading games...\n");
  const unsigned threads = readGames(db, n, keyList.needsTexts(), catalogue);

  std::fprintf(stderr, "Sorting games...\n");
  if (!sortGames(catalogue.keys, catalogue.order.data(), catalogue.count, threads)) {
    std::fprintf(stderr, "Not enough memory to sort %u games\n", catalogue.count);
    return 1;
  }
  catalogue.keys.release();

  // The input stays open for the copy: records the reading pass could not
  // hold in memory are copied from its view.
  std::fprintf(stderr, "Writing games...\n");
  if (!copyGames(db, n, catalogue, writer, threads)) return 1;
  db.close();
  catalogue = Catalogue{};
  if (!writer.finish()) return 1;

  const float seconds = clock.elapsedSeconds();
  std::fprintf(stderr, "%d games written\n\n", int(writer.gamesWritten()));
  std::fprintf(stderr, "Elapsed time=%.2f sec\n", double(seconds));
  std::fprintf(stderr, "Throughput=%.0f games/sec\n\n", double(n) / double(seconds));
  std::fprintf(stderr, "Sorted games are in LINEUP.CBF/CBI\n");
  return 0;
}

}  // namespace lineup
