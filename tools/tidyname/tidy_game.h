// TIDYNAME's rule for one game, apart from the scan that runs it on every
// game: the two texts read and rewritten by the rules switched on, and what
// the game gives: lines of the change reports in practice mode, otherwise
// its record in the cleaned copy.
#pragma once

#include <cstdint>
#include <string>

#include "header.h"
#include "player_rules.h"
#include "record_view.h"
#include "source_rules.h"
#include "text_edit.h"

namespace tidyname {

/// Games dated 1792 carry a wrong year: it becomes none. Every other year,
/// up to the last the header can hold, is kept.
void applyYearRule(gamebase::GameHeader& header);

/// Stores a rewritten field: a text that grew beyond 47 bytes and beyond the
/// old text does not fit the rules' room and is refused with a message to
/// `messages` (see printRuleMessage), keeping the old text; any other result
/// replaces the field.
void storeField(Text& field, const Text& rewritten, std::string* messages = nullptr);

/// One text of a game through the rules.
struct FieldEdit {
  Text read;       // as the record holds it, up to its first zero byte
  Text rewritten;  // as the rules left it: what the change reports show
  Text kept;       // what the copy stores: `rewritten`, unless storeField refused it
};

struct GameTexts {
  FieldEdit players;
  FieldEdit source;
};

/// Reads the players and source texts of `game` and runs each through its
/// rules and `storeField`, with the messages of both, the players text's
/// first, to `messages`.
void tidyTexts(const gamebase::RecordView& game, const PlayerRules& playerRules,
               const SourceRules& sourceRules, GameTexts& texts, std::string* messages);

/// Appends the lines a change report gets for one field to `out`:
/// "before:  \"<read>\"\n", then `afterLabel`, "<rewritten>\"\n\n"; nothing
/// when the rules left the field as it was. Returns whether they did not.
bool appendChange(const char* afterLabel, const FieldEdit& field, std::string& out);

/// Appends the record of `game` in the cleaned copy to `out`: its header
/// with the year rule applied and the kept texts; the move block, annotation
/// and start position stay as stored. Returns the record's length.
uint32_t encodeTidiedGame(const gamebase::RecordView& game, const GameTexts& texts,
                          std::string& out);

}  // namespace tidyname
