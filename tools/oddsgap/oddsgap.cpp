#include "oddsgap.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"

namespace oddsgap {

using namespace gamebase;

void processDatabase(RunContext& context, const GameDatabase& db, DifferenceBins& bins) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  // The counts are sums: each worker adds its games into bins of its own,
  // which are added up once the scan is done.
  GameScan scan(context, db, n);
  std::vector<DifferenceBins> perWorker(scan.workers());
  scan.reduce(
      std::span<DifferenceBins>(perWorker),
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%ld%%\r", long(percent)); },
      [](DifferenceBins& local, uint32_t, const RecordView& game) { addGame(local, game.header); },
      [&](const DifferenceBins& local) { addBins(bins, local); });
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: ODDSGAP file\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "ODDSGAP MAINBASE.CBF\n");
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "ODDSGAP", printUsage))
    return *answered;
  Stopwatch clock;
  std::fprintf(stderr, "\n\nODDSGAP 0.1\n\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  DifferenceBins bins;
  GameDatabase db;
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv));
  for (const std::string& name : names) {
    if (!db.open(name, Access::Read, Visits::InOrder)) continue;
    std::fprintf(stderr, "Processing %s\n", db.gamesFileName().c_str());
    processDatabase(context, db, bins);
    db.close();
  }
  printTable(stdout, bins);
  // A table cut short by a full disk must not pass for a complete one.
  if (!standardOutputWritten()) return 1;
  std::fprintf(stderr, "%u games counted\n", bins.countedGames);
  std::fprintf(stderr, "Elapsed Time=%.0f seconds\n\n", double(clock.elapsedSeconds()));
  return 0;
}

}  // namespace oddsgap
