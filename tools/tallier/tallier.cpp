#include "tallier.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "game_scan.h"
#include "header.h"
#include "tally_report.h"
#include "text_input.h"
#include "thread_counts.h"

namespace tallier {

using namespace gamebase;

namespace {

// What one game hands from the thread that decoded it to the thread that
// applies the games in order: the stored names that were new to the
// decoding thread (their bytes and entry number never change).
struct NewNames {
  const NameHead* name[2];  // nullptr: not new to the thread
  unsigned worker;
};

}  // namespace

// Each thread counts the games it decodes into a table of its own. The
// progress line shows how many names the games before it held, which is
// what a front-to-back count would have in its table at that point, so the
// names must also be entered in the order of their first appearance. A name
// appears first where it is new to the thread that decoded that game (no
// thread meets an earlier occurrence later, since each takes its games in
// rising order), so the threads hand on only those occurrences, and the
// ordered pass enters each one not yet seen, in game order, into `seen` and
// `players`. At the end the threads' counters are added up by name.
// The per-game work is kept light: only the players part of the text is
// descrambled, and the thread's table finds most names in one cache line.
void countDatabase(const GameDatabase& db, PlayerTable& players, NameCounts& seen) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return;
  GameScan scan(db, n);
  std::vector<ThreadCounts> perThread(scan.workers());
  // For each thread, the entry number in `seen` of each of its entries.
  std::vector<std::vector<uint32_t>> seenId(scan.workers());
  scan.run<NewNames>(
      [&](uint32_t i, uint32_t percent) {
        std::fprintf(stderr, "%ld%%, %d/%d\r", long(percent), int(players.distinctNames()), int(i));
      },
      [&](const ScanWorker& worker, uint32_t, const GameRecord& game, NewNames& out) {
        PlayersText text;
        if (!readPlayers(game.header, game.bytes + 14, game.length - 14, text)) return false;
        const NameProbe names[2] = {probeName(text.bytes, text.whiteLength),
                                    probeName(text.bytes + text.blackStart, text.blackLength)};
        ThreadCounts& table = perThread[worker.index];
        table.prefetch(names[0].hash);
        table.prefetch(names[1].hash);
        const GameCounters counters = countersOf(game.header.result());
        out.name[0] = table.count(names[0], counters.white);
        out.name[1] = table.count(names[1], counters.black);
        out.worker = worker.index;
        return out.name[0] || out.name[1];
      },
      [&](uint32_t, NewNames& fresh) {
        for (int side = 0; side < 2; ++side) {
          if (!fresh.name[side]) continue;
          const NameHead& name = *fresh.name[side];
          bool added;
          const uint32_t id = seen.intern(nameKey(name.text(), name.length), added);
          if (added) players.enter(name.text());
          std::vector<uint32_t>& ids = seenId[fresh.worker];
          if (ids.size() <= name.id) ids.resize(name.id + 1);
          ids[name.id] = id;
        }
      });
  for (unsigned w = 0; w < perThread.size(); ++w) {
    perThread[w].forEach([&](uint32_t id, const PlayerTally& part) {
      PlayerTally& sum = seen.tally(seenId[w][id]);
      sum.wins += part.wins;
      sum.losses += part.losses;
      sum.draws += part.draws;
      sum.others += part.others;
    });
  }
  for (uint32_t id = 0; id < seen.size(); ++id) {
    PlayerTally& sum = seen.tally(id);
    if ((sum.wins | sum.losses | sum.draws | sum.others) == 0) continue;
    players.addCounts(seen.name(id), sum);
    sum = PlayerTally{};
  }
}

namespace {

void printUsage() {
  std::fprintf(stderr, "Syntax: TALLIER file.cbf [-limit=num]\n");
  std::fprintf(stderr, "where \"file\" is the name of the ChessBase file (can use wildcards)\n");
  std::fprintf(stderr, "and num is the number of names to display\n\n");
  std::fprintf(stderr, "TALLIER *.CBF -limit=20\n");
}

// A table cut short by a full disk must not pass for a complete one.
}  // namespace

int run(int argc, char** argv) {
  std::fprintf(stderr, "\nTALLIER 0.2\n\n");
  if (argc < 2) {
    printUsage();
    return 1;
  }
  Stopwatch clock;
  std::fprintf(stderr, "Building Index...");
  int32_t limit = -1;
  PlayerTable players;
  NameCounts seen;
  GameDatabase db;
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (std::strncmp(arg, "-limit=", 7) == 0) {
      limit = parseInt(arg + 7);
      continue;
    }
    if (!db.open(arg, true, true)) continue;
    std::fprintf(stderr, "\nReading file \"%s\"\n", arg);
    countDatabase(db, players, seen);
    db.close();
  }

  std::vector<TallyRow> rows = buildRows(players);
  std::fprintf(stderr, "\nSorting Index...");
  sortRows(rows);
  std::fprintf(stderr, "\n\n");
  printReport(stdout, rows, rowsToPrint(limit, players.distinctNames()));
  if (!standardOutputWritten()) return 1;
  std::fprintf(stderr, "\nDone in %.2f seconds\n", double(clock.elapsedSeconds()));
  return 0;
}

}  // namespace tallier
