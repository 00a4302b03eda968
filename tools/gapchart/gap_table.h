// Reading the table ODDSGAP prints: one row per rating difference with
// White's win, draw and loss percentages, White's score, the predicted score
// and the number of games.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace gapchart {

struct GapRow {
  int difference = 0;  // White's rating minus Black's
  double win = 0, draw = 0, loss = 0;
  double score = 0;      // White's score in percent, 0 when the row has no games
  double predicted = 0;  // the score the rating model predicts, in percent
  uint64_t games = 0;
};

struct GapTable {
  std::vector<GapRow> rows;
  /// When the text is not such a table: the 1-based number of the first line
  /// that is neither a row, the heading, the rule under it nor blank; else 0.
  int badLine = 0;
};

/// Parses the table. The heading line ("Delta ..."), the rule of equals signs
/// and blank lines are passed over; a carriage return before a line end is
/// allowed. A row is seven comma-separated numbers, as ODDSGAP writes them.
GapTable parseGapTable(std::string_view text);

}  // namespace gapchart
