#include "pickgame.h"

#include <cstdio>
#include <span>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "file_names.h"
#include "game_scan.h"

namespace pickgame {

using namespace gamebase;

namespace {

const char* const kUsage[] = {
    "Syntax: PICKGAME [options] [files]\n",
    "where options specify the patterns to look for, including:\n",
    "-name=Name (for example -name=Dorvalin)\n",
    "-source=Source (for example -source=Bundesliga)\n",
    "-year=FirstYear-SecondYear (for example -year=1990-1994)\n",
    "-length=MinLength-MaxLength (for example -length=20-30)\n",
    "-eco=FirstECO-LastECO (for example -eco=C68-C69)\n",
    "-result=result (for example -result=WD)\n",
    "-elo=MinElo-MaxElo (for example -elo=2200-2400)\n",
    "and \"file\" is the name of the ChessBase file\n\n",
    "These options may be combined, for example:\n",
    "PICKGAME -name=Tull MAINBASE.CBF\n",
    "PICKGAME -eco=C30-C34 -result=W -length=0-10 MAINBASE.CBF\n\n",
    "You can also use DOS wildcards for the file name like this:\n",
    "PICKGAME -result=WB -name=Brenmor *.CBF\n",
    "You can also delete the exported games from the source database like this:\n",
    "PICKGAME -result=WB -name=Brenmor -delete *.CBF\n",
};

void printUsage(FILE* out) {
  for (const char* line : kUsage) std::fputs(line, out);
}

int usage() {
  printUsage(stderr);
  return 1;
}

}  // namespace

const char* clashWithOutput(const std::string& name) {
  for (const char* output : {kOutputGames, kOutputIndex})
    if (databaseUsesFile(name, output)) return output;
  return nullptr;
}

namespace {

// Marks the games exported from `db` deleted, once their copies have reached
// the output file: a game whose copy was lost to a write error stays as it was.
void markExported(GameDatabase& db, RunState& state) {
  if (state.toDelete.empty()) return;
  if (state.output.flush()) {
    for (uint32_t i : state.toDelete) {
      GameHeader marked = db.readHeader(i);
      marked.setDeleted();
      db.writeHeader(i, marked);
    }
  } else {
    std::fprintf(stderr, "%zu exported games are not deleted from %s\n", state.toDelete.size(),
                 db.gamesFileName().c_str());
  }
  state.toDelete.clear();
}

}  // namespace

void scanDatabase(RunContext& context, GameDatabase& db, RunState& state) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(int32_t(n)));
  state.scannedCount += n;
  if (n == 0) return;

  // Games are tested on the threads, which also copy each chunk's matches
  // one after the other into the chunk's text; the calling thread counts
  // them in game order and writes each chunk's records in one go.
  std::vector<DatabaseWriter::RecordSpan> records;
  GameScan(context, db, n).orderedByChunk<DatabaseWriter::RecordSpan>(
      [&](uint32_t, uint32_t percent) {
        std::fprintf(stderr, "%ld%%,%d\r", long(percent), state.exportedCount);
      },
      [&](const ScanWorker& worker, uint32_t, const RecordView& game,
          DatabaseWriter::RecordSpan& match) {
        if (!gameMatches(state.criteria, game)) return false;
        match = {worker.text->size(), game.length};
        worker.text->append(reinterpret_cast<const char*>(game.bytes), game.length);
        return true;
      },
      [&](uint32_t i, const DatabaseWriter::RecordSpan& match) {
        records.push_back(match);
        ++state.exportedCount;
        if (state.criteria.deleteExported) state.toDelete.push_back(i);
      },
      [&](const std::string& text) {
        state.output.appendRecords(reinterpret_cast<const uint8_t*>(text.data()), records.data(),
                                   records.size());
        records.clear();
      });
  markExported(db, state);
}

namespace {

// The database names of the command line, each pattern expanded.
std::vector<std::string> databaseNames(std::span<const char* const> args) {
  std::vector<std::string> names;
  for (const char* arg : args)
    for (std::string& name : expandDatabaseName(arg)) names.push_back(std::move(name));
  return names;
}

// Creating the output empties PICKGAME.CBI and writes over PICKGAME.CBF
// before any input is read, so an input that is the output database itself
// would be lost: such a name is refused with a message.
bool refuseOutputAsInput(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (const char* clash = clashWithOutput(name)) {
      std::fprintf(stderr, "Cannot open output file %s\n", clash);
      return true;
    }
  }
  return false;
}

// Exports from every database that opens, in turn. Returns false when the
// deleted flags of one of them could not all be written.
bool exportFromEach(RunContext& context, const std::vector<std::string>& names, RunState& state) {
  const Access access = state.criteria.deleteExported ? Access::ReadWrite : Access::Read;
  bool sourcesWritten = true;
  GameDatabase db;
  for (const std::string& name : names) {
    if (!db.open(name, access, Visits::InOrder)) continue;
    std::fprintf(stderr, "Processing \"%s\"\n", name.c_str());
    scanDatabase(context, db, state);
    if (!db.close()) sourcesWritten = false;
  }
  return sourcesWritten;
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "PICKGAME", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nPICKGAME 0.3 (Mar  2 1996)\n");
  if (argc < 3) return usage();
  Stopwatch clock;

  RunState state;
  std::string messages;
  const std::span<const char* const> args = argumentsOf(argc, argv);
  const ParseResult parsed = parseSearchOptions(args, state.criteria, messages);
  std::fputs(messages.c_str(), stderr);
  if (!parsed.ok) return 1;
  if (!hasCriteria(state.criteria)) return usage();
  // A run that deletes what it exports changes its sources in place: a
  // misplaced switch among them must not pass for a database that cannot be
  // opened while the others are changed.
  if (state.criteria.deleteExported) {
    if (const char* stray = findStraySwitch(args.subspan(parsed.firstName)))
      return refuseOption(stray, printUsage);
  }
  const std::vector<std::string> names = databaseNames(args.subspan(parsed.firstName));
  if (refuseOutputAsInput(names)) return 1;
  // An earlier run's output is written over in place (see DatabaseWriter::create).
  if (!state.output.create(kOutputGames, kOutputIndex, OutputFile::OldBytes::Overwrite)) return 1;
  if (state.criteria.deleteExported)
    std::fprintf(stderr, "\nExported games will be deleted from source database\n\n");

  const bool sourcesWritten = exportFromEach(context, names, state);
  if (!state.output.finish()) return 1;
  const float seconds = clock.elapsedSeconds();
  std::fprintf(stderr, "\n\n%d games exported\n", state.exportedCount);
  printThroughput(double(state.scannedCount), seconds);
  std::fprintf(stderr, "\nExported games are in PICKGAME.CBF/CBI\n");
  return sourcesWritten ? 0 : 1;
}

}  // namespace pickgame
