#include "opensum.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "opening_report.h"
#include "players_text.h"

namespace opensum {

using namespace gamebase;

namespace {

// The sides from which game `game` is scored: White's without a pattern; with
// one, each side whose name holds it. None for a game without an opening
// slot, and none with a pattern when the players text has no '-'.
unsigned sidesToScore(const RecordView& game, const std::optional<std::string_view>& pattern) {
  if (!slotOf(game.header)) return 0;
  if (!pattern) return 1;
  PlayersText players;
  if (!readPlayers(game, players)) return 0;
  return sidesOfPlayer(*pattern, PlayerNames{players.white(), players.black()});
}

}  // namespace

void processDatabase(RunContext& context, const GameDatabase& db, OpeningStats& stats,
                     const std::optional<std::string_view>& pattern) {
  const uint32_t n = db.gameCount();
  // Games the index claims but does not hold are never read, so they do not
  // count among the games left unscored.
  stats.totalGames += db.indexedGameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return;
  // The workers count the games into counts of their own, added up once the
  // scan is done. The excesses over the expected scores come back in game
  // order, to be added up there, since their sum is rounded as it goes.
  GameScan scan(context, db, n);
  std::vector<OpeningStats> perWorker(scan.workers());
  scan.ordered<GameExcesses>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& worker, uint32_t, const RecordView& game, GameExcesses& excesses) {
        const unsigned sides = sidesToScore(game, pattern);
        if (sides == 0) return false;
        excesses = countSides(perWorker[worker.index], game.header, sides);
        return excesses.count() != 0;
      },
      [&](uint32_t, GameExcesses excesses) { addExcesses(stats, excesses); });
  for (const OpeningStats& part : perWorker) addCounts(stats, part);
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
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv).subspan(size_t(first) - 1));
  for (const std::string& name : names) {
    if (!db.open(name, Access::Read, Visits::InOrder)) continue;
    std::fprintf(stderr, "\n%s\n", name.c_str());
    processDatabase(context, db, *stats, pattern);
    db.close();
  }
  printReport(stdout, *stats);
  // A table cut short by a full disk must not pass for a complete one.
  if (!standardOutputWritten()) return 1;
  printThroughput(double(stats->totalGames), clock.elapsedSeconds());
  return 0;
}

}  // namespace opensum
