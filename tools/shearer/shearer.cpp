#include "shearer.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "shear.h"

namespace shearer {

using namespace gamebase;

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: SHEARER [options] file.cbf\n");
  std::fprintf(out, "where \"file\" is a ChessBase database name\n\n");
  std::fprintf(out, "options specify which items to delete\n");
  std::fprintf(out, "-variations\n");
  std::fprintf(out, "-comments\n");
  std::fprintf(out, "-annotator\n");
  std::fprintf(out, "-deleted\n");
  std::fprintf(out, "-startpos\n");
  std::fprintf(out, "-line\n");
  std::fprintf(out, "-eco\n\n");
  std::fprintf(out, "default is: -variations -comments -deleted -startpos\n");
}

// What one game gave: why it was left out, or where its copy stands in the
// chunk's text.
struct Sheared {
  Skip skip = Skip::None;
  bool malformed = false;
  uint64_t offset = 0;
  uint32_t length = 0;
};

// Counts the game when it is left out; returns whether it was.
bool countLeftOut(const Sheared& game, Counters& counters) {
  switch (game.skip) {
    case Skip::ChecksumError: ++counters.checksumErrors; return true;
    case Skip::Partial: ++counters.partial; return true;
    case Skip::StartPosition: ++counters.startPositions; return true;
    case Skip::Deleted: ++counters.deleted; return true;
    case Skip::None: break;
  }
  if (game.malformed) ++counters.malformed;
  return game.malformed;
}

}  // namespace

bool shearDatabase(RunContext& context, const GameDatabase& db, const Options& options,
                   DatabaseWriter& writer, Counters& counters) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  GameScan scan(context, db, n);
  // A work area per thread, for the move blocks and the games rebuilt in full.
  std::vector<std::unique_ptr<RebuiltGame>> scratch(scan.workers());
  for (std::unique_ptr<RebuiltGame>& area : scratch) {
    area.reset(new (std::nothrow) RebuiltGame);
    if (!area) {
      std::fprintf(stderr, "Not enough memory to rebuild the games\n");
      return false;
    }
  }
  // The records of the chunk being applied, written when it is done.
  std::vector<DatabaseWriter::RecordSpan> records;
  scan.orderedByChunk<Sheared>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& w, uint32_t, const RecordView& game, Sheared& out) {
        out.skip = skipReason(game.header, options);
        if (out.skip != Skip::None) return true;
        out.offset = w.text->size();
        out.malformed = !shearGame(game, options, *scratch[w.index], *w.text, out.length);
        return true;
      },
      [&](uint32_t, const Sheared& game) {
        if (!countLeftOut(game, counters)) records.push_back({game.offset, game.length});
      },
      [&](const std::string& text) {
        writer.appendRecords(reinterpret_cast<const uint8_t*>(text.data()), records.data(),
                             records.size());
        records.clear();
      });
  return true;
}

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "SHEARER", printUsage))
    return *answered;
  Stopwatch clock;
  std::fprintf(stderr, "\n\nSHEARER 0.3 (Mar  3 1996)\n");
  CommandLine line;
  if (argc < 2 || !parseCommandLine(argc, argv, line)) {
    printUsage(stderr);
    return 1;
  }
  printStripList(line.options);

  // The output is created while the input is open: the input's lock keeps
  // the output from ever replacing the input itself. An earlier run's
  // output is written over in place (see DatabaseWriter::create).
  GameDatabase db;
  if (!db.open(line.database, gamebase::Access::Read, gamebase::Visits::InOrder)) return 1;
  DatabaseWriter writer;
  if (!writer.create("SHEARER.CBF", "SHEARER.CBI", OutputFile::OldBytes::Overwrite)) return 1;
  Counters counters;
  if (!shearDatabase(context, db, line.options, writer, counters)) return 1;
  const bool written = writer.finish();
  db.close();
  if (!written) return 1;

  std::fprintf(stderr, "Done!");
  std::fprintf(stderr, "\n\n%u games exported to SHEARER.CBF\n\n", writer.gamesWritten());
  std::fprintf(stderr, "%u games with a start position skipped\n", counters.startPositions);
  std::fprintf(stderr, "%u partial games skipped\n", counters.partial);
  std::fprintf(stderr, "%u deleted games skipped\n", counters.deleted);
  std::fprintf(stderr, "%u games with checksum errors skipped\n", counters.checksumErrors);
  std::fprintf(stderr, "%u games with malformed variations skipped\n", counters.malformed);
  printThroughput(double(writer.gamesWritten()), clock.elapsedSeconds());
  return 0;
}

}  // namespace shearer
