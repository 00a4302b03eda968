// GRADER: fills in the missing player ratings of the databases named on the
// command line from the rating list in grader.dat, by player name and year.
//
// The program in four pieces, each a function below: the options (run), the
// per-game rule (findMissingRatings, applyRatings), the practice list's
// lines (appendPracticeLine) and the scan that runs the rule over a
// database's games (processDatabase).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "game_database.h"
#include "rating_list.h"
#include "run_context.h"

namespace grader {

/// A rating found for a side that had none.
struct FoundRating {
  std::string_view name;
  unsigned rating = 0;  // 0 = nothing found
};

/// The ratings found for one game: White's and Black's.
struct GameRatings {
  FoundRating white;
  FoundRating black;
  int count() const { return (white.rating != 0) + (black.rating != 0); }
};

/// Looks up the sides of a game that have no rating, by the two names of its
/// players text (split at its first '-'). An empty name, a side already
/// rated, or a name or year not in `lists` gives nothing.
GameRatings findMissingRatings(const RatingLists& lists, const gamebase::GameHeader& header,
                               const gamebase::PlayerNames& names);

/// Stores the found ratings into `header`; a side found below 1605 is stored
/// as having no rating. Returns false when nothing was found.
bool applyRatings(const GameRatings& found, gamebase::GameHeader& header);

/// Appends a practice run's line for a found rating to `text`, as printf's
/// "%d %s (%d) -> %d\n" prints the game number, the name (up to a zero byte
/// in it), the year and the rating; nothing when the rating is 0.
void appendPracticeLine(std::string& text, uint32_t game, const FoundRating& found,
                        unsigned year);

struct RunState {
  bool practice = false;
  int ratingsAdded = 0;
  bool writeFailed = false;
};

/// Adds the missing ratings of every game of the open database `db`, or in
/// practice mode lists them, printing the games-reported and progress lines.
void processDatabase(gamebase::RunContext& context, gamebase::GameDatabase& db,
                     const RatingLists& lists, RunState& state);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace grader
