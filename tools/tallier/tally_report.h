// The player report: a name's counters, the order of the rows (the most
// active players first) and the table on standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "run_context.h"

namespace tallier {

/// Which counter of a name a game raises.
enum Counter : unsigned { kWins = 0, kLosses = 1, kDraws = 2, kOthers = 3 };

/// The counters of one name, by Counter.
struct Tally {
  uint32_t count[4] = {0, 0, 0, 0};
};

/// The counters a game's result code raises for White and for Black: 2
/// White won, 1 a draw, 0 Black won; every other code (3, a game without a
/// result, among them) is an "other" game for both.
struct GameCounters {
  Counter white;
  Counter black;
};
GameCounters countersOf(unsigned result);

/// One row of the report.
struct TallyRow {
  std::string_view name;
  Tally tally;
};

/// All games of a row: the decided ones and those without a result.
uint32_t totalGames(const Tally& tally);

/// The score as a fraction of the decided games (a draw counts half), in
/// single precision; 0 when no game was decided.
float scoreOf(const Tally& tally);

/// Puts the numbers of `rows` into `order` (room for rows.size()) in the
/// report's order: the larger total first, then the names in ascending
/// order of their unsigned bytes, a name that begins another first. False
/// when the sort's working memory cannot be had.
bool sortRows(gamebase::RunContext& context, std::span<const TallyRow> rows, uint32_t* order);

/// How many rows the limit lets through: -1 means all; otherwise the limit
/// when it is no more than the number of names, compared as unsigned
/// numbers (so 0 gives none and any other negative number gives all).
uint32_t rowsToPrint(int32_t limit, uint32_t names);

/// Appends the report line of `row`.
void appendRow(std::string& out, const TallyRow& row);

/// Writes the header, the separator and rows order[0 .. count - 1].
void printReport(FILE* out, std::span<const TallyRow> rows, const uint32_t* order, uint32_t count);

}  // namespace tallier
