// HEADCSV: every game header of the databases named on the command line as
// one CSV row, for spreadsheets and SQL engines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_context.h"
#include "game_database.h"

namespace headcsv {

/// The first row of the output, line end included.
std::string_view headerRow();

/// The database column of every row of the database `name` (as typed on the
/// command line, bytes as they are), quoted as a CSV field needs, with the
/// comma that follows it. Made once per database and handed to `appendRow`.
std::string databaseField(std::string_view name);

/// Appends one CSV field holding `text`: converted from the 8-bit code page
/// to UTF-8 unless `raw`, and quoted when it holds a comma, a double quote,
/// CR or LF (inner double quotes doubled).
void appendField(std::string& out, std::string_view text, bool raw);

/// Appends the opening text of code `eco` (not 0) and sub-code `subCode` as
/// the sort keys show it: letter, two digits, '/', the sub-code in at least
/// two digits (C68/05).
void appendOpening(std::string& out, unsigned eco, unsigned subCode);

/// Appends the CSV row of `game`, the `gameNumber`-th game (from 1) of the
/// database whose `databaseField` is given, line end included. Reads only
/// its arguments, so any number of threads may call it at once on rows of
/// their own.
void appendRow(std::string& out, std::string_view databaseField, uint32_t gameNumber,
               const gamebase::RecordView& game, bool raw);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace headcsv
