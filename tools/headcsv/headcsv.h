// HEADCSV: every game header of the databases named on the command line as
// one CSV row, for spreadsheets and SQL engines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game_database.h"
#include "run_context.h"

namespace headcsv {

/// The first row of the output, line end included.
std::string_view headerRow();

/// The database column of every row of the database `name` (as typed on the
/// command line, bytes as they are), quoted as a CSV field needs, with the
/// comma that follows it. Made once per database and handed to `appendRow`.
std::string databaseField(std::string_view name);

/// Appends the CSV row of `game`, the `gameNumber`-th game (from 1) of the
/// database whose `databaseField` is given, line end included. The texts
/// are converted from the 8-bit code page to UTF-8 unless `raw`; a field is
/// quoted when it holds a comma, a double quote, CR or LF, its inner double
/// quotes doubled. Reads only its arguments, so any number of threads may
/// call it at once on rows of their own.
void appendRow(std::string& out, std::string_view databaseField, uint32_t gameNumber,
               const gamebase::RecordView& game, bool raw);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace headcsv
