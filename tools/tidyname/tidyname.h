// TIDYNAME: rewrites the players text and the source text of every game of a
// database by the rules switched on in tidyname.ini and the user's
// substitution lists, into the new database TIDYNAME.CBF/.CBI; in practice
// mode it lists every change instead.
#pragma once

#include "player_rules.h"
#include "run_context.h"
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

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace tidyname
