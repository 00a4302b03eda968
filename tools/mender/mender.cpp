#include "mender.h"

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "players_text.h"
#include "text_input.h"

namespace mender {

using namespace gamebase;

namespace {

ClearedRating checkSide(const CoveredNames& covered, unsigned rating, std::string_view name) {
  if (!aboveLimit(rating, covered.lowestRating) || covered.covers(name)) return {};
  return {name, rating};
}

void report(uint32_t game, const ClearedRating& cleared, const char* source) {
  if (cleared.rating == 0) return;
  std::printf("%d) %d %.*s : %s\n", int(game), int(cleared.rating), int(cleared.name.size()),
              cleared.name.data(), source);
}

}  // namespace

bool aboveLimit(unsigned rating, int lowestRating) {
  // A side without a rating has nothing to clear, whatever the limit.
  return rating != 0 && int(rating) > lowestRating;
}

GameCheck checkGame(const CoveredNames& covered, const GameHeader& header,
                    std::string_view players) {
  PlayerNames names;
  if (!splitPlayers(players, names)) return GameCheck{};
  return checkGame(covered, header, names);
}

GameCheck checkGame(const CoveredNames& covered, const GameHeader& header,
                    const PlayerNames& names) {
  GameCheck check;
  check.white = checkSide(covered, header.whiteElo(), names.white);
  check.black = checkSide(covered, header.blackElo(), names.black);
  return check;
}

bool applyCheck(const GameCheck& check, GameHeader& header) {
  if (check.white.rating != 0) header.setWhiteElo(0);
  if (check.black.rating != 0) header.setBlackElo(0);
  return check.count() > 0;
}

void checkDatabase(RunContext& context, GameDatabase& db, const CoveredNames& covered, RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  if (n == 0) return;
  // The games are checked on the threads; the few with a rating to clear
  // come back with their texts, to be reported and changed in game order.
  struct Found {
    // The texts are left unset until a game is found: the scan makes a
    // Found for every game, and clearing 128 bytes each time cost more than
    // checking most games does.
    Found() {}
    GameHeader header;
    char players[64];
    char source[64];
  };
  GameScan(context, db, n).ordered<Found>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker&, uint32_t, const RecordView& game, Found& found) {
        // Games with no rating above the limit need no name test.
        if (!aboveLimit(game.header.whiteElo(), covered.lowestRating) &&
            !aboveLimit(game.header.blackElo(), covered.lowestRating))
          return false;
        PlayersText players;
        if (!readPlayers(game, players) ||
            checkGame(covered, game.header, PlayerNames{players.white(), players.black()})
                    .count() == 0)
          return false;
        found.header = game.header;
        std::memcpy(found.players, players.bytes, players.length + 1);
        // Only a game whose rating is cleared has its source reported.
        copySource(game, found.source);
        return true;
      },
      [&](uint32_t i, Found& found) {
        GameHeader header = found.header;
        const char* source = found.source;
        GameCheck check = checkGame(covered, header, found.players);
        report(i, check.white, source);
        report(i, check.black, source);
        state.ratingsFixed += check.count();
        if (state.practice) return;
        applyCheck(check, header);
        if (!db.writeHeader(i, header)) {
          std::fprintf(stderr, "Cannot write game %u of %s\n", i + 1, db.gamesFileName().c_str());
          state.writeFailed = true;
        }
      });
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: MENDER file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "MENDER [-practice] MAINBASE.CBF\n");
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "MENDER", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nMENDER 0.1 (Dec 24 1995)\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  // A real run clears ratings in place: a mistyped switch must not pass for
  // a database that cannot be opened while the others are changed.
  if (!isPracticeSwitch(argv[1])) {
    if (const char* stray = findStraySwitch(argumentsOf(argc, argv)))
      return refuseOption(stray, printUsage);
  }
  Stopwatch clock;

  CoveredNames covered;
  FILE* file = openSideFile("mender.dat", "rb");
  if (!file) {
    std::fprintf(stderr, "Cannot load file mender.dat\n");
    return 1;
  }
  LoadResult loaded = loadCoveredNames(file, covered);
  std::fclose(file);
  if (loaded != LoadResult::Loaded) {
    std::fprintf(stderr, "First line of mender.dat must be lowest rating covered\n");
    return 1;
  }

  RunState state;
  const int first = takePracticeSwitch(argv, state.practice);

  GameDatabase db;
  for (int a = first; a < argc; ++a) {
    for (const std::string& name : expandDatabaseName(argv[a])) {
      std::fprintf(stderr, "Processing file \"%s\"\n", name.c_str());
      if (!db.open(name, state.practice ? gamebase::Access::Read : gamebase::Access::ReadWrite, gamebase::Visits::InOrder)) continue;
      checkDatabase(context, db, covered, state);
      if (!db.close()) state.writeFailed = true;
    }
  }

  if (!standardOutputWritten()) state.writeFailed = true;
  // A run whose changes or report did not all arrive gets no success line.
  if (!state.writeFailed) std::fprintf(stderr, "\n%d ratings fixed\n", state.ratingsFixed);
  std::fprintf(stderr, "Elapsed Time=%.0f seconds\n\n", double(clock.elapsedSeconds()));
  return state.writeFailed ? 1 : 0;
}

}  // namespace mender
