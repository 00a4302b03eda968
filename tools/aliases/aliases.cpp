#include "aliases.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "collection.h"
#include "command_line.h"
#include "console.h"
#include "file_lock.h"
#include "function_ref.h"
#include "grouping.h"
#include "output_file.h"
#include "preferred_names.h"
#include "report.h"
#include "substitution_plan.h"
#include "substitutions.h"
#include "text_input.h"

namespace aliases {

using namespace gamebase;

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: ALIASES file [file ...]\n");
  std::fprintf(out, "where \"file\" is the name of a ChessBase file (can use wildcards)\n\n");
  std::fprintf(out, "Writes ALIASES.TXT, the spellings of one player for review, and\n");
  std::fprintf(out, "NAMESUB.NEW, the lines to append to namesub.dat\n\n");
  std::fprintf(out, "ALIASES TIDYNAME.CBF\n");
}

// The names of players.dat (TIDYNAME's preferred names) among the names
// read; none flagged without the file.
std::vector<bool> readPreferred(RunContext& context, const NameList& names) {
  std::string text;
  if (!readSideText("players.dat", text)) return std::vector<bool>(names.size(), false);
  return listedNames(context, text, names);
}

// The lines of a namesub.dat in the current folder, as TIDYNAME reads them;
// none without one.
bool readUserLines(tidyname::SubstitutionList& lines) {
  FILE* file = openSideFile("namesub.dat");
  if (!file) return true;
  std::fclose(file);
  return tidyname::loadSubstitutions("namesub.dat", "NAMESUB.DAT", lines);
}

// What writes the text of an output file.
using OutputText = FunctionRef<void(OutputFile& out)>;

// Writes the file `name` in the current folder through `text`, replacing
// an earlier one, and starts its disk write without waiting for it.
bool startOutput(OutputFile& out, const char* name, OutputText text) {
  if (!out.create(name, OutputFile::OldBytes::Cut)) {
    std::fprintf(stderr, "Cannot open output file %s\n", name);
    if (out.refusedByAnotherProgram()) reportInUseByAnotherProgram(name);
    return false;
  }
  text(out);
  out.startSync();
  if (!out.failed()) return true;
  out.close();
  std::fprintf(stderr, "Cannot write file %s\n", name);
  return false;
}

// Waits until the file `name` that `out` writes is on the disk, and closes it.
bool finishOutput(OutputFile& out, const char* name) {
  const bool synced = out.sync();
  if (!out.close() || !synced) {
    std::fprintf(stderr, "Cannot write file %s\n", name);
    return false;
  }
  return true;
}

// Writes ALIASES.TXT and NAMESUB.NEW and waits until both are on the disk:
// both are written before either is waited for, and their folder is synced
// once.
bool writeOutputs(OutputText report, OutputText lines) {
  OutputFile aliasesFile, linesFile;
  if (!startOutput(aliasesFile, "ALIASES.TXT", report)) return false;
  if (!startOutput(linesFile, "NAMESUB.NEW", lines)) {
    finishOutput(aliasesFile, "ALIASES.TXT");
    return false;
  }
  const std::string folder = linesFile.unsyncedFolder();
  const bool sameFolder = folder == aliasesFile.unsyncedFolder();
  if (!finishOutput(aliasesFile, "ALIASES.TXT")) return false;
  if (sameFolder) linesFile.folderSynced();
  return finishOutput(linesFile, "NAMESUB.NEW");
}

// The one scan of every database named: the names, and the facts of their
// games; `facts` gets the games files read.
NamesRead readAllNames(RunContext& context, int argc, char** argv, RunFacts& facts) {
  NameReader reader;
  for (int a = 1; a < argc; ++a)
    for (const std::string& name : expandDatabaseName(argv[a])) {
      GameDatabase db;
      if (!db.open(name, Access::Read, Visits::InOrder)) continue;
      std::fprintf(stderr, "Processing %s\n", db.gamesFileName().c_str());
      reader.read(context, db);
      facts.databases.push_back(db.gamesFileName());
    }
  if (facts.databases.empty()) return {};
  return reader.finish(context);
}

void printSummary(const std::vector<GroupPlan>& plans, const NameList& names,
                  const RunFacts& facts) {
  std::fprintf(stderr, "\n\n%u distinct names read from %llu games\n", facts.names,
               static_cast<unsigned long long>(facts.games));
  if (plans.empty()) {
    std::fprintf(stderr, "Nothing to group: ALIASES.TXT and NAMESUB.NEW hold no group\n");
    return;
  }
  const PlanCounts counts = countPlans(plans, names);
  std::fprintf(stderr, "%u groups: %u spellings to change in %llu games, written to NAMESUB.NEW\n",
               unsigned(plans.size()), counts.changed,
               static_cast<unsigned long long>(counts.games));
  if (counts.leftOut)
    std::fprintf(stderr, "%u spellings left out: ALIASES.TXT tells why\n", counts.leftOut);
}

int findAliases(RunContext& context, int argc, char** argv) {
  Stopwatch clock;
  RunFacts facts;
  NamesRead read = readAllNames(context, argc, argv, facts);
  if (facts.databases.empty()) {
    std::fprintf(stderr, "\nNo database could be read: nothing written\n");
    return 1;
  }
  facts.names = read.names.size();
  facts.games = read.games;
  const std::vector<bool> preferred = readPreferred(context, read.names);
  tidyname::SubstitutionList userLines;
  if (!readUserLines(userLines)) return 1;

  const Candidates candidates = findCandidates(context, read.names);
  ActivityTable activity(read.names, candidates.groupOf, candidates.caseClass);
  activity.gather(context, read);
  std::vector<GameFacts>().swap(read.facts);

  const Grouping grouping = formGroups(context, candidates, read.names, activity, preferred);
  std::vector<GroupPlan> plans = planGroups(context, grouping, read.names, preferred);
  checkLines(context, read.names, userLines, plans);
  orderPlans(context, read.names, plans);
  // The report goes to its file piece by piece as the threads format it.
  auto report = [&](OutputFile& out) {
    putReport(context, plans, grouping, read.names, activity, facts,
              [&](std::string_view piece) { out.write(piece.data(), piece.size()); });
  };
  auto lines = [&](OutputFile& out) {
    const std::string text = substitutionText(context, plans, read.names);
    out.write(text.data(), text.size());
  };
  if (!writeOutputs(report, lines)) return 1;
  printSummary(plans, read.names, facts);
  std::fprintf(stderr, "Done in %.2f seconds\n", double(clock.elapsedSeconds()));
  return 0;
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "ALIASES", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nALIASES 1.0\n\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  try {
    return findAliases(context, argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "\nNot enough memory for the names of the databases\n");
    return 1;
  }
}

}  // namespace aliases
