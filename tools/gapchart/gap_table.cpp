/*
 * Turns the text of a gap table into rows, all or nothing. parseGapTable() takes the text line by
 * line, passes over blank lines, rules of equals signs and "Delta" headings, and gives the rest to
 * parseRow(), which needs exactly seven numbers separated by commas. The first bad line empties
 * the table and leaves its number in badLine.
 */
#include "gap_table.h"

#include <cstdlib>
#include <string>

namespace gapchart {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One field as a whole number or a decimal; false when anything else is in it.
bool readNumber(std::string_view field, double& value) {
  const std::string text(trim(field));
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12x" is refused here.
  return end == text.c_str() + text.size();
}

bool parseRow(std::string_view line, GapRow& row) {
  double fields[7];
  int count = 0;
  while (true) {
    const size_t comma = line.find(',');
    // Tested before the next field is read, so an eighth one never writes past the array.
    if (count == 7) return false;
    if (!readNumber(line.substr(0, comma), fields[count])) return false;
    ++count;
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (count != 7 || fields[6] < 0) return false;
  row.difference = int(fields[0]);
  // Converting back exposes a fraction: 2.5 becomes 2 and is refused.
  if (double(row.difference) != fields[0]) return false;
  row.win = fields[1];
  row.draw = fields[2];
  row.loss = fields[3];
  row.score = fields[4];
  row.predicted = fields[5];
  row.games = uint64_t(fields[6]);
  return double(row.games) == fields[6];
}

bool isRule(std::string_view line) {
  return !line.empty() && line.find_first_not_of('=') == std::string_view::npos;
}

}  // namespace

GapTable parseGapTable(std::string_view text) {
  GapTable table;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counts skipped lines too, so badLine is the line's place in the text, starting from 1.
    ++number;
    if (line.empty() || isRule(line) || line.substr(0, 5) == "Delta") continue;
    GapRow row;
    if (!parseRow(line, row)) {
      table.badLine = number;
      table.rows.clear();
      return table;
    }
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace gapchart
