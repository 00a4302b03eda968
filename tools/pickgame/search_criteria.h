// The search criteria of PICKGAME: the command-line options that set them and
// the test that decides whether one game satisfies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "header.h"
#include "record_view.h"

namespace pickgame {

/// One run's criteria. A criterion whose flag is off does not restrict.
struct SearchCriteria {
  bool byPlayer = false;
  char playerPattern[64] = {};  // occurs in the players text, exact case
  bool bySource = false;
  char sourcePattern[64] = {};  // occurs in the source text, exact case
  bool byYear = false;
  uint16_t yearFirst = 0, yearLast = 0;
  bool byResult = false;
  bool wantWhiteWins = false, wantBlackWins = false, wantDraws = false;
  bool byLength = false;
  uint8_t lengthMin = 0, lengthMax = 0;
  bool byEco = false;
  char ecoFirst[4] = {}, ecoLast[4] = {};  // upper case, compared as text
  bool byElo = false;
  uint16_t eloMin = 0, eloMax = 0;  // both ratings must lie in the range
  bool deleteExported = false;      // acted on by the driver only
};

struct ParseResult {
  bool ok = true;        // false after a malformed option
  size_t firstName = 0;  // position of the first database name in `args`
};

/// Reads the options at the front of `args` (the arguments after the program
/// name) into `criteria`, appending the echo line of each option, and the
/// error message of a malformed one, to `messages`. Options are recognised by
/// case-sensitive prefixes; the first argument that is none starts the
/// database names. Stops at the first malformed option with `ok` false.
ParseResult parseSearchOptions(std::span<const char* const> args, SearchCriteria& criteria,
                               std::string& messages);

/// True when at least one of the seven criteria is set (`-delete` is none).
bool hasCriteria(const SearchCriteria& criteria);

/// The criteria read from the header alone (year, result, length, rating,
/// opening code), tested in that order.
bool headerMatches(const SearchCriteria& criteria, const gamebase::GameHeader& header);

/// True when the criteria need the players or source text of a game.
inline bool needsTexts(const SearchCriteria& criteria) {
  return criteria.byPlayer || criteria.bySource;
}

/// The player and source searches on the zero-terminated texts of a game.
bool textsMatch(const SearchCriteria& criteria, const char* players, const char* source);

/// True when the game satisfies every criterion that is set: the header
/// criteria first; its texts are read only when it passes them and a text
/// is searched, the source only when it is searched itself.
bool gameMatches(const SearchCriteria& criteria, const gamebase::RecordView& game);

}  // namespace pickgame
