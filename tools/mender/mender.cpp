#include "mender.h"

#include <cstdio>
#include <vector>
#include <new>
#include <string_view>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "players_text.h"
#include "text_appender.h"
#include "text_input.h"

namespace mender {

using namespace gamebase;

namespace {

ClearedRating checkSide(const CoveredNames& covered, unsigned rating, std::string_view name) {
  if (!aboveLimit(rating, covered.lowestRating) || covered.covers(name)) return {};
  return {name, rating};
}

std::string_view upToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

bool aboveLimit(unsigned rating, int lowestRating) {
  // A side without a rating has nothing to clear, whatever the limit.
  return rating != 0 && int(rating) > lowestRating;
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

void appendReportLine(std::string& text, uint32_t game, const ClearedRating& cleared,
                      std::string_view source) {
  if (cleared.rating == 0) return;
  TextAppender(text)
      .signedNumber(int32_t(game))
      .text(") ")
      .signedNumber(int32_t(cleared.rating))
      .character(' ')
      .text(upToZero(cleared.name))
      .text(" : ")
      .text(upToZero(source))
      .character('\n');
}

namespace {

// What a game with a rating to clear hands from its worker to the ordered
// pass.
struct Cleared {
  GameHeader header;  // with the ratings cleared
  uint8_t count;      // ratings cleared: 1 or 2
};

// The per-game call, on a worker: whether game i has a rating to clear; if
// so, its report lines go into the chunk's text and its changed header into
// `cleared`.
bool checkOnWorker(const CoveredNames& covered, const ScanWorker& worker, uint32_t i,
                   const RecordView& game, Cleared& cleared) {
  const GameHeader& header = game.header;
  // A game with no rating above the limit needs no name test.
  if (!aboveLimit(header.whiteElo(), covered.lowestRating) &&
      !aboveLimit(header.blackElo(), covered.lowestRating))
    return false;
  PlayersText players;
  if (!readPlayers(game, players)) return false;  // no '-': not checked
  const GameCheck check =
      checkGame(covered, header, PlayerNames{players.white(), players.black()});
  if (check.count() == 0) return false;
  // Only a game whose rating is cleared has its source read.
  char bytes[64];
  copySource(game, bytes);
  const std::string_view source(bytes, header.sourceLength());
  appendReportLine(*worker.text, i, check.white, source);
  appendReportLine(*worker.text, i, check.black, source);
  cleared.header = header;
  applyCheck(check, cleared.header);
  cleared.count = uint8_t(check.count());
  return true;
}

// The ordered pass's part, on the calling thread in game order.
void storeCleared(GameDatabase& db, uint32_t i, const Cleared& cleared, RunState& state) {
  state.ratingsFixed += cleared.count;
  if (state.practice) return;
  if (!db.writeHeader(i, cleared.header)) {
    std::fprintf(stderr, "Cannot write game %u of %s\n", i + 1, db.gamesFileName().c_str());
    state.writeFailed = true;
  }
}

}  // namespace

void checkDatabase(RunContext& context, GameDatabase& db, const CoveredNames& covered,
                   RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  if (n == 0) return;
  // The workers check the games and write the report lines of the few with
  // a rating to clear; those come back in game order with their changed
  // header, to be counted and written back, and the lines go to standard
  // output in game order.
  GameScan(context, db, n).orderedWithText<Cleared>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, Cleared& cleared) {
        return checkOnWorker(covered, worker, i, game, cleared);
      },
      [&](uint32_t i, const Cleared& cleared) { storeCleared(db, i, cleared, state); },
      [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stdout); });
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: MENDER file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "MENDER [-practice] MAINBASE.CBF\n");
}

// Loads mender.dat from the current folder; false, after a message, when it
// cannot be used.
bool loadMenderDat(CoveredNames& covered) {
  FILE* file = openSideFile("mender.dat", "rb");
  if (!file) {
    std::fprintf(stderr, "Cannot load file mender.dat\n");
    return false;
  }
  const LoadResult loaded = loadCoveredNames(file, covered);
  std::fclose(file);
  switch (loaded) {
    case LoadResult::Loaded:
      return true;
    case LoadResult::NoLowestRating:
      std::fprintf(stderr, "First line of mender.dat must be lowest rating covered\n");
      return false;
    case LoadResult::OutOfMemory:
      std::fprintf(stderr, "Out of memory!\n");
      return false;
  }
  return false;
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
  if (const auto refused = refuseStraySwitchOfRealRun(argc, argv, printUsage)) return *refused;
  Stopwatch clock;

  CoveredNames covered;
  if (!loadMenderDat(covered)) return 1;

  RunState state;
  const int first = takePracticeSwitch(argv, state.practice);

  const Access access = state.practice ? Access::Read : Access::ReadWrite;
  GameDatabase db;
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv).subspan(size_t(first) - 1));
  for (const std::string& name : names) {
    std::fprintf(stderr, "Processing file \"%s\"\n", name.c_str());
    if (!db.open(name, access, Visits::InOrder)) continue;
    checkDatabase(context, db, covered, state);
    if (!db.close()) state.writeFailed = true;
  }

  if (!standardOutputWritten()) state.writeFailed = true;
  // A run whose changes or report did not all arrive gets no success line.
  if (!state.writeFailed) std::fprintf(stderr, "\n%d ratings fixed\n", state.ratingsFixed);
  std::fprintf(stderr, "Elapsed Time=%.0f seconds\n\n", double(clock.elapsedSeconds()));
  return state.writeFailed ? 1 : 0;
}

}  // namespace mender
