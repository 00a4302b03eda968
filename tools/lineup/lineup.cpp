#include "lineup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "database_writer.h"
#include "game_sort.h"
#include "game_scan.h"
#include "progress_rule.h"
#include "large_array.h"
#include "ordered_handoff.h"
#include "parallel_for.h"
#include "sort_keys.h"

namespace lineup {

using namespace gamebase;

namespace {

const char kDefaultKeys[] = "YSWBR";

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: LINEUP file [keys]\n");
  std::fprintf(out, "where \"file\" is a CBF file\n");
  std::fprintf(out, "and \"keys\" is one or more of\n\n");
  std::fprintf(out, "[W/w]hite\n");
  std::fprintf(out, "[B/b]lack\n");
  std::fprintf(out, "[S/s]ource\n");
  std::fprintf(out, "[Y/y]ear\n");
  std::fprintf(out, "[E/e]CO\n");
  std::fprintf(out, "[R/r]esult\n");
  std::fprintf(out, "[L/l]ength\n\n");
  std::fprintf(out, "Capital letters sort in ascending order, lower-case sort descending\n");
  std::fprintf(out, "These settings can be combined as in the default setting \"YWBSR\"\n");
}

void printProgress(uint32_t, uint32_t percent) { std::fprintf(stderr, "%2d%%\r", int(percent)); }

// What the reading pass leaves for the sort and the writing pass, by game
// position; `order` holds the positions of the games that could be read.
struct Catalogue {
  LargeArray<uint32_t> order;
  KeyTable keys;
  uint32_t count = 0;
  // The length of each record read, and the sum of them; `copyable` is
  // false when there was no memory for the lengths.
  LargeArray<uint32_t> lengths;
  bool copyable = false;
  uint64_t bytes = 0;
};

// Lists in `order` the games the reading pass read, in game order, and sums
// their lengths: a game was read exactly when its length was noted, since
// every record holds at least its header. On `threads` threads, each
// counting its share of the games first and then listing them where the
// shares before it end.
void listReadGames(RunContext& context, Catalogue& catalogue, uint32_t held, unsigned threads) {
  const uint32_t* lengths = catalogue.lengths.data();
  uint32_t* order = catalogue.order.data();
  std::vector<uint32_t> counts(threads);
  std::vector<uint64_t> bytes(threads);
  auto share = [&](unsigned t) { return uint32_t(uint64_t(held) * t / threads); };
  forEachPart(context, threads, [&](unsigned t) {
    uint32_t count = 0;
    uint64_t sum = 0;
    for (uint32_t k = share(t), end = share(t + 1); k < end; ++k) {
      count += lengths[k] != 0;
      sum += lengths[k];
    }
    counts[t] = count;
    bytes[t] = sum;
  });
  std::vector<uint32_t> starts(threads);
  for (unsigned t = 0; t < threads; ++t) {
    starts[t] = catalogue.count;
    catalogue.count += counts[t];
    catalogue.bytes += bytes[t];
  }
  forEachPart(context, threads, [&](unsigned t) {
    uint32_t at = starts[t];
    for (uint32_t k = share(t), end = share(t + 1); k < end; ++k)
      if (lengths[k] != 0) order[at++] = k;
  });
}

// The reading pass: stores the key values and the record length of every
// game that can be read, on the scan's threads, each game's into its own
// slots. Returns the number of threads the scan used, for the sort and the
// copy.
unsigned readGames(RunContext& context, const GameDatabase& db, uint32_t n, bool needsTexts,
                   Catalogue& catalogue) {
  struct Nothing {};
  GameScan scan(context, db, n);
  // With room for the lengths, the games read are listed after the scan
  // from their lengths, so that the scan hands nothing on game by game;
  // without, each game read is listed as the scan hands it on in order.
  const bool listLater = catalogue.copyable;
  scan.ordered<Nothing>(
      printProgress,
      [&](const ScanWorker&, uint32_t k, const RecordView& game, Nothing&) {
        char players[64] = "";
        char source[64] = "";
        if (needsTexts) copyTexts(game, players, source);
        catalogue.keys.store(k, game.header, players, source);
        if (!listLater) return true;
        catalogue.lengths[k] = game.length;
        return false;
      },
      [&](uint32_t k, Nothing&) { catalogue.order[catalogue.count++] = k; });
  if (listLater) listReadGames(context, catalogue, db.indexedGameCount(), scan.workers());
  return scan.workers();
}

// The sorted records are copied in blocks of consecutive games of the
// sorted list, gathered in a buffer of this many bytes; a block holds about
// half of it on average.
constexpr uint32_t kBlockBytes = 1 << 20;

// The first block of the copy holds this many games at most.
constexpr uint32_t kFirstBlockGames = 32;

// Where the copy finds its records and puts them: the games to copy in
// sorted order, their lengths, the start of the games file in the input's
// view, and the blocks of the sorted list.
struct CopyPlan {
  const uint32_t* order = nullptr;
  uint32_t count = 0;
  const uint32_t* lengths = nullptr;
  const uint8_t* view = nullptr;
  std::vector<uint32_t> blockStarts;  // and the end of the last block
  uint32_t blocks() const { return uint32_t(blockStarts.size() - 1); }
};

// A block's buffer while it is gathered and written: the records of the
// block from `direct` on did not fit and are written straight from where
// they are.
struct BlockSlot {
  uint8_t* buffer = nullptr;
  size_t used = 0;
  uint32_t direct = 0;
};

// Finds the start of the games file in the view from the first record. Only
// when not even that record can be located (the database was changed
// meanwhile by a program that does not lock it) is every game located
// again, and the ones that cannot be are reported and left out. Prints the
// progress lines of the copy. Returns the number of games to copy.
uint32_t locateCopy(const GameDatabase& db, uint32_t n, Catalogue& catalogue, const uint8_t*& view) {
  const uint32_t held = db.indexedGameCount();
  uint32_t* lengths = catalogue.lengths.data();
  uint32_t* order = catalogue.order.data();
  RecordView game;
  view = nullptr;
  if (catalogue.count > 0 && order[0] < held && db.locate(order[0], game) == GameDamage::None &&
      game.length == lengths[order[0]])
    view = game.bytes - db.gameOffset(order[0]);
  ProgressRule rule(n);
  if (view || catalogue.count == 0) {
    for (uint64_t i = rule.step > 1 ? 1 : UINT64_MAX; i < catalogue.count; i += rule.step)
      printProgress(uint32_t(i), rule.percent(uint32_t(i)));
    return catalogue.count;
  }
  uint32_t copied = 0;
  catalogue.bytes = 0;
  for (uint32_t i = 0; i < catalogue.count; ++i) {
    if (rule.due(i)) printProgress(i, rule.percent(i));
    const uint32_t k = order[i];
    const GameDamage damage = k >= held ? GameDamage::NoIndexEntry : db.locate(k, game);
    if (damage != GameDamage::None) {
      reportDamage(k + 1, damage);
      continue;
    }
    view = game.bytes - db.gameOffset(k);
    lengths[k] = game.length;
    catalogue.bytes += game.length;
    order[copied++] = k;
  }
  return copied;
}

// Where each block starts in the sorted list. The first blocks are small
// and double up to the usual size, so that the disk gets its first write
// after a few records' worth of gathering rather than a whole block's.
std::vector<uint32_t> blockStartsOf(uint32_t copied, uint64_t bytes) {
  const uint64_t average = std::max<uint64_t>(1, bytes / std::max<uint32_t>(1, copied));
  const uint32_t blockGames = uint32_t(std::max<uint64_t>(1, kBlockBytes / 2 / average));
  std::vector<uint32_t> starts;
  for (uint32_t first = 0, games = std::min(blockGames, kFirstBlockGames); first < copied;) {
    starts.push_back(first);
    first += std::min(games, copied - first);
    games = std::min(blockGames, games * 2);
  }
  starts.push_back(copied);
  return starts;
}

// Gathers block b of the sorted list into `slot`, fetching each record
// ahead of its turn, and notes the records' lengths in sorted order.
void gatherBlock(const GameDatabase& db, const CopyPlan& plan, uint32_t b, BlockSlot& slot,
                 uint32_t* copyLengths) {
  const uint32_t end = plan.blockStarts[b + 1];
  auto record = [&](uint32_t k) { return plan.view + db.gameOffset(k); };
  constexpr uint32_t kAhead = 16;
  size_t used = 0;
  uint32_t i = plan.blockStarts[b];
  for (; i < end; ++i) {
    // Records lie anywhere in the games file: fetch them, and before that
    // their lengths, ahead of their turn.
    if (i + 2 * kAhead < end) __builtin_prefetch(&plan.lengths[plan.order[i + 2 * kAhead]]);
    if (i + kAhead < end) {
      const uint8_t* ahead = record(plan.order[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const uint32_t length = plan.lengths[plan.order[i]];
    if (length > kBlockBytes - used) break;
    copyLengths[i] = length;
    std::memcpy(slot.buffer + used, record(plan.order[i]), length);
    used += length;
  }
  slot.used = used;
  slot.direct = i;
  for (; i < end; ++i) copyLengths[i] = plan.lengths[plan.order[i]];
}

// The writing pass: copies the records, unchanged, in sorted order, from the
// input's view. The threads gather blocks of consecutive records of the
// sorted list; the calling thread writes the blocks in order, each where the
// one before ends: the file system takes one write to a file at a time
// anyway, and writes in file order let the disk write start behind them.
// The index entries, which need all the lengths, follow while the disk
// catches up. Returns false when the memory for that cannot be had.
bool copyGames(RunContext& context, const GameDatabase& db, uint32_t n, Catalogue& catalogue,
               DatabaseWriter& writer, unsigned threads) {
  LargeArray<uint32_t> copyLengths;
  // Two slots per thread: one being gathered, one gathered and waiting.
  std::vector<BlockSlot> slots(threads > 1 ? 2 * threads : 1);
  LargeBlock buffers;
  if (!catalogue.copyable || !copyLengths.allocate(catalogue.count) ||
      !buffers.allocate(slots.size() * kBlockBytes)) {
    std::fprintf(stderr, "Not enough memory to copy %u games\n", db.indexedGameCount());
    return false;
  }
  CopyPlan plan;
  plan.count = locateCopy(db, n, catalogue, plan.view);
  plan.order = catalogue.order.data();
  plan.lengths = catalogue.lengths.data();
  plan.blockStarts = blockStartsOf(plan.count, catalogue.bytes);
  uint64_t at = writer.reserveBytes(catalogue.bytes);
  // The view is mapped in first, a share of it on every thread, with one
  // request each: the copy meets the pages at random and would fault on
  // nearly every one.
  if (plan.view) {
    const size_t size = db.gamesFileSize();
    forEachPart(context, threads, [&](unsigned t) {
      const size_t from = size * t / threads;
      db.mapInGames(from, size * (t + 1) / threads - from);
    });
  }
  for (size_t s = 0; s < slots.size(); ++s)
    slots[s].buffer = static_cast<uint8_t*>(buffers.data()) + s * kBlockBytes;
  HandoffPlan handoff;
  handoff.items = plan.blocks();
  handoff.threads = threads;
  handoff.slots = unsigned(slots.size());
  handOffInOrder(
      context, handoff,
      [&](uint32_t b, unsigned s, unsigned) { gatherBlock(db, plan, b, slots[s], copyLengths.data()); },
      [&](uint32_t b, unsigned s) {
        const BlockSlot& slot = slots[s];
        if (slot.used > 0) writer.writeReserved(at, slot.buffer, slot.used);
        at += slot.used;
        for (uint32_t i = slot.direct, end = plan.blockStarts[b + 1]; i < end; ++i) {
          writer.writeReserved(at, plan.view + db.gameOffset(plan.order[i]), copyLengths[i]);
          at += copyLengths[i];
        }
      });
  writer.appendIndexEntries(copyLengths.data(), plan.count);
  return true;
}

// Reads the keys of every game of `db`, sorts the games and copies them in
// sorted order to `writer`, with the messages of each step. Returns false,
// after a message, when memory for the sort or the copy cannot be had.
bool writeSortedCopy(RunContext& context, GameDatabase& db, const KeyList& keyList,
                     DatabaseWriter& writer) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  // Room for the games the index really holds: a damaged entry 0 may claim
  // far more.
  const uint32_t held = db.indexedGameCount();
  Catalogue catalogue;
  if (!catalogue.order.allocate(held) || !catalogue.keys.allocate(keyList, held)) {
    std::fprintf(stderr, "Not enough memory to sort %u games\n", held);
    return false;
  }
  std::fprintf(stderr, "Allocated %d Kilobytes\n", int(allocationBytes(keyList, held) / 1024));
  // What the copy needs from the reading pass; not essential to the
  // reading itself (see copyGames).
  catalogue.copyable = catalogue.lengths.allocate(held);
  std::fprintf(stderr, "Reading games...\n");
  const unsigned threads = readGames(context, db, n, keyList.needsTexts(), catalogue);

  std::fprintf(stderr, "Sorting games...\n");
  if (!sortGames(context, threads, catalogue.keys, catalogue.order.data(), catalogue.count)) {
    std::fprintf(stderr, "Not enough memory to sort %u games\n", catalogue.count);
    return false;
  }
  catalogue.keys.release();

  // The input stays open for the copy, which reads the records from its
  // view.
  std::fprintf(stderr, "Writing games...\n");
  if (!copyGames(context, db, n, catalogue, writer, threads)) return false;
  db.close();
  // Given back while the disk catches up, before the final sync waits for it.
  catalogue.order.release();
  catalogue.lengths.release();
  return true;
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "LINEUP", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nLINEUP 0.1a (Mar  2 1996)\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  Stopwatch clock;
  KeyList keyList;
  if (!parseSortKeys(argc > 2 ? argv[2] : kDefaultKeys, keyList)) return 1;

  // The output is created while the input is open: the input's lock keeps
  // the output from ever replacing the input itself. An earlier run's
  // output is written over in place (see DatabaseWriter::create).
  GameDatabase db;
  if (!db.open(argv[1], Access::Read, Visits::InOrder)) return 1;
  DatabaseWriter writer;
  if (!writer.create("LINEUP.CBF", "LINEUP.CBI", OutputFile::OldBytes::Overwrite)) return 1;
  const uint32_t n = db.gameCount();
  if (!writeSortedCopy(context, db, keyList, writer) || !writer.finish()) return 1;

  const float seconds = clock.elapsedSeconds();
  std::fprintf(stderr, "%d games written\n\n", int(writer.gamesWritten()));
  std::fprintf(stderr, "Elapsed time=%.2f sec\n", double(seconds));
  std::fprintf(stderr, "Throughput=%.0f games/sec\n\n", double(n) / double(seconds));
  std::fprintf(stderr, "Sorted games are in LINEUP.CBF/CBI\n");
  return 0;
}

}  // namespace lineup
