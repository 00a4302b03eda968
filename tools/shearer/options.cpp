/*
 * Turns the argument vector into option flags and a database name, then reports the flags set. A
 * table pairs each option word with a pointer to the member it sets, so the parser handles them
 * all with one assignment.
 */
#include "options.h"

#include <cstdio>

#include "console.h"

namespace shearer {

namespace {

struct OptionWord {
  const char* word;
  bool Options::*flag;
};

const OptionWord kOptionWords[] = {
    {"-variations", &Options::stripVariations}, {"-comments", &Options::stripComments},
    {"-annotator", &Options::stripAnnotator},   {"-deleted", &Options::skipDeleted},
    {"-startpos", &Options::skipStartPositions}, {"-line", &Options::skipLines},
    {"-eco", &Options::stripEco},
};

}  // namespace

bool parseCommandLine(int argc, char** argv, CommandLine& line) {
  line = CommandLine{};
  // Tested before the table is consulted, so "-eco" alone names a database.
  if (argc == 2) {
    line.options.stripVariations = true;
    line.options.stripComments = true;
    line.options.skipDeleted = true;
    line.options.skipStartPositions = true;
    line.database = argv[1];
    return true;
  }
  for (int a = 1; a < argc; ++a) {
    const OptionWord* option = nullptr;
    for (const OptionWord& o : kOptionWords)
      if (gamebase::equalsIgnoringCase(argv[a], o.word)) option = &o;
    if (!option) {
      // Points into argv without copying, so argv must outlive line.
      line.database = argv[a];
      return true;
    }
    line.options.*(option->flag) = true;
  }
  // Also reached with no arguments at all. Flags set on the way stay set, and database is still
  // null.
  return false;
}

void printStripList(const Options& options) {
  std::fprintf(stderr, "Will strip the following game elements:\n");
  if (options.stripVariations) std::fprintf(stderr, "Variations\n");
  if (options.stripComments) std::fprintf(stderr, "Comments\n");
  if (options.stripAnnotator) std::fprintf(stderr, "Annotator\n");
  if (options.skipDeleted) std::fprintf(stderr, "Deletions\n");
  if (options.skipStartPositions) std::fprintf(stderr, "Startpos\n");
  if (options.skipLines) std::fprintf(stderr, "Lines\n");
  if (options.stripEco) std::fprintf(stderr, "ECO code\n");
  std::fprintf(stderr, "\n");
}

}  // namespace shearer
