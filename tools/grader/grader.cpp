#include "grader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "players_text.h"
#include "text_input.h"

namespace grader {

using namespace gamebase;

namespace {

unsigned lookUp(const RatingLists& lists, std::string_view name, unsigned year) {
  if (name.empty()) return 0;
  return lists.find(name, uint16_t(year));
}

}  // namespace

void appendPracticeLine(std::string& text, uint32_t game, const FoundRating& found, unsigned year) {
  if (found.rating == 0) return;
  // printf's %.*s stops at a zero byte.
  const size_t nameLength = size_t(
      std::find(found.name.begin(), found.name.end(), '\0') - found.name.begin());
  // A practice run prints a line for every rating it finds, and the C
  // library's formatting of each took a tenth of the run's processor time.
  // The numbers are written by hand while they are positive ints, as
  // they are in any database; others go through the library.
  if (game > uint32_t(INT32_MAX) || year > unsigned(INT32_MAX) ||
      found.rating > unsigned(INT32_MAX) || nameLength > 64) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%d %.*s (%d) -> %d\n", int(game),
                                int(nameLength), found.name.data(), int(year), int(found.rating));
    text.append(line, std::min(size_t(n), sizeof line - 1));
    return;
  }
  char line[112];
  char* p = appendDecimal(line, game);
  *p++ = ' ';
  std::memcpy(p, found.name.data(), nameLength);
  p += nameLength;
  std::memcpy(p, " (", 2);
  p = appendDecimal(p + 2, year);
  std::memcpy(p, ") -> ", 5);
  p = appendDecimal(p + 5, found.rating);
  *p++ = '\n';
  text.append(line, size_t(p - line));
}

GameRatings findMissingRatings(const RatingLists& lists, const GameHeader& header,
                               std::string_view players) {
  PlayerNames names;
  if (!splitPlayers(players, names)) return GameRatings{};
  return findMissingRatings(lists, header, names);
}

GameRatings findMissingRatings(const RatingLists& lists, const GameHeader& header,
                               const PlayerNames& names) {
  GameRatings found;
  if (header.whiteElo() == 0) found.white = {names.white, lookUp(lists, names.white, header.year())};
  if (header.blackElo() == 0) found.black = {names.black, lookUp(lists, names.black, header.year())};
  return found;
}

bool applyRatings(const GameRatings& found, GameHeader& header) {
  if (found.white.rating != 0) header.setWhiteElo(found.white.rating);
  if (found.black.rating != 0) header.setBlackElo(found.black.rating);
  return found.count() > 0;
}

void processDatabase(RunContext& context, GameDatabase& db, const RatingLists& lists, RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  // The ratings are looked up on the threads, which also write a practice
  // run's lines into the chunk's text; the games that get one come back
  // with their new header, to be reported and changed in game order.
  struct Rated {
    GameHeader header;
    uint8_t count;
    // Where the game's lines lie in the chunk's text.
    uint32_t lines;
    uint32_t linesLength;
  };
  GameScan(context, db, n).ordered<Rated>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%ld%%\r", long(percent)); },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, Rated& rated) {
        // Fully rated games, and games of a year that no list covers, get no
        // rating, so their texts stay unread.
        if (game.header.whiteElo() != 0 && game.header.blackElo() != 0) return false;
        if (!lists.coversYear(uint16_t(game.header.year()))) return false;
        PlayersText players;
        if (!readPlayers(game, players)) return false;
        const GameRatings found =
            findMissingRatings(lists, game.header, PlayerNames{players.white(), players.black()});
        if (found.count() == 0) return false;
        rated.header = game.header;
        applyRatings(found, rated.header);
        rated.count = uint8_t(found.count());
        rated.lines = uint32_t(worker.text->size());
        if (state.practice) {
          appendPracticeLine(*worker.text, i, found.white, game.header.year());
          appendPracticeLine(*worker.text, i, found.black, game.header.year());
        }
        rated.linesLength = uint32_t(worker.text->size() - rated.lines);
        return true;
      },
      [&](uint32_t i, const Rated& rated, const std::string& text) {
        state.ratingsAdded += rated.count;
        if (state.practice) {
          std::fwrite(text.data() + rated.lines, 1, rated.linesLength, stderr);
          return;
        }
        if (!db.writeHeader(i, rated.header)) {
          std::fprintf(stderr, "Cannot write game %u of %s\n", i + 1, db.gamesFileName().c_str());
          state.writeFailed = true;
        }
      });
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: GRADER [-practice] file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "GRADER MAINBASE.CBF\n");
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "GRADER", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nGRADER 0.1\n\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  // A real run adds ratings in place: a mistyped switch must not pass for a
  // database that cannot be opened while the others are changed.
  if (!isPracticeSwitch(argv[1])) {
    if (const char* stray = findStraySwitch(argumentsOf(argc, argv)))
      return refuseOption(stray, printUsage);
  }
  Stopwatch clock;

  RatingLists lists;
  LoadCounts loaded;
  {
    LineFile file;
    if (!file.open("grader.dat")) {
      std::fprintf(stderr, "Cannot load file grader.dat\n");
      return 1;
    }
    loaded = loadRatings(file.stream(), lists);
  }
  std::fprintf(stderr, "%d ratings loaded for %d players\n\n", loaded.ratings, loaded.players);

  RunState state;
  const int first = takePracticeSwitch(argv, state.practice);

  GameDatabase db;
  for (int a = first; a < argc; ++a) {
    for (const std::string& name : expandDatabaseName(argv[a])) {
      if (!db.open(name, state.practice ? gamebase::Access::Read : gamebase::Access::ReadWrite, gamebase::Visits::InOrder)) continue;
      std::fprintf(stderr, "Processing %s\n", db.gamesFileName().c_str());
      processDatabase(context, db, lists, state);
      if (!db.close()) state.writeFailed = true;
    }
  }

  // A database whose changes did not reach the disk gets no success line.
  if (!state.writeFailed) std::fprintf(stderr, "\n\n%d ratings added\n", state.ratingsAdded);
  std::fprintf(stderr, "Elapsed Time = %.0f seconds\n", double(clock.elapsedSeconds()));
  return state.writeFailed ? 1 : 0;
}

}  // namespace grader
