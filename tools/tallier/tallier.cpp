#include "tallier.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "game_walk.h"
#include "tally_report.h"
#include "text_input.h"

namespace tallier {

using namespace gamebase;

void countDatabase(const GameDatabase& db, PlayerTable& players) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return;
  walkGames(
      db, n,
      [&](uint32_t i, uint32_t percent) {
        std::fprintf(stderr, "%ld%%, %d/%d\r", long(percent), int(players.distinctNames()), int(i));
      },
      [&](uint32_t, const GameRecord& game) {
        char playersText[64], source[64];
        copyTexts(game, playersText, source);
        players.addGame(playersText, game.header.result());
      });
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
  GameDatabase db;
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (std::strncmp(arg, "-limit=", 7) == 0) {
      limit = parseInt(arg + 7);
      continue;
    }
    if (!db.open(arg, true, true)) continue;
    std::fprintf(stderr, "\nReading file \"%s\"\n", arg);
    countDatabase(db, players);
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
