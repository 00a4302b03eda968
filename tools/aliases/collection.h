// What the games say about the names they hold, gathered in two scans of
// every database. The first scan finds the names, as TIDYNAME's name
// substitutions meet them, with their games and years; the second, once the
// candidate groups are known, gathers for the names in them their ratings
// by year, their opponents and their sources, and the games in which two
// names of one candidate group met.
//
// Ratings, opponents and sources are kept for a sample of each name's
// games' years and values, as many as the evidence needs: a value is kept
// when its mixed number falls below a bound that shrinks as the name's
// games grow. The bound depends on the value and the name alone, so two
// names keep a value they share as long as it falls below both bounds,
// whichever thread read which game, and a name with few games keeps all.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game_database.h"
#include "players_text.h"
#include "run_context.h"
#include "string_table.h"

namespace aliases {

constexpr uint32_t kNone = UINT32_MAX;

/// The two names of a game as TIDYNAME's substitutions meet them: only a
/// game whose header checksum verifies and whose players text holds exactly
/// one '-' has names, White's before it and Black's behind it, each ended
/// by a zero byte in `text`. Returns false for a game without names.
bool readGameNames(const gamebase::RecordView& game, gamebase::PlayersText& text);
inline const char* whiteName(const gamebase::PlayersText& text) { return text.bytes; }
inline const char* blackName(const gamebase::PlayersText& text) {
  return text.bytes + text.blackStart;
}

/// The year of a game as the evidence counts it: 0 for none, and for 1792,
/// which TIDYNAME clears as a wrong year.
unsigned yearOf(const gamebase::GameHeader& header);

/// The names met in the games, each once, with the games each was met in
/// and the first and last of their years; numbered in byte order once
/// every database is read.
class NameTable {
 public:
  NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  /// Counts one more game of the zero-terminated `name`, of `year` (0: none).
  void count(const char* name, unsigned year);
  /// Adds the games that `other` counted.
  void addAll(NameTable& other);
  /// Numbers the names in byte order (on the context's threads); afterwards
  /// nothing may be added.
  void number(gamebase::RunContext& context);

  uint32_t size() const { return uint32_t(texts_.size()); }
  std::string_view text(uint32_t id) const { return {texts_[id], lengths_[id]}; }
  uint32_t uses(uint32_t id) const { return entry(id).uses; }
  unsigned firstYear(uint32_t id) const { return entry(id).firstYear; }
  unsigned lastYear(uint32_t id) const { return entry(id).lastYear; }
  /// The number of a zero-terminated name, or kNone. Read-only: several
  /// threads may look up at once.
  uint32_t find(const char* name) const;

 private:
  struct Entry {
    uint32_t uses;
    uint16_t firstYear;  // 0: no game with a year
    uint16_t lastYear;
    uint32_t id;
  };
  void add(const char* name, const Entry& games);
  const Entry& entry(uint32_t id) const { return *entries_[id]; }

  gamebase::StringTable table_;
  std::vector<const char*> texts_;  // by number; the table holds the bytes
  std::vector<uint8_t> lengths_;
  std::vector<const Entry*> entries_;
};

/// The names of every game read.
struct NamesRead {
  NameTable names;
  uint64_t games = 0;  // games that had names
};

/// The first scan of one database: its names are added to `read`, with the
/// games-reported and progress lines.
void readNames(gamebase::RunContext& context, const gamebase::GameDatabase& db, NamesRead& read);

/// The ratings of a name in one year: their count and the sum of their
/// codes (a rating is 1600 + 5 x its code).
struct YearRating {
  uint16_t year;
  uint32_t count;
  uint32_t codeSum;
  double mean() const { return 1600.0 + 5.0 * codeSum / count; }
};

/// What the sample of a name's games says.
struct Activity {
  std::span<const YearRating> ratings;  // ascending years
  std::span<const uint32_t> opponents;  // mixed numbers of the opponents' classes, ascending
  std::span<const uint32_t> sources;    // mixed numbers of the sources, ascending
  /// The mean of the sampled ratings, 0 for none.
  unsigned meanRating() const;
};

/// True when the two ascending lists hold one number.
bool shareANumber(std::span<const uint32_t> a, std::span<const uint32_t> b);

/// The activity of the names of candidate groups, and the pairs of them
/// that met in a game.
class ActivityTable {
 public:
  /// `groupOf`: the candidate group of every name (kNone for a name in
  /// none); `opponentClass`: the class of every name by which opponents are
  /// told apart. Both must outlive the table.
  ActivityTable(const NameTable& names, const std::vector<uint32_t>& groupOf,
                const std::vector<uint32_t>& opponentClass);

  /// Whether any name is in a candidate group (else there is nothing to read).
  bool needed() const { return slots_ > 0; }
  /// The second scan of one database; passes over damaged games silently,
  /// as the first scan reported them.
  void read(gamebase::RunContext& context, const gamebase::GameDatabase& db);
  /// Sorts what the scans gathered into each name's activity.
  void finish(gamebase::RunContext& context);

  Activity of(uint32_t name) const;
  bool metInAGame(uint32_t a, uint32_t b) const;

  /// How many of a name's games' values are kept (see the head of this file).
  static constexpr uint32_t kOpponentSample = 48;
  static constexpr uint32_t kSourceSample = 24;
  static constexpr uint32_t kYearSample = 32;
  /// Whether a name of `games` games keeps the value whose mixed number is `mixed`.
  static bool kept(uint32_t mixed, uint32_t games, uint32_t sample) {
    return uint64_t(mixed) * games < uint64_t(sample) << 32;
  }
  static uint32_t mix(uint32_t value) { return value * 0x9E3779B1u; }

 private:
  // Facts as the scans gather them: the name's slot in the high half.
  struct Facts {
    std::vector<uint64_t> ratings;    // year << 8 | rating code in the low half
    std::vector<uint64_t> opponents;  // mixed number in the low half
    std::vector<uint64_t> sources;
    std::vector<uint64_t> met;        // lower name << 32 | higher name
  };
  void addGame(Facts& facts, uint32_t name, uint32_t opponent, unsigned year, unsigned code,
               uint32_t sourceHash) const;

  const NameTable& names_;
  const std::vector<uint32_t>& groupOf_;
  const std::vector<uint32_t>& opponentClass_;
  std::vector<uint32_t> slotOf_;
  uint32_t slots_ = 0;
  Facts gathered_;
  // After finish: per slot, where its ratings, opponents and sources start
  // (one more entry at the end).
  std::vector<uint32_t> ratingStart_, opponentStart_, sourceStart_;
  std::vector<YearRating> ratings_;
  std::vector<uint32_t> opponents_, sources_;
  std::vector<uint64_t> met_;  // ascending, each once
};

/// Sorts `values` ascending and keeps each once, on up to `threads` of the
/// context's threads.
void sortKeepingEachOnce(gamebase::RunContext& context, unsigned threads,
                         std::vector<uint64_t>& values);

}  // namespace aliases
