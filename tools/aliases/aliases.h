// ALIASES: finds the spellings of one player across the databases named on
// the command line, and writes ALIASES.TXT, the groups for review, and
// NAMESUB.NEW, the substitution lines that TIDYNAME's UserSubst applies once
// they are appended to namesub.dat.
#pragma once

#include "run_context.h"

namespace aliases {

/// The whole program: arguments as main receives them; returns the exit status.
int run(gamebase::RunContext& context, int argc, char** argv);

}  // namespace aliases
