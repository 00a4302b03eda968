#include "twinhunt.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdio>
#include <optional>
#include <span>

#include "command_line.h"
#include "console.h"
#include "console_batch.h"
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

// An object of type T, one per type, that is never destroyed: the database,
// the index and the list of games to delete are left to the system when the
// process ends, on every way out of the run. Unmapping them while the pool's
// threads still run costs a flush of the address translations on each of
// their processors; the exit, after the threads are gone, frees the same
// pages without that.
template <class T>
T& keptToExit() {
  static T* const held = new T;
  return *held;
}

// The walk, with the pair report when it is asked for. Returns false when the
// report could not be written completely (after naming the file).
bool findWithReport(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                    bool verbose, uint32_t* deleteList, uint32_t& found, gamebase::WorkerPool& pool) {
  found = 0;
  if (!verbose) {
    found = findDuplicates(level, entries, count, deleteList, nullptr, pool);
    return true;
  }
  gamebase::SideOutput opened;
  const std::function<FILE*()> open = [&opened] {
    opened = gamebase::openSideOutput("TWINHUNT.OUT");
    if (!opened.file) {
      std::fprintf(stderr, "Cannot open output file TWINHUNT.OUT\n");
      if (opened.refusedByAnotherProgram) gamebase::reportInUseByAnotherProgram("TWINHUNT.OUT");
    }
    return opened.file;
  };
  FILE* report = nullptr;
  found = findDuplicates(level, entries, count, deleteList, open, report, pool);
  if (!report) return true;
  const bool written = gamebase::closeSideOutput(opened);
  if (!written) std::fprintf(stderr, "Cannot write file TWINHUNT.OUT\n");
  return written;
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
  const bool practice = settings.practice;

  GameDatabase& db = keptToExit<GameDatabase>();
  if (!db.open(argv[2], gamebase::Access::Read, gamebase::Visits::InOrder)) return 1;

  std::fprintf(stderr, "First, we make a CRC index for games in %s\n", argv[2]);
  // The stages after the scan use as many threads as it does: the same
  // ones, which sleep between the stages.
  const unsigned threads = gamebase::GameScan(context, db, db.gameCount()).workers();
  gamebase::WorkerPool single(1, false);
  gamebase::WorkerPool& pool = threads > 1 ? context.pool() : single;
  SignatureIndex& index = keptToExit<SignatureIndex>();
  buildSignatureIndex(context, db, settings.weights, index);

  std::fprintf(stderr, "\rNext, we need to sort the index.  This may take a while!\n");
  // The games without an entry left empty entries, which sort first.
  sortSignatureIndex(index.entries.data(), index.slotCount, pool, index.leadCounts);
  const SignatureEntry* entries = index.entries.data() + (index.slotCount - index.entryCount);

  std::fprintf(stderr, "\rNow, we start looking for duplicates.  I'll count how many we find\n");
  const uint32_t entryCount = index.entryCount;
  gamebase::LargeArray<uint32_t>& deleteList = keptToExit<gamebase::LargeArray<uint32_t>>();
  if (!deleteList.allocate(entryCount)) {
    std::fprintf(stderr, "\nOut of memory allocating score list (require %lu bytes)!\n",
                 static_cast<unsigned long>(entryCount) * 4);
    return 1;
  }

  uint32_t duplicateCount = 0;
  if (!findWithReport(settings.level, entries, entryCount, settings.verbose, deleteList.data(),
                      duplicateCount, pool))
    return 1;
  if (duplicateCount == 0) {
    std::fprintf(stderr, "No duplicates found\n");
    return 1;
  }

  const Summary summary = {entryCount, index.skippedDeleted, index.skippedStartPosition,
                           index.skippedChecksum, duplicateCount};
  // Only games with an index entry were numbered in the index.
  const uint32_t games = std::min(db.gameCount(), db.indexedGameCount());
  // The index is not needed any more; its memory, all of it touched by now,
  // serves as scratch room for the sort of the game numbers and the list.
  const std::span<char> scratch(reinterpret_cast<char*>(index.entries.data()),
                                size_t(index.slotCount) * sizeof(SignatureEntry));
  // A real run reopens the database to mark the games; a practice run
  // leaves it open to the end.
  if (!practice) db.close();
  std::fprintf(stderr, "%u duplicates found\n", duplicateCount);
  sortGameNumbers(deleteList.data(), duplicateCount, games, pool, scratch);

  if (practice) {
    const uint32_t* list = deleteList.data();
    printNumberedLines(pool, duplicateCount, "Delete game ", [list](uint32_t k) { return list[k]; },
                       "\n", scratch);
  } else {
    std::fprintf(stderr, "Finally, we mark as deleted the duplicate games\n");
    // A database that cannot be reopened leaves everything unchanged and the
    // run goes on; one whose changes cannot be written back is a failure.
    if (markGamesDeleted(context, argv[2], deleteList.data(), duplicateCount, threads) ==
        MarkOutcome::WriteFailed)
      return 1;
  }

  printSummary(summary, clock.elapsedSeconds());
  return 0;
}

}  // namespace twinhunt
