// MENDER: clears every rating above the limit of mender.dat, in place, except
// for the players whose names contain one of the names listed there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "covered_names.h"
#include "game_database.h"
#include "run_context.h"

namespace mender {

/// A rating that is to be cleared, with the name of its player.
struct ClearedRating {
  std::string_view name;
  unsigned rating = 0;  // 0 = this side keeps its rating
};

/// The ratings of one game that are to be cleared.
struct GameCheck {
  ClearedRating white;
  ClearedRating black;
  int count() const { return (white.rating != 0) + (black.rating != 0); }
};

/// True when `rating` is a rating at all and lies strictly above the limit.
bool aboveLimit(unsigned rating, int lowestRating);

/// Checks both sides of a game by the two names of its players text (split
/// at its first '-'): a side is cleared when its rating lies above the limit
/// and its name contains none of the covered names.
GameCheck checkGame(const CoveredNames& covered, const gamebase::GameHeader& header,
                    const gamebase::PlayerNames& names);

/// Sets the cleared sides of `header` to no rating; returns false when there
/// are none.
bool applyCheck(const GameCheck& check, gamebase::GameHeader& header);

/// Appends the report line of a cleared rating of game `game` to `text`, as
/// printf's "%d) %d %s : %s\n" prints the game number, the rating, the name
/// and the source (each text up to a zero byte in it); nothing when the
/// rating is 0.
void appendReportLine(std::string& text, uint32_t game, const ClearedRating& cleared,
                      std::string_view source);

struct RunState {
  bool practice = false;
  int ratingsFixed = 0;
  bool writeFailed = false;
};

/// Checks every game of the open database `db`: prints the games-reported
/// and progress lines, one report line on standard output per cleared
/// rating, and, unless in practice mode, writes each changed header back.
void checkDatabase(gamebase::RunContext& context, gamebase::GameDatabase& db,
                   const CoveredNames& covered, RunState& state);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace mender
