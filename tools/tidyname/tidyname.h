// TIDYNAME: rewrites the players text and the source text of every game of a
// database by the rules switched on in tidyname.ini and the user's
// substitution lists, into the new database TIDYNAME.CBF/.CBI; in practice
// mode it lists every change instead.
#pragma once

#include "run_context.h"
#include "header.h"
#include "player_rules.h"
#include "source_rules.h"
#include "text_input.h"

namespace tidyname {

struct Switches {
  PlayerSwitches player;
  SourceSwitches source;
};

/// Reads the 21 switches of the [Player] and [Source] sections. A switch is
/// on only when its value is exactly 1; a missing key leaves it off.
Switches readSwitches(const gamebase::IniFile& ini);

/// Games dated 1792 carry a wrong year: it becomes none. Every other year,
/// up to the last the header can hold, is kept.
void applyYearRule(gamebase::GameHeader& header);

/// Stores a rewritten field: a text that grew beyond 47 bytes and beyond the
/// old text does not fit the rules' room and is refused with a message,
/// keeping the old text; any other result replaces the field.
void storeField(Text& field, const Text& rewritten);

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace tidyname
