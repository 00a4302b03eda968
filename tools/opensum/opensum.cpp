#include "opensum.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console.h"
#include "game_scan.h"
#include "opening_report.h"

namespace opensum {

using namespace gamebase;

void processDatabase(const GameDatabase& db, OpeningStats& stats,
                     const std::optional<std::string_view>& pattern) {
  const uint32_t n = db.gameCount();
  // Games the index claims but does not hold are never read, so they do not
  // count among the games left unscored.
  stats.totalGames += db.indexedGameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return;
  // The games are matched and counted on the threads, each thread into
  // counts of its own; the excesses over the expected scores come back, as
  // codes, to be added up in game order, since their sum is rounded as it
  // goes.
  struct Excess {
    uint16_t slot;
    uint8_t count;
    ExcessCode amount[2];
  };
  GameScan scan(db, n);
  std::vector<std::unique_ptr<OpeningStats>> perThread(scan.workers());
  for (auto& part : perThread) part = std::make_unique<OpeningStats>();
  scan.run<Excess>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& worker, uint32_t, const GameRecord& game, Excess& excess) {
        unsigned sides;
        if (!pattern) {
          sides = sidesToScore(game.header, pattern, "");
        } else {
          char players[64];
          copyPlayers(game, players);
          sides = sidesToScore(game.header, pattern, players);
        }
        if (sides == 0) return false;
        excess.slot = uint16_t(*slotOf(game.header));
        OpeningStats& counts = *perThread[worker.index];
        excess.count = uint8_t(countSides(counts, game.header, sides, excess.amount));
        return excess.count > 0;
      },
      [&](uint32_t, const Excess& excess) {
        for (unsigned k = 0; k < excess.count; ++k)
          stats.slots[excess.slot].excessSum += excessOf(excess.amount[k]);
      });
  for (const auto& part : perThread) addCounts(stats, *part);
}

namespace {

void printUsage() {
  std::fprintf(stderr, "Syntax: OPENSUM [-player=name] file\n");
  std::fprintf(stderr, "where \"file\" is the name of the ChessBase file\n");
  std::fprintf(stderr, "and name is the (optional) player name\n\n");
  std::fprintf(stderr, "For example:   OPENSUM -player=Hask ORCA.CBF\n\n");
  std::fprintf(stderr, "You will probably want to redirect the output to a file like this:\n");
  std::fprintf(stderr, "OPENSUM *.CBF >ALL.TXT\n\n");
}

// A table cut short by a full disk must not pass for a complete one.
}  // namespace

int run(int argc, char** argv) {
  std::fprintf(stderr, "\n\nOPENSUM 0.3 Mar  2 1996\n\n");
  if (argc < 2) {
    printUsage();
    return 1;
  }
  Stopwatch clock;
  std::optional<std::string_view> pattern;
  int first = 1;
  if (std::strncmp(argv[1], "-player=", 8) == 0) {
    pattern = std::string_view(argv[1] + 8);
    first = 2;
    std::printf("Games scored from player %s's perspective\n", argv[1] + 8);
  }
  auto stats = std::make_unique<OpeningStats>();
  GameDatabase db;
  for (int a = first; a < argc; ++a) {
    if (!db.open(argv[a], true, true)) continue;
    std::fprintf(stderr, "\n%s\n", argv[a]);
    processDatabase(db, *stats, pattern);
    db.close();
  }
  printReport(stdout, *stats);
  if (!standardOutputWritten()) return 1;
  printThroughput(double(stats->totalGames), clock.elapsedSeconds());
  return 0;
}

}  // namespace opensum
