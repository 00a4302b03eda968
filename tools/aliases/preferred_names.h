// The names of a players.dat (TIDYNAME's preferred names) among the names
// the databases hold. The list is read whole and cut into its lines on the
// threads, each line taken as TIDYNAME's reader takes it, and every line is
// looked up in the sorted list of names; no table of the listed names is
// built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection.h"
#include "run_context.h"

namespace aliases {

/// The longest piece of a line TIDYNAME's reader takes at once: a longer
/// line comes as several names.
constexpr size_t kListedPiece = 254;

/// Calls `use(name)` for every name listed in text[from, to) of a list, as
/// TIDYNAME reads its lines: pieces of at most kListedPiece bytes, each up
/// to and including a line end (a CR before the LF counts as none), the
/// line end dropped and the text cut at a zero byte. `from` must be 0 or
/// follow a LF.
template <class Use>
void forEachListedName(std::string_view text, size_t from, size_t to, Use&& use) {
  char piece[kListedPiece];
  for (size_t at = from; at < to;) {
    size_t n = 0;
    while (n < kListedPiece && at < to) {
      char c = text[at++];
      if (c == '\r' && at < to && text[at] == '\n') c = text[at++];
      piece[n++] = c;
      if (c == '\n') break;
    }
    size_t length = 0;
    while (length < n && piece[length] != '\0') ++length;
    if (length > 0 && piece[length - 1] == '\n') --length;
    use(std::string_view(piece, length));
  }
}

/// Where the k-th of `parts` even shares of `text` starts: the place after
/// the first LF at or behind k / parts of it (0 for the first share), so
/// that no line is cut.
size_t listShareStart(std::string_view text, unsigned k, unsigned parts);

/// Flags the names of `names` that the list `text` holds, looked up on the
/// context's threads.
std::vector<bool> listedNames(gamebase::RunContext& context, std::string_view text,
                              const NameList& names);

/// Reads the side file `name` (found as TIDYNAME finds it) whole into
/// `text`. False when there is no such file.
bool readSideText(const std::string& name, std::string& text);

}  // namespace aliases
