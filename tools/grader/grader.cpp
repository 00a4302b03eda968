// GRADER, the example of a program built on the engine.
//
// `run` reads the command line and grader.dat, then opens the databases one
// at a time and hands each to `processDatabase`, which scans its games in
// GameScan's ordered shape with text:
//
//   on the workers   each game goes through `rateGame`: the per-game rule
//                    (findMissingRatings, then applyRatings on a copy of the
//                    header) and, in practice mode, the game's list lines,
//                    appended to the chunk's text. A game that gets a rating
//                    yields its new header; the others yield nothing.
//   in game order    on the calling thread, `storeRatings` counts each
//                    yield and, outside practice mode, writes the new header
//                    into the games file; the chunks' text goes to standard
//                    error, each game's lines after the progress line before
//                    them.
//
// The workers read only what stays unchanged during the scan (the rating
// list, the practice flag, the game's bytes) and write only their own yield
// and text, so the output is the same whatever the number of threads.
#include "grader.h"

#include <cstdint>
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

namespace grader {

using namespace gamebase;

// ---------------------------------------------------------------- the rule

namespace {

unsigned lookUp(const RatingLists& lists, std::string_view name, unsigned year) {
  if (name.empty()) return 0;
  return lists.find(name, uint16_t(year));
}

}  // namespace

GameRatings findMissingRatings(const RatingLists& lists, const GameHeader& header,
                               const PlayerNames& names) {
  const unsigned year = header.year();
  GameRatings found;
  if (header.whiteElo() == 0) found.white = {names.white, lookUp(lists, names.white, year)};
  if (header.blackElo() == 0) found.black = {names.black, lookUp(lists, names.black, year)};
  return found;
}

bool applyRatings(const GameRatings& found, GameHeader& header) {
  if (found.white.rating != 0) header.setWhiteElo(found.white.rating);
  if (found.black.rating != 0) header.setBlackElo(found.black.rating);
  return found.count() > 0;
}

// ---------------------------------------------------------------- the list

void appendPracticeLine(std::string& text, uint32_t game, const FoundRating& found,
                        unsigned year) {
  if (found.rating == 0) return;
  // "%s" stops at a zero byte; the numbers are printed as ints.
  const std::string_view name = found.name.substr(0, found.name.find('\0'));
  TextAppender(text)
      .signedNumber(int32_t(game))
      .character(' ')
      .text(name)
      .text(" (")
      .signedNumber(int32_t(year))
      .text(") -> ")
      .signedNumber(int32_t(found.rating))
      .character('\n');
}

// ---------------------------------------------------------------- the scan

namespace {

// What a game that gets a rating hands from its worker to the ordered pass.
struct Rated {
  GameHeader header;  // with the ratings found
  uint8_t count;      // ratings found: 1 or 2
};

// The per-game call, on a worker: whether game i gets a rating; if so, its
// new header in `rated` and, in practice mode, its lines in the chunk's text.
bool rateGame(const RatingLists& lists, bool practice, const ScanWorker& worker, uint32_t i,
              const RecordView& game, Rated& rated) {
  const GameHeader& header = game.header;
  // A game rated on both sides, or of a year that no list covers, gets
  // nothing: its players text stays unread.
  if (header.whiteElo() != 0 && header.blackElo() != 0) return false;
  if (!lists.coversYear(uint16_t(header.year()))) return false;
  PlayersText players;
  if (!readPlayers(game, players)) return false;  // no '-': no names
  const GameRatings found =
      findMissingRatings(lists, header, PlayerNames{players.white(), players.black()});
  if (found.count() == 0) return false;
  rated.header = header;
  applyRatings(found, rated.header);
  rated.count = uint8_t(found.count());
  if (practice) {
    appendPracticeLine(*worker.text, i, found.white, header.year());
    appendPracticeLine(*worker.text, i, found.black, header.year());
  }
  return true;
}

// The ordered pass's part, on the calling thread in game order.
void storeRatings(GameDatabase& db, uint32_t i, const Rated& rated, RunState& state) {
  state.ratingsAdded += rated.count;
  if (state.practice) return;
  if (!db.writeHeader(i, rated.header)) {
    std::fprintf(stderr, "Cannot write game %u of %s\n", i + 1, db.gamesFileName().c_str());
    state.writeFailed = true;
  }
}

}  // namespace

void processDatabase(RunContext& context, GameDatabase& db, const RatingLists& lists,
                     RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  const bool practice = state.practice;
  GameScan(context, db, n).orderedWithText<Rated>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%ld%%\r", long(percent)); },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, Rated& rated) {
        return rateGame(lists, practice, worker, i, game, rated);
      },
      [&](uint32_t i, const Rated& rated) { storeRatings(db, i, rated, state); },
      [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stderr); });
}

// ---------------------------------------------------------------- the run

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: GRADER [-practice] file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "GRADER MAINBASE.CBF\n");
}

// Loads grader.dat from the current folder and reports what it held; false,
// after a message, when the file cannot be opened or its list held in memory.
bool loadRatingList(RatingLists& lists) {
  LineFile file;
  if (!file.open("grader.dat")) {
    std::fprintf(stderr, "Cannot load file grader.dat\n");
    return false;
  }
  LoadCounts loaded;
  try {
    loaded = loadRatings(file.stream(), lists);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Not enough memory for the rating list of grader.dat\n");
    return false;
  }
  std::fprintf(stderr, "%d ratings loaded for %d players\n\n", loaded.ratings, loaded.players);
  return true;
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
  if (const auto refused = refuseStraySwitchOfRealRun(argc, argv, printUsage)) return *refused;
  Stopwatch clock;
  RatingLists lists;
  if (!loadRatingList(lists)) return 1;

  RunState state;
  const int first = takePracticeSwitch(argv, state.practice);
  const Access access = state.practice ? Access::Read : Access::ReadWrite;
  GameDatabase db;
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv).subspan(size_t(first) - 1));
  for (const std::string& name : names) {
    if (!db.open(name, access, Visits::InOrder)) continue;
    std::fprintf(stderr, "Processing %s\n", db.gamesFileName().c_str());
    processDatabase(context, db, lists, state);
    if (!db.close()) state.writeFailed = true;
  }

  // A database whose changes did not reach the disk gets no success line.
  if (!state.writeFailed) std::fprintf(stderr, "\n\n%d ratings added\n", state.ratingsAdded);
  std::fprintf(stderr, "Elapsed Time = %.0f seconds\n", double(clock.elapsedSeconds()));
  return state.writeFailed ? 1 : 0;
}

}  // namespace grader
