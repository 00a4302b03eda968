#include "twinhunt.h"

#include <csignal>
#include <cstdio>
#include <optional>

#include "command_line.h"
#include "console.h"
#include "console_lines.h"
#include "game_database.h"
#include "game_scan.h"
#include "large_array.h"
#include "marking.h"
#include "side_output.h"
#include "signature.h"
#include "text_input.h"
#include "weights.h"

namespace twinhunt {

using gamebase::GameDatabase;

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: TWINHUNT level data.cbf [-v or -p]\n");
  std::fprintf(out, "where data.cbf is a ChessBase database\n");
  std::fprintf(out, "and level is either conservative, liberal or radical\n");
  std::fprintf(out, "You can -v for Verbose Mode or -p for Practice Mode\n");
}

bool isModeSwitch(const char* arg) {
  return gamebase::equalsIgnoringCase(arg, "-v") || gamebase::equalsIgnoringCase(arg, "-p");
}

const char* levelName(DuplicateLevel level) {
  switch (level) {
    case DuplicateLevel::Conservative: return "Conservative";
    case DuplicateLevel::Liberal: return "Liberal";
    case DuplicateLevel::Radical: return "Radical";
  }
  return "";
}

ScoreWeights loadWeights() {
  ScoreWeights weights;
  FILE* file = gamebase::openSideFile("TWINHUNT.CFG", "rb");
  if (!file) {
    std::fprintf(stderr, "Cannot open TWINHUNT.CFG -- Using default scoring\n");
    return weights;
  }
  readWeights(file, weights);
  std::fclose(file);
  return weights;
}

// Opens TWINHUNT.OUT for the walk's report; null, after the messages, when
// it cannot be opened.
FILE* openReport(gamebase::SideOutput& opened) {
  opened = gamebase::openSideOutput("TWINHUNT.OUT");
  if (!opened.file) {
    std::fprintf(stderr, "Cannot open output file TWINHUNT.OUT\n");
    if (opened.refusedByAnotherProgram) gamebase::reportInUseByAnotherProgram("TWINHUNT.OUT");
  }
  return opened.file;
}

}  // namespace

bool parseLevel(std::string_view word, DuplicateLevel& level) {
  if (gamebase::equalsIgnoringCase(word, "CONSERVATIVE")) level = DuplicateLevel::Conservative;
  else if (gamebase::equalsIgnoringCase(word, "LIBERAL")) level = DuplicateLevel::Liberal;
  else if (gamebase::equalsIgnoringCase(word, "RADICAL")) level = DuplicateLevel::Radical;
  else return false;
  return true;
}

namespace {

// What the command line and TWINHUNT.CFG ask for.
struct Settings {
  DuplicateLevel level = DuplicateLevel::Conservative;
  ScoreWeights weights;
  bool verbose = false;
  bool practice = false;
};

// Reads the command line behind the banner, printing the level line, the
// weights and the mode line; returns the exit status of a run that ends here.
std::optional<int> readSettings(int argc, char** argv, Settings& settings) {
  if (argc < 3) {
    printUsage(stderr);
    return 1;
  }
  if (!parseLevel(argv[1], settings.level)) return gamebase::refuseOption(argv[1], printUsage);
  std::fprintf(stderr, "Using \"%s\" method\n\n", levelName(settings.level));
  // Without -p the run marks games deleted in place: a third argument that
  // is no mode, or any argument behind it, must not go by unnoticed.
  if (argc > 3 && !isModeSwitch(argv[3])) return gamebase::refuseOption(argv[3], printUsage);
  if (argc > 4) return gamebase::refuseOption(argv[4], printUsage);

  settings.weights = loadWeights();
  printWeights(settings.weights, stderr);
  if (argc > 3) {
    if (gamebase::equalsIgnoringCase(argv[3], "-v")) {
      settings.verbose = true;
      std::fprintf(stderr, "Verbose mode on\n\n");
    } else {
      settings.practice = settings.verbose = true;
      std::fprintf(stderr, "Practice mode on\n\n");
    }
  }
  return std::nullopt;
}

// The closing lines of a run that found duplicates.
struct Summary {
  uint32_t compared = 0;
  uint32_t skippedDeleted = 0;
  uint32_t skippedStartPosition = 0;
  uint32_t skippedChecksum = 0;
  uint32_t duplicates = 0;
};

void printSummary(const Summary& summary, float seconds) {
  std::fprintf(stderr, "\rWe are Done!\n\n");
  std::fprintf(stderr, "Elapsed time was %.2f seconds\n", double(seconds));
  gamebase::printThroughput(double(summary.compared), seconds);
  std::fprintf(stderr, "%u games compared\n", summary.compared);
  std::fprintf(stderr, "%u games skipped because they were already marked as deleted\n",
               summary.skippedDeleted);
  std::fprintf(stderr, "%u games skipped because of start positions\n",
               summary.skippedStartPosition);
  std::fprintf(stderr, "%u games skipped because of checksum errors\n\n", summary.skippedChecksum);
  std::fprintf(stderr, "%u duplicates found\n", summary.duplicates);
  std::fprintf(stderr, "%.2f%% duplication\n",
               double(summary.duplicates) / double(summary.compared) * 100.0);
}

}  // namespace

namespace {

// The index and its sorted order, and the counts the summary shows.
struct SortedIndex {
  gamebase::LargeArray<SignatureEntry> slots;
  gamebase::LargeArray<uint32_t> order;
  uint32_t count = 0;
  Summary summary;
};

// Builds the signature index of `db` and sorts it, printing the stages'
// lines; false when the run ends here (after a message).
bool makeSortedIndex(gamebase::RunContext& context, unsigned threads,
                     const gamebase::GameDatabase& db, const ScoreWeights& weights,
                     SortedIndex& sorted) {
  SignatureIndex index;
  if (!buildSignatureIndex(context, db, weights, index)) return false;
  std::fprintf(stderr, "\rNext, we need to sort the index.  This may take a while!\n");
  const uint32_t count = index.entryCount;
  if (!sortSignatureIndex(context, threads, index.slots.data(), index.entered.data(), count)) {
    std::fprintf(stderr, "\nOut of memory sorting the game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(count) * 24);
    return false;
  }
  sorted.slots = std::move(index.slots);
  sorted.order = std::move(index.entered);
  sorted.count = count;
  sorted.summary = {count, index.skippedDeleted, index.skippedStartPosition,
                    index.skippedChecksum, 0};
  return true;
}

// The walk over the sorted index, with the pair report when it is asked
// for; the games to delete take the places of the sorted order. Returns the
// exit status of a run that ends here.
std::optional<int> findWithReport(gamebase::RunContext& context, unsigned threads,
                                  const Settings& settings, SortedIndex& index, uint32_t& found) {
  found = 0;
  gamebase::SideOutput opened;
  if (settings.verbose && !openReport(opened)) return std::nullopt;
  const WalkResult walk =
      findDuplicates(context, threads, settings.level, index.slots.data(), index.order.data(),
                     index.count, index.order.data(), opened.file);
  if (walk.outOfMemory) {
    std::fprintf(stderr, "\nOut of memory walking the game index (require %lu bytes)!\n",
                 static_cast<unsigned long>(index.count) * sizeof(SignatureEntry));
    if (opened.file) gamebase::closeSideOutput(opened);
    return 1;
  }
  found = walk.found;
  if (opened.file && !gamebase::closeSideOutput(opened)) {
    std::fprintf(stderr, "Cannot write file TWINHUNT.OUT\n");
    return 1;
  }
  return std::nullopt;
}

// What follows the walk once duplicates were found: the sorted list, and
// then either the practice list or the marks. Returns the exit status.
int listOrMark(gamebase::RunContext& context, unsigned threads, const Settings& settings,
               gamebase::GameDatabase& db, const char* name, uint32_t* deleteList,
               uint32_t found) {
  // A real run reopens the database to mark the games; a practice run
  // leaves it open to the end.
  if (!settings.practice) db.close();
  std::fprintf(stderr, "%u duplicates found\n", found);
  sortGameNumbers(context, threads, deleteList, found);
  if (settings.practice) {
    printNumberedLines(context, threads, found, "Delete game ", deleteList, "\n");
    return 0;
  }
  std::fprintf(stderr, "Finally, we mark as deleted the duplicate games\n");
  // A database that cannot be reopened leaves everything unchanged and the
  // run goes on; one whose changes cannot be written back is a failure.
  if (markGamesDeleted(context, name, deleteList, found, threads) == MarkOutcome::WriteFailed)
    return 1;
  return 0;
}

}  // namespace

int run(gamebase::RunContext& context, int argc, char** argv) {
  if (const auto answered = gamebase::answerHelpOrVersion(argc, argv, "TWINHUNT", printUsage))
    return *answered;
  gamebase::Stopwatch clock;
  // A file-size limit must show up as a failed write of the report, not end
  // the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::fprintf(stderr, "\n\nTWINHUNT 0.2 (32-bit) (Mar  2 1996)\n");
  Settings settings;
  if (const auto ended = readSettings(argc, argv, settings)) return *ended;

  GameDatabase db;
  if (!db.open(argv[2], gamebase::Access::Read, gamebase::Visits::InOrder)) return 1;
  std::fprintf(stderr, "First, we make a CRC index for games in %s\n", argv[2]);
  // The stages after the scan use as many threads as it does: the same
  // ones, which sleep between the stages.
  const unsigned threads = gamebase::GameScan(context, db, db.gameCount()).workers();
  SortedIndex index;
  if (!makeSortedIndex(context, threads, db, settings.weights, index)) return 1;

  std::fprintf(stderr, "\rNow, we start looking for duplicates.  I'll count how many we find\n");
  uint32_t found = 0;
  if (const auto ended = findWithReport(context, threads, settings, index, found)) return *ended;
  if (found == 0) {
    std::fprintf(stderr, "No duplicates found\n");
    return 1;
  }
  Summary summary = index.summary;
  summary.duplicates = found;
  if (const int status = listOrMark(context, threads, settings, db, argv[2], index.order.data(), found))
    return status;
  printSummary(summary, clock.elapsedSeconds());
  return 0;
}

}  // namespace twinhunt
