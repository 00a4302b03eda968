#include "tallier.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "header.h"
#include "large_array.h"
#include "parallel_for.h"
#include "tally_report.h"
#include "text_input.h"
#include "thread_counts.h"

namespace tallier {

using namespace gamebase;

namespace {

// What one game hands from the thread that decoded it to the thread that
// applies the games in order: the shared records of the names that were new
// to the decoding thread (nullptr where a name was not).
struct NewNames {
  NameRecord* name[2];
};

// The place of one side of game `game` (counted over the whole run) among
// all the names met: White's name comes before Black's.
uint64_t placeOf(uint64_t game, int side) { return game * 2 + uint64_t(side); }

}  // namespace

// Each thread counts the games it decodes into a table of its own. The
// progress line shows how many names the games before it held, which is
// what a front-to-back count would have in its table at that point, so the
// names must also be entered in the order of their first appearance. A name
// appears first where it is new to the thread that decoded that game (each
// thread takes its games in rising order), so the threads note only those
// occurrences in the shared table, which keeps the earliest place of each
// name. When the ordered pass reaches a game, every game before it has been
// counted, so a noted occurrence is the name's first exactly when its place
// is the one the shared table holds; the ordered pass enters those names in
// `players` (new there by that rule, so without a look-up), and nothing
// else. A thread that finds an earlier place already noted hands nothing on:
// places only fall, so its occurrence is not first. At the end the threads'
// counters are added up by name.
// The per-game work is kept light: only the players part of the text is
// descrambled, and the thread's table finds most names in one cache line.
void countDatabase(RunContext& context, const GameDatabase& db, PlayerTable& players, SharedNames& shared,
                   uint64_t& gamesBefore, CountingTables& tables) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return;
  const uint64_t base = gamesBefore;
  gamesBefore += n;
  GameScan scan(context, db, n);
  // A chunk whose names are new to its thread takes longer (the thread's
  // table grows, the shared table is written): with eight chunks per thread
  // held instead of two, the other threads go on meanwhile, and a million
  // games took 0.87 of the time on eight threads.
  scan.allowRunAhead(8);
  // Taken here, not on the threads, for the reason ThreadCounts gives.
  tables = CountingTables{};
  std::vector<ThreadCounts>& perThread = tables.perThread;
  const unsigned workers = scan.workers();
  const size_t tableBytes = ThreadCounts::firstTableBytes();
  const bool together = tables.firstTables.allocate(workers * tableBytes);
  perThread.reserve(workers);
  for (unsigned w = 0; w < workers; ++w)
    perThread.emplace_back(together ? static_cast<char*>(tables.firstTables.data()) + w * tableBytes
                                    : nullptr);
  scan.ordered<NewNames>(
      [&](uint32_t i, uint32_t percent) {
        std::fprintf(stderr, "%ld%%, %d/%d\r", long(percent), int(players.distinctNames()), int(i));
      },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, NewNames& out) {
        PlayersText text;
        if (!readPlayers(game.header, game.bytes + 14, game.length - 14, text)) return false;
        const NameProbe names[2] = {probeName(text.bytes, text.whiteLength),
                                    probeName(text.bytes + text.blackStart, text.blackLength)};
        ThreadCounts& table = perThread[worker.index];
        table.prefetch(names[0].hash);
        table.prefetch(names[1].hash);
        const GameCounters counters = countersOf(game.header.result());
        NameHead* fresh[2] = {table.count(names[0], counters.white),
                              table.count(names[1], counters.black)};
        if (!fresh[0] && !fresh[1]) return false;
        for (int side = 0; side < 2; ++side) {
          out.name[side] = nullptr;
          if (!fresh[side]) continue;
          bool earliest;
          NameRecord* record = shared.note(fresh[side]->text(), fresh[side]->length,
                                           names[side].hash, placeOf(base + i, side), earliest);
          fresh[side]->shared = record;
          // A name that an earlier place already holds is not first here:
          // the ordered pass need not look at it.
          if (earliest) out.name[side] = record;
        }
        return out.name[0] || out.name[1];
      },
      [&](uint32_t i, NewNames& fresh) {
        for (int side = 0; side < 2; ++side) {
          NameRecord* record = fresh.name[side];
          if (!record || SharedNames::firstPlace(*record) != placeOf(base + i, side)) continue;
          const uint32_t entry = players.distinctNames();
          if (players.enterNew(record->text(), record->length)) record->entry = entry;
        }
      });
  // The threads' counters are summed on the threads that counted them, each
  // adding its table to the shared records (several threads add to one
  // name); then the sums go to the player table, a share of the names per
  // thread, each entry written by one thread.
  const unsigned threads = unsigned(perThread.size());
  forEachPart(context, threads, [&](unsigned w) {
    perThread[w].forEach([&](uint32_t id, const PlayerTally& part) {
      PlayerTally& sum = perThread[w].head(id)->shared->tally;
      auto add = [](uint32_t& counter, uint32_t amount) {
        if (amount) std::atomic_ref<uint32_t>(counter).fetch_add(amount, std::memory_order_relaxed);
      };
      add(sum.wins, part.wins);
      add(sum.losses, part.losses);
      add(sum.draws, part.draws);
      add(sum.others, part.others);
    });
  });
  forEachPart(context, threads, [&](unsigned w) {
    shared.forEachInShare(w, threads, [&](NameRecord& record) {
      PlayerTally& sum = record.tally;
      if ((sum.wins | sum.losses | sum.draws | sum.others) == 0) return;
      players.addCountsAt(record.entry, sum);
      sum = PlayerTally{};
    });
  });
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: TALLIER file.cbf [-limit=num]\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file (can use wildcards)\n");
  std::fprintf(out, "and num is the number of names to display\n\n");
  std::fprintf(out, "TALLIER *.CBF -limit=20\n");
}

// A table cut short by a full disk must not pass for a complete one.
}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "TALLIER", printUsage))
    return *answered;
  std::fprintf(stderr, "\nTALLIER 0.2\n\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  Stopwatch clock;
  std::fprintf(stderr, "Building Index...");
  int32_t limit = -1;
  PlayerTable players;
  SharedNames shared;
  uint64_t gamesBefore = 0;
  // The tables of the database counted last are left to the system at
  // exit: handing their memory back a block at a time, while the threads
  // that touched it are still there, took longer than sorting the report.
  static CountingTables* const tables = new CountingTables;
  GameDatabase db;
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (std::strncmp(arg, "-limit=", 7) == 0) {
      limit = parseInt(arg + 7);
      continue;
    }
    for (const std::string& name : expandDatabaseName(arg)) {
      if (!db.open(name, gamebase::Access::Read, gamebase::Visits::InOrder)) continue;
      std::fprintf(stderr, "\nReading file \"%s\"\n", name.c_str());
      countDatabase(context, db, players, shared, gamesBefore, *tables);
      db.close();
    }
  }

  // The rows and the sort's keys take memory whose pages are in place
  // already (the scan's read buffers, released when it ended) where there
  // is: faulting in fresh pages one at a time cost as much as the sort.
  const size_t names = players.distinctNames();
  const size_t rowBytes = (names * sizeof(TallyRow) + 63) & ~size_t(63);
  LargeBlock room;
  if (!room.allocateUninitialized(rowBytes + sortScratchBytes(names))) std::abort();
  const std::span<TallyRow> rows(static_cast<TallyRow*>(room.data()), names);
  buildRows(players, rows);
  std::fprintf(stderr, "\nSorting Index...");
  sortRows(rows, static_cast<char*>(room.data()) + rowBytes);
  std::fprintf(stderr, "\n\n");
  printReport(stdout, rows, rowsToPrint(limit, players.distinctNames()));
  if (!standardOutputWritten()) return 1;
  std::fprintf(stderr, "\nDone in %.2f seconds\n", double(clock.elapsedSeconds()));
  return 0;
}

}  // namespace tallier
