// The rating list of grader.dat: for each player name, the ratings by year in
// the order the file gives them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grader {

/// One rating line: the year and the rating, each kept as 16 bits.
struct RatingEntry {
  uint16_t year = 0;
  uint16_t rating = 0;
};

/// Player name -> that player's ratings in file order. Names are matched
/// exactly (letters, case and spaces).
class RatingLists {
 public:
  /// Stores `ratings` under `name`, replacing an earlier list of that name.
  void replace(std::string name, std::vector<RatingEntry> ratings);

  /// The rating of the first entry of `name` whose year equals `year`; 0 when
  /// the name is not listed or has no entry for that year.
  unsigned find(std::string_view name, uint16_t year) const;

  /// Whether some list stored so far has an entry for `year` (a replaced
  /// list's years stay counted). `find` gives 0 for every name in any other
  /// year, so a game of such a year needs no look-up, nor its names read.
  bool coversYear(uint16_t year) const { return years_[year >> 6] >> (year & 63) & 1; }

 private:
  // Every game without a rating asks for its players, so the look-up is an
  // open table of slots that hold a name's hash (high half) and its list's
  // number plus one (low half; 0 for a free slot), usually settled by the
  // slot alone; names and lists are kept in the order first stored.
  struct List {
    std::string name;
    std::vector<RatingEntry> ratings;
  };
  static uint32_t hashOf(std::string_view name);
  // Whether a name of this hash may be listed: a bit per hash value's low
  // bits, 32 bits for each listed name or more. Most names asked for are
  // not listed, and the bit settles that with one load.
  bool mayHold(uint32_t hash) const {
    const uint32_t bit = hash & uint32_t(filter_.size() * 64 - 1);
    return filter_[bit >> 6] >> (bit & 63) & 1;
  }
  void addToFilter(uint32_t hash) {
    const uint32_t bit = hash & uint32_t(filter_.size() * 64 - 1);
    filter_[bit >> 6] |= uint64_t(1) << (bit & 63);
  }
  // The slot that holds `name`, or the free slot where it would go.
  size_t slotOf(std::string_view name, uint32_t hash) const;
  void grow();

  std::array<uint64_t, 65536 / 64> years_{};
  std::vector<List> lists_;
  std::vector<uint64_t> slots_;
  std::vector<uint64_t> filter_;
};

/// What loading counted: every player block (also one replaced later) and
/// every rating line.
struct LoadCounts {
  int players = 0;
  int ratings = 0;
};

/// The name of a player line: the line without its line end, less its first
/// and its last character. A line of fewer than two characters gives "".
std::string nameOfPlayerLine(const char* line);

/// A rating line: the year at its start and the rating from its sixth
/// character on (0 when the line is shorter than six characters).
RatingEntry parseRatingLine(const char* line);

/// Reads the player blocks of `file` into `lists`. A block is a player line
/// followed by rating lines up to an empty line or the end of the file; lines
/// hold at most 78 characters with their line end (longer ones come in
/// pieces); a last line without a line end is read like the others.
LoadCounts loadRatings(FILE* file, RatingLists& lists);

}  // namespace grader
