#include "opensum.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "opening_report.h"

namespace opensum {

using namespace gamebase;

void processDatabase(RunContext& context, const GameDatabase& db, OpeningStats& stats,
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
  // goes. A game's slot and its excesses (how many, and up to two codes)
  // are packed in one word, which leaves the per-game work in a register: a
  // record filled field by field and then copied whole makes the processor
  // wait for the fields' stores.
  using Excess = uint64_t;
  GameScan scan(context, db, n);
  std::vector<std::unique_ptr<OpeningStats>> perThread(scan.workers());
  for (auto& part : perThread) part = std::make_unique<OpeningStats>();
  scan.ordered<Excess>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& worker, uint32_t, const RecordView& game, Excess& excess) {
        unsigned sides;
        if (!pattern) {
          sides = sidesToScore(game.header, pattern, "");
        } else {
          char players[64];
          copyPlayers(game, players);
          sides = sidesToScore(game.header, pattern, players);
        }
        if (sides == 0) return false;
        ExcessCode amounts[2];
        const unsigned count = countSides(*perThread[worker.index], game.header, sides, amounts);
        if (count == 0) return false;
        excess = Excess(*slotOf(game.header)) | Excess(count) << 16 | Excess(amounts[0]) << 24 |
                 (count > 1 ? Excess(amounts[1]) << 40 : 0);
        return true;
      },
      [&](uint32_t, Excess excess) {
        double& sum = stats.slots[excess & 0xFFFF].excessSum;
        const unsigned count = unsigned(excess >> 16) & 0xFF;
        for (unsigned k = 0; k < count; ++k) sum += excessOf(ExcessCode(excess >> (24 + 16 * k)));
      });
  for (const auto& part : perThread) addCounts(stats, *part);
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: OPENSUM [-player=name] file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n");
  std::fprintf(out, "and name is the (optional) player name\n\n");
  std::fprintf(out, "For example:   OPENSUM -player=Hask ORCA.CBF\n\n");
  std::fprintf(out, "You will probably want to redirect the output to a file like this:\n");
  std::fprintf(out, "OPENSUM *.CBF >ALL.TXT\n\n");
}

// A table cut short by a full disk must not pass for a complete one.
}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "OPENSUM", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nOPENSUM 0.3 Mar  2 1996\n\n");
  if (argc < 2) {
    printUsage(stderr);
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
    for (const std::string& name : expandDatabaseName(argv[a])) {
      if (!db.open(name, gamebase::Access::Read, gamebase::Visits::InOrder)) continue;
      std::fprintf(stderr, "\n%s\n", name.c_str());
      processDatabase(context, db, *stats, pattern);
      db.close();
    }
  }
  printReport(stdout, *stats);
  if (!standardOutputWritten()) return 1;
  printThroughput(double(stats->totalGames), clock.elapsedSeconds());
  return 0;
}

}  // namespace opensum
