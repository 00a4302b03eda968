// The user's own knowledge: the name and place substitution lists, the table
// of preferred player names, and the report of how often each substitution
// was used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "string_table.h"
#include "text_edit.h"

namespace tidyname {

/// One line of a substitution file: `fromText` is replaced by `toText`
/// wherever it stands as a whole word.
struct Substitution {
  std::string fromText;
  std::string toText;
  uint32_t useCount = 0;  // texts this substitution changed (practice mode)
};
using SubstitutionList = std::vector<Substitution>;

/// What reading one line of a substitution file gave.
enum class LineKind {
  Skipped,   // a comment, or a line without double quotes
  Malformed, // not four quotes, or no '=' in front of the texts or between them
  Pair,      // fromText and toText were read
};
/// Reads `line` (as read from the file, line end included or not).
LineKind parseSubstitutionLine(const char* line, std::string& fromText, std::string& toText);

/// Reads the substitution file at `path` into `list`, in file order, after
/// checking each line (messages name the file as `shownName`, e.g.
/// "NAMESUB.DAT"). Returns false, after a message, when the file cannot be
/// opened or memory runs out; the run then ends with status 1.
bool loadSubstitutions(const std::string& path, const char* shownName, SubstitutionList& list);

/// Reads one preferred name per line of the file at `path` into `names` and
/// prints the count of lines to standard output. A missing file loads nothing
/// and says nothing. Returns false, after a message, when memory runs out.
bool loadPreferredNames(const std::string& path, gamebase::StringTable& names);

/// Applies every substitution of `list` to `text`, in list order; with
/// `countUses` each one that changed the text has its use count raised.
void applySubstitutions(Text& text, SubstitutionList& list, bool countUses);

/// Writes the use counts of the name substitutions, then of the place
/// substitutions, to the file at `path`. A file that cannot be created is
/// silently left out; returns false, after a message, when writing it failed.
bool writeUseCounts(const std::string& path, const SubstitutionList& names,
                    const SubstitutionList& places);

}  // namespace tidyname
