#include "reindex.h"

#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "database_writer.h"

namespace reindex {

using namespace gamebase;

namespace {

constexpr char kOutputGames[] = "REINDEX.CBF";
constexpr char kOutputIndex[] = "REINDEX.CBI";

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: REINDEX [-practice] file.cbf\n");
  std::fprintf(out, "where \"file\" is a database name: its games are found in file.cbf\n");
  std::fprintf(out, "and written with a new index into REINDEX.CBF and REINDEX.CBI\n");
}

// What the index file holds, when it is not whole.
void printIndexState(const RecoverySource& source, const IndexSummary& index) {
  const char* name = source.indexFileName().c_str();
  if (!source.indexOnDisk()) {
    std::fprintf(stderr, "No index file %s: every game is found in the games file\n", name);
  } else if (!source.indexRead()) {
    std::fprintf(stderr, "The index file %s is empty or cannot be read: every game is found "
                 "in the games file\n", name);
  } else if (index.state == IndexState::NoCount) {
    std::fprintf(stderr, "The index file %s holds no game count: every game is found in the "
                 "games file\n", name);
  } else if (index.state == IndexState::Unfinished) {
    std::fprintf(stderr, "The index file %s holds no game count: an output whose writer did "
                 "not finish\n", name);
  } else if (index.state == IndexState::Cut) {
    std::fprintf(stderr, "The index file %s ends before the entry of game %u: it holds %u of "
                 "the %u games it claims\n", name, index.held + 1, index.held, index.claimed);
  }
}

// The stretches left out and, for an unfinished output, where older
// records may begin.
void printFindings(const Recovery& recovery) {
  for (const ByteStretch& stretch : recovery.leftOut)
    std::fprintf(stderr, "Left out bytes %llu to %llu (%llu bytes)\n",
                 static_cast<unsigned long long>(stretch.from),
                 static_cast<unsigned long long>(stretch.to - 1),
                 static_cast<unsigned long long>(stretch.to - stretch.from));
  if (recovery.olderOutputFrom != UINT64_MAX)
    std::fprintf(stderr, "The records from offset %llu on may be those of an older output "
                 "that this one was written over\n",
                 static_cast<unsigned long long>(recovery.olderOutputFrom));
}

// Writes the records found into the new database, durable before the
// summary claims it; false after a message naming the file.
bool writeOutput(const RecoverySource& source, const Recovery& recovery) {
  DatabaseWriter writer;
  if (!writer.create(kOutputGames, kOutputIndex, OutputFile::OldBytes::Overwrite)) return false;
  writer.appendRecords(source.input().games, recovery.records.data(), recovery.records.size());
  return writer.finish();
}

}  // namespace

void printSummary(const Recovery& recovery, bool practice) {
  std::fprintf(stderr, practice ? "%u games would be written to %s\n" : "%u games written to %s\n",
               unsigned(recovery.records.size()), kOutputGames);
  std::fprintf(stderr, "%u games the old index did not know\n", recovery.unknownToIndex);
  std::fprintf(stderr, "%u index entries pointed at no game\n", recovery.entriesAtNoRecord);
  std::fprintf(stderr, "%u index entries pointed at a game an earlier entry names\n",
               recovery.repeatedEntries);
  std::fprintf(stderr, "%u stale checksums kept (VERISEAL repairs them)\n",
               recovery.staleChecksums);
}

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "REINDEX", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nREINDEX 1.0\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  bool practice = false;
  const int first = takePracticeSwitch(argv, practice);
  if (argc != first + 1) {
    printUsage(stderr);
    return 1;
  }
  std::fprintf(stderr, "Processing %s\n", argv[first]);
  RecoverySource source;
  if (!source.open(argv[first])) return 1;
  printIndexState(source, summarizeIndex(source.input()));
  Recovery recovery;
  if (!recoverRecords(context, source.input(), recovery)) return 1;
  printFindings(recovery);
  if (!practice && !writeOutput(source, recovery)) return 1;
  printSummary(recovery, practice);
  return 0;
}

}  // namespace reindex
