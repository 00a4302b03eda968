#include "veriseal.h"

#include <cstdio>
#include <vector>
#include <string>
#include <string_view>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "text_appender.h"

namespace veriseal {

using namespace gamebase;

namespace {

void writeToStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void checkDatabase(RunContext& context, GameDatabase& db, RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  state.checkedGames += n;
  // The workers check the checksums and write the line of each bad one into
  // their chunk's text; the bad headers come back in game order to be
  // counted and, outside practice mode, written back (writeHeader sets the
  // checksum). The lines reach standard error in game order, between the
  // progress lines.
  GameScan(context, db, n).orderedWithText<GameHeader>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [](const ScanWorker& worker, uint32_t i, const RecordView& game, GameHeader& bad) {
        if (game.header.checksumValid()) return false;
        TextAppender(*worker.text)
            .text("Bad checksum in game ")
            .signedNumber(int32_t(i + 1))
            .character('\n');
        bad = game.header;
        return true;
      },
      [&](uint32_t i, const GameHeader& bad) {
        ++state.badCount;
        if (!state.practice) db.writeHeader(i, bad);
      },
      writeToStandardError);
}

void printSummary(const RunState& state, bool writeFailed, float seconds) {
  std::fprintf(stderr, "Done!\n");
  if (state.practice)
    std::fprintf(stderr, "%d bad checksum's found\n", state.badCount);
  else if (!writeFailed)
    std::fprintf(stderr, "%d bad checksum's fixed\n", state.badCount);
  printThroughput(double(state.checkedGames), seconds);
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: VERISEAL [-practice] file.cbf \n");
  std::fprintf(out, "where \"file\" is a ChessBase database name\n");
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "VERISEAL", printUsage))
    return *answered;
  Stopwatch clock;
  std::fprintf(stderr, "\n\nVERISEAL 0.2 (Mar  2 1996)\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  // A real run repairs in place: a mistyped switch must not pass for a
  // database that cannot be opened while the others are changed.
  if (const auto refused = refuseStraySwitchOfRealRun(argc, argv, printUsage)) return *refused;
  RunState state;
  const int first = takePracticeSwitch(argv, state.practice);
  bool writeFailed = false;
  GameDatabase db;
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv).subspan(size_t(first) - 1));
  for (const std::string& name : names) {
    std::fprintf(stderr, "Processing %s\n", name.c_str());
    const Access access = state.practice ? Access::Read : Access::ReadWrite;
    if (!db.open(name, access, Visits::InOrder)) continue;
    checkDatabase(context, db, state);
    if (!db.close()) writeFailed = true;
  }
  printSummary(state, writeFailed, clock.elapsedSeconds());
  return writeFailed ? 1 : 0;
}

}  // namespace veriseal
