// The player report: one row per name, the most active players first.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include "player_table.h"

namespace tallier {

/// One row of the report: a name's counters and the name itself (the
/// table's own key text, which lives as long as the table).
struct TallyRow {
  PlayerTally tally;
  const char* name = "";
};

/// All games of a row: the decided ones and those without a result.
uint32_t totalGames(const PlayerTally& tally);

/// The score as a fraction of the decided games (a draw counts half), in
/// single precision; 0 when no game was decided.
float scoreOf(const PlayerTally& tally);

/// One row per name of the table, in the order the names were first seen,
/// written to `rows`, which has room for players.distinctNames() of them.
void buildRows(PlayerTable& players, std::span<TallyRow> rows);
/// The same rows in a vector of their own.
std::vector<TallyRow> buildRows(PlayerTable& players);

/// The bytes of working memory sortRows needs for `count` rows.
size_t sortScratchBytes(size_t count);

/// Orders rows by total games, most first, then by name in ascending order
/// of unsigned byte values. `scratch` is sortScratchBytes(rows.size())
/// bytes, 8-byte aligned, of any content.
void sortRows(std::span<TallyRow> rows, void* scratch);
/// The same with working memory of its own.
void sortRows(std::span<TallyRow> rows);

/// How many rows the limit lets through: -1 means all; otherwise the limit
/// when it is no more than the number of names, compared as unsigned
/// numbers (so 0 gives none and any other negative number gives all).
uint32_t rowsToPrint(int32_t limit, uint32_t distinctNames);

/// Writes the header, the separator and the first `count` rows to `out`.
void printReport(FILE* out, std::span<const TallyRow> rows, uint32_t count);

}  // namespace tallier
