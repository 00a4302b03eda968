// SHEARER's command line: which elements and games to leave out, and the
// database to copy.
#pragma once

namespace shearer {

struct Options {
  bool stripVariations = false;
  bool stripComments = false;
  bool stripAnnotator = false;
  bool skipDeleted = false;
  bool skipStartPositions = false;
  bool skipLines = false;
  bool stripEco = false;
};

struct CommandLine {
  Options options;
  const char* database = nullptr;
};

/// Reads the arguments after the program name. A single argument is the
/// database, with variations, comments, deleted games and start positions
/// stripped. With more, there is no default: each argument that is one of
/// the option words (in any letter case) sets its option, the first one that
/// is not is the database, and the rest are ignored. Returns false when no
/// database is named.
bool parseCommandLine(int argc, char** argv, CommandLine& line);

/// Prints "Will strip the following game elements:", a line per option set
/// and a blank line, to standard error.
void printStripList(const Options& options);

}  // namespace shearer
