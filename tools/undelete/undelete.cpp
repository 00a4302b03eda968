#include "undelete.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "command_line.h"
#include "console.h"
#include "file_names.h"
#include "game_database.h"
#include "game_scan.h"
#include "text_input.h"

namespace undelete {

using namespace gamebase;

namespace {

constexpr std::string_view kReportOption = "-report=";

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: UNDELETE [-practice] [-report=FILE] file.cbf [file.cbf ...]\n");
  std::fprintf(out, "where \"file\" is a database name; every deletion mark is taken back,\n");
  std::fprintf(out, "or with -report=FILE (a TWINHUNT report) only those of the games the\n");
  std::fprintf(out, "report names deleted, in the one database named after it\n");
}

// Takes the decimal number at the front of `text` (digits only, fitting 32
// bits) and moves `text` past it.
bool takeNumber(std::string_view& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop == text.data()) return false;
  text.remove_prefix(size_t(stop - text.data()));
  return true;
}

bool takeText(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool startsWithReportOption(std::string_view arg) {
  return arg.size() >= kReportOption.size() &&
         equalsIgnoringCase(arg.substr(0, kReportOption.size()), kReportOption);
}

// What the command line asks for behind the banner.
struct Settings {
  bool practice = false;
  std::optional<std::string> report;  // the report's name, with -report
  int first = 1;                      // the first database argument
};

// Reads the command line; returns the exit status of a run that ends here.
std::optional<int> readSettings(int argc, char** argv, Settings& settings) {
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  const bool practice = isPracticeSwitch(argv[1]);
  int first = practice ? 2 : 1;
  if (first < argc && startsWithReportOption(argv[first])) {
    settings.report = std::string(argv[first] + kReportOption.size());
    ++first;
    // The report names games of one database: exactly one follows it.
    if (argc != first + 1) {
      printUsage(stderr);
      return 1;
    }
  }
  for (int a = first; a < argc; ++a) {
    if (startsWithReportOption(argv[a])) {
      printUsage(stderr);
      return 1;
    }
  }
  // A real run changes headers in place: a mistyped switch must not pass
  // for a database that cannot be opened while the others are changed.
  if (!practice) {
    if (const char* stray = findStraySwitch(argumentsOf(argc, argv).subspan(size_t(first) - 1)))
      return refuseOption(stray, printUsage);
  }
  settings.first = first;
  takePracticeSwitch(argv, settings.practice);
  return std::nullopt;
}

// The games the report names deleted, or nothing after a message when it
// cannot be read.
std::optional<std::vector<uint32_t>> loadReport(const std::string& name) {
  FILE* file = openSideFile(name, "rb");
  if (!file) {
    std::fprintf(stderr, "Cannot open file %s\n", name.c_str());
    return std::nullopt;
  }
  std::string text;
  bool outOfMemory = false;
  try {
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (outOfMemory || failed) {
    std::fprintf(stderr, outOfMemory ? "Not enough memory to read file %s\n"
                                     : "Cannot read file %s\n", name.c_str());
    return std::nullopt;
  }
  return deletedGamesOfReport(text);
}

struct RunState {
  bool practice = false;
  bool writeFailed = false;
  int cleared = 0;        // marks taken back (or that would be)
  int leftAlone = 0;      // marked games whose checksum fails
  int notMarked = 0;      // games of the report that are not marked deleted
  int notInDatabase = 0;  // games of the report past the database's games
  uint64_t checkedGames = 0;
};

// Which games of a database of `n` games the report names; counts the
// numbers past them.
std::vector<uint8_t> gamesNamed(const std::vector<uint32_t>& report, uint32_t n, RunState& state) {
  std::vector<uint8_t> named(n, 0);
  for (uint32_t game : report) {
    if (game >= 1 && game <= n) named[game - 1] = 1;
    else ++state.notInDatabase;
  }
  return named;
}

// Takes the marks back in one open database (only those of games `named`
// holds, when it is given), listing each game.
void undeleteIn(RunContext& context, GameDatabase& db, const std::vector<uint8_t>* named,
                RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  state.checkedGames += n;
  int namedMarked = 0;
  GameScan(context, db, n).ordered<GameHeader>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [named](const ScanWorker&, uint32_t i, const RecordView& game, GameHeader& marked) {
        marked = game.header;
        return game.header.isDeleted() && (!named || (i < named->size() && (*named)[i]));
      },
      [&](uint32_t i, GameHeader& marked) {
        ++namedMarked;
        if (!marked.checksumValid()) {
          // A new checksum would hide the damage from VERISEAL.
          std::fprintf(stderr, "Bad checksum in game %d: left deleted\n", int(i + 1));
          ++state.leftAlone;
          return;
        }
        ++state.cleared;
        if (state.practice) {
          std::fprintf(stderr, "Would undelete game %d\n", int(i + 1));
          return;
        }
        marked.clearDeleted();
        if (db.writeHeader(i, marked)) {
          std::fprintf(stderr, "Undeleted game %d\n", int(i + 1));
        } else {
          std::fprintf(stderr, "Cannot undelete game %d\n", int(i + 1));
          state.writeFailed = true;
        }
      });
  if (named) {
    int inReport = 0;
    for (uint8_t k : *named) inReport += k;
    state.notMarked += inReport - namedMarked;
  }
}

void printSummary(const RunState& state, bool withReport, float seconds) {
  std::fprintf(stderr, "Done!\n");
  if (state.practice)
    std::fprintf(stderr, "%d games would be undeleted\n", state.cleared);
  else if (!state.writeFailed)
    std::fprintf(stderr, "%d games undeleted\n", state.cleared);
  std::fprintf(stderr, "%d deleted games with a bad checksum left deleted\n", state.leftAlone);
  if (withReport) {
    std::fprintf(stderr, "%d games of the report not marked deleted\n", state.notMarked);
    if (state.notInDatabase > 0)
      std::fprintf(stderr, "%d games of the report not in the database\n", state.notInDatabase);
  }
  printThroughput(double(state.checkedGames), seconds);
}

}  // namespace

bool readPairLine(std::string_view line, uint32_t& deleted) {
  uint32_t keeper = 0, candidate = 0, score = 0, game = 0;
  const bool pair = takeNumber(line, keeper) && takeText(line, " (") && takeNumber(line, score) &&
                    takeText(line, ") vs ") && takeNumber(line, candidate) &&
                    takeText(line, " (") && takeNumber(line, score) &&
                    takeText(line, ") Delete ") && takeNumber(line, game) && line.empty();
  if (!pair || (game != keeper && game != candidate)) return false;
  deleted = game;
  return true;
}

std::vector<uint32_t> deletedGamesOfReport(std::string_view report) {
  std::vector<uint32_t> games;
  for (size_t end; (end = report.find('\n')) != std::string_view::npos;) {
    uint32_t game = 0;
    if (readPairLine(report.substr(0, end), game)) games.push_back(game);
    report.remove_prefix(end + 1);
  }
  return games;
}

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "UNDELETE", printUsage))
    return *answered;
  Stopwatch clock;
  std::fprintf(stderr, "\n\nUNDELETE 1.0\n");
  Settings settings;
  if (const auto ended = readSettings(argc, argv, settings)) return *ended;
  std::optional<std::vector<uint32_t>> report;
  if (settings.report && !(report = loadReport(*settings.report))) return 1;
  RunState state;
  state.practice = settings.practice;
  GameDatabase db;
  for (int a = settings.first; a < argc; ++a) {
    // The report names games of the database as typed.
    const std::vector<std::string> names =
        report ? std::vector<std::string>{argv[a]} : expandDatabaseName(argv[a]);
    for (const std::string& name : names) {
      std::fprintf(stderr, "Processing %s\n", name.c_str());
      if (!db.open(name, state.practice ? Access::Read : Access::ReadWrite, Visits::InOrder))
        continue;
      std::vector<uint8_t> named;
      if (report) named = gamesNamed(*report, db.indexedGameCount(), state);
      undeleteIn(context, db, report ? &named : nullptr, state);
      if (!db.close()) state.writeFailed = true;
    }
  }
  printSummary(state, report.has_value(), clock.elapsedSeconds());
  return state.writeFailed ? 1 : 0;
}

}  // namespace undelete
