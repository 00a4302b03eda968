// mender.dat: the lowest rating that is checked and the names of the players
// known to play above it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace mender {

struct CoveredNames {
  /// Ratings strictly above this are checked; never 0 once loaded.
  int lowestRating = 0;
  /// Name texts in file order; a player is covered when one occurs in his name.
  std::vector<std::string> names;

  /// True when one of the names occurs anywhere in `player` (case-sensitive).
  bool covers(std::string_view player) const;
};

enum class LoadResult { Loaded, NoLowestRating, OutOfMemory };

/// Reads mender.dat from `file`: the first line is the lowest rating (read as
/// atoi does); every later line that begins with an ASCII letter is a name,
/// kept without its line end; other lines are comments. Lines hold at most
/// 78 characters with their line end; a longer line comes in pieces.
/// Returns NoLowestRating when the first line gives 0 or is missing, and
/// OutOfMemory when the list of names cannot be held.
LoadResult loadCoveredNames(FILE* file, CoveredNames& covered);

}  // namespace mender
