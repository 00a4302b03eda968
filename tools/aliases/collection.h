// What the games say about the names they hold, gathered in one scan of
// every database. The scan finds the names, as TIDYNAME's name
// substitutions meet them, with their games and years, and keeps of every
// game with names the little the evidence needs (its names, year, ratings
// and source); once the candidate groups are known from the names alone,
// those facts give the names in them their ratings by year, their
// opponents and their sources, and the games in which two names of one
// candidate group met.
//
// Ratings, opponents and sources are kept for a sample of each name's
// games' years and values, as many as the evidence needs: a value is kept
// when its mixed number falls below a bound that shrinks as the name's
// games grow. The bound depends on the value and the name alone, so two
// names keep a value they share as long as it falls below both bounds,
// whichever thread read which game, and a name with few games keeps all.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_database.h"
#include "large_array.h"
#include "players_text.h"
#include "run_context.h"

namespace aliases {

constexpr uint32_t kNone = UINT32_MAX;

/// The two names of a game as TIDYNAME's substitutions meet them: only a
/// game whose header checksum verifies and whose players text holds exactly
/// one '-' has names, White's before it and Black's behind it
/// (`text.white()`, `text.black()`). Returns false for a game without names.
bool readGameNames(const gamebase::RecordView& game, gamebase::PlayersText& text);

/// The year of a game as the evidence counts it: 0 for none, and for 1792,
/// which TIDYNAME clears as a wrong year.
unsigned yearOf(const gamebase::GameHeader& header);

/// The games of one name: how many, and the first and last of their years
/// (0 when none of them has a year).
struct NameGames {
  uint32_t uses = 0;
  uint16_t firstYear = 0;
  uint16_t lastYear = 0;
  /// Counts one more game, of `year` (0: none).
  void count(unsigned year);
  /// Adds the games that `other` counted.
  void add(const NameGames& other);
};

/// The distinct names read, each with its games; numbered in byte order
/// once every database is read.
class NameList {
 public:
  /// Room for `count` names of `bytes` bytes in all, taken at once.
  void reserve(uint32_t count, size_t bytes);
  /// Adds a name not in the list yet (without a zero byte) with its games.
  void add(std::string_view text, const NameGames& games);
  /// Numbers the names in byte order (on the context's threads); afterwards
  /// nothing may be added. Returns the number of every name, in the order
  /// the names were added.
  std::vector<uint32_t> number(gamebase::RunContext& context);

  uint32_t size() const { return uint32_t(start_.size()); }
  /// The bytes the names take, each padded to a multiple of eight.
  size_t byteCount() const { return bytes_.size(); }
  std::string_view text(uint32_t id) const { return {bytes_.data() + start_[id], length_[id]}; }
  uint32_t uses(uint32_t id) const { return games_[id].uses; }
  unsigned firstYear(uint32_t id) const { return games_[id].firstYear; }
  unsigned lastYear(uint32_t id) const { return games_[id].lastYear; }
  /// The number of `name`, or kNone. Read-only: several threads may look up
  /// at once.
  uint32_t find(std::string_view name) const;

 private:
  // The names one behind the other, each followed by zero bytes up to a
  // multiple of eight, so that the sort reads them a word at a time.
  std::string bytes_;
  std::vector<uint32_t> start_;
  std::vector<uint8_t> length_;
  std::vector<NameGames> games_;
};

/// What a game keeps for the evidence.
struct GameFact {
  // White's and Black's names as the view of the worker that read the game
  // numbered them, plus one; 0 for an empty name (see NamesRead::nameOf).
  uint32_t name[2];
  uint32_t sourceHash;  // of the source text; 0 for an empty one
  uint8_t yearCode;     // the year as yearOf counts it, less 1771; 0 for none
  uint8_t code[2];      // the rating codes (0: none)
  uint8_t worker;       // of the scan (a run has at most 256 threads)
  unsigned year() const { return yearCode ? 1771u + yearCode : 0u; }
};

/// The facts of the games of one database, game by game; a game without
/// names has none.
class GameFacts {
 public:
  /// Room for `count` games, without names; false when it cannot be had.
  /// The pages are had as the scan fills them, a few at a time on every
  /// thread (large pages, had all at once, cost more than they save here).
  bool allocate(uint32_t count);
  uint32_t count() const { return count_; }
  /// The facts, for the scan to fill, game by game.
  GameFact* games() { return games_.get(); }
  const GameFact& operator[](size_t game) const { return games_.get()[game]; }

 private:
  struct Free {
    void operator()(GameFact* games) const;
  };
  std::unique_ptr<GameFact, Free> games_;
  uint32_t count_ = 0;
};

/// What the scans of every database gathered.
struct NamesRead {
  NameList names;
  uint64_t games = 0;  // games that had names
  std::vector<GameFacts> facts;  // per database
  /// Per worker: the number of each name its view numbered.
  std::vector<std::vector<uint32_t>> numberOf;
  /// The number of a game's name of `side` (0 White, 1 Black), kNone for none.
  uint32_t nameOf(const GameFact& fact, unsigned side) const {
    return fact.name[side] ? numberOf[fact.worker][fact.name[side] - 1] : kNone;
  }
};

/// Scans the databases one after the other, on the context's threads, and
/// hands over what they held once all are read.
class NameReader {
 public:
  NameReader();
  ~NameReader();
  NameReader(const NameReader&) = delete;
  NameReader& operator=(const NameReader&) = delete;

  /// Scans `db`, printing its games-reported and progress lines and
  /// reporting its damaged games. Throws std::bad_alloc when memory for the
  /// names runs out.
  void read(gamebase::RunContext& context, const gamebase::GameDatabase& db);
  /// The names, numbered in byte order, and the facts with those numbers;
  /// once, after the last database.
  NamesRead finish(gamebase::RunContext& context);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The ratings of a name in one year: their count, the sum of their codes
/// (a rating is 1600 + 5 x its code) and their mean, 1600 + 5 x the mean
/// code, as the evidence compares them.
struct YearRating {
  uint16_t year;
  uint32_t count;
  uint32_t codeSum;
  double mean;
};

/// The years of a name's ratings, as bits: year 1772 + k is bit k % 64 of
/// word k / 64 (a game's year lies from 1772 to 2026).
struct RatedYears {
  static constexpr unsigned kFirstYear = 1772;
  uint64_t words[4] = {};
};

/// What the sample of a name's games says.
struct Activity {
  const RatedYears* ratedYears = nullptr;  // of `ratings`; null when there are none
  std::span<const YearRating> ratings;  // ascending years
  std::span<const uint32_t> opponents;  // mixed numbers of the opponents' classes, ascending
  std::span<const uint32_t> sources;    // mixed numbers of the sources, ascending
  std::span<const uint32_t> met;  // the names of its candidate group it met in a game, ascending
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
  ActivityTable(const NameList& names, const std::vector<uint32_t>& groupOf,
                const std::vector<uint32_t>& opponentClass);

  /// Takes from the facts of the games what the names of candidate groups
  /// need, on the context's threads. Uses up `read.facts`: their memory
  /// holds the facts taken while they are gathered.
  void gather(gamebase::RunContext& context, NamesRead& read);

  Activity of(uint32_t name) const;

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
  // What the facts of a game need of each of its names.
  struct NameFacts {
    uint32_t slot;        // kNone outside the candidate groups
    uint32_t group;
    uint32_t games;
    uint32_t mixedClass;  // the mixed number of its opponent class
  };
  // Calls `use(slot, fact)` for every fact the game gives the slots of its
  // names; `of` holds the NameFacts of every name.
  template <class Use>
  void factsOf(const NamesRead& read, const std::vector<NameFacts>& of, const GameFact& game,
               Use&& use) const;
  // The facts of the games by slot: `facts_[factStart_[slot] ..]`.
  void collectFacts(gamebase::RunContext& context, NamesRead& read);
  // What one share of the games gives (see the source).
  struct ShareFacts;
  // The facts of the games [first, end) of `list`, into `share`.
  void collectShare(const NamesRead& read, const std::vector<NameFacts>& of, GameFacts& list,
                    uint64_t first, uint64_t end, ShareFacts& share) const;
  // Each slot's facts sorted, and made into its ratings by year, opponents,
  // sources and names met.
  void summarize(gamebase::RunContext& context);

  const NameList& names_;
  const std::vector<uint32_t>& groupOf_;
  const std::vector<uint32_t>& opponentClass_;
  std::vector<uint32_t> slotOf_;
  uint32_t slots_ = 0;
  gamebase::LargeArray<uint64_t> facts_;
  std::vector<uint32_t> factStart_;
  // After gather: per slot, where its ratings, opponents, sources and the
  // names it met start (one more entry at the end).
  std::vector<uint32_t> ratingStart_, opponentStart_, sourceStart_, metStart_;
  std::unique_ptr<YearRating[]> ratings_;
  std::vector<RatedYears> ratedYears_;  // per slot
  std::unique_ptr<uint32_t[]> opponents_, sources_, met_;
};

/// Sorts `values` ascending and keeps each once, on up to `threads` of the
/// context's threads.
void sortKeepingEachOnce(gamebase::RunContext& context, unsigned threads,
                         std::vector<uint64_t>& values);

}  // namespace aliases
