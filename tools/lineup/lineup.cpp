#include "lineup.h"

#include <cstdio>

#include "console.h"
#include "database_writer.h"
#include "game_sort.h"
#include "game_walk.h"
#include "large_array.h"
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
};

// The reading pass: stores the key values of every game that can be read.
void readGames(const GameDatabase& db, uint32_t n, bool needsTexts, Catalogue& catalogue) {
  char players[64] = "";
  char source[64] = "";
  walkGames(db, n, printProgress, [&](uint32_t k, const GameRecord& game) {
    if (needsTexts) copyTexts(game, players, source);
    catalogue.keys.store(k, game.header, players, source);
    catalogue.order[catalogue.count++] = k;
  });
}

// The writing pass: copies the records, unchanged, in sorted order. The
// records are first found front to back, which is cheap, so that the copy in
// sorted order can fetch each record ahead of its turn. Returns false when
// the memory for that cannot be had.
bool copyGames(const GameDatabase& db, uint32_t n, const Catalogue& catalogue,
               DatabaseWriter& writer) {
  const uint32_t held = db.indexedGameCount();
  LargeArray<const uint8_t*> records;
  LargeArray<uint32_t> lengths;
  if (!records.allocate(held) || !lengths.allocate(held)) {
    std::fprintf(stderr, "Not enough memory to copy %u games\n", held);
    return false;
  }
  GameRecord game;
  for (uint32_t k = 0; k < held; ++k) {
    if (db.locate(k, game) != GameDamage::None) continue;
    records[k] = game.bytes;
    lengths[k] = game.length;
  }

  constexpr uint32_t kAhead = 16;
  ProgressRule rule(n);
  for (uint32_t i = 0; i < catalogue.count; ++i) {
    if (rule.due(i)) printProgress(i, rule.percent(i));
    // Records lie anywhere in the games file: fetch them, and before that
    // their addresses, ahead of their turn.
    if (i + 2 * kAhead < catalogue.count) {
      const uint32_t ahead = catalogue.order[i + 2 * kAhead];
      if (ahead < held) __builtin_prefetch(&records[ahead]);
    }
    if (i + kAhead < catalogue.count) {
      const uint32_t ahead = catalogue.order[i + kAhead];
      if (ahead < held && records[ahead]) {
        __builtin_prefetch(records[ahead]);
        __builtin_prefetch(records[ahead] + 64);
      }
    }
    // A game read whole before the sort but not now: the database was
    // changed meanwhile by a program that does not lock it.
    const uint32_t k = catalogue.order[i];
    GameDamage damage = k >= held ? GameDamage::NoIndexEntry : GameDamage::None;
    if (damage == GameDamage::None && !records[k]) damage = db.locate(k, game);
    if (damage != GameDamage::None) {
      reportDamage(k + 1, damage);
      continue;
    }
    writer.appendRecord(records[k], lengths[k]);
  }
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
  std::fprintf(stderr, "Reading games...\n");
  readGames(db, n, keyList.needsTexts(), catalogue);
  db.close();

  std::fprintf(stderr, "Sorting games...\n");
  if (!sortGames(catalogue.keys, catalogue.order.data(), catalogue.count)) {
    std::fprintf(stderr, "Not enough memory to sort %u games\n", catalogue.count);
    return 1;
  }
  catalogue.keys.release();

  // The input was closed for the sort, which needs its memory; it is opened
  // again for the copy. Its records are found front to back (see copyGames),
  // hence the sequential hint.
  std::fprintf(stderr, "Writing games...\n");
  if (!db.open(argv[1], true, true) || !copyGames(db, n, catalogue, writer)) return 1;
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
