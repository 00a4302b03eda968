// namesub.dat and placesub.dat: the substitution file loaded, then used on a
// text by the player and source rules, and the use counts written.
#include <cstdio>

#include "fuzz_support.h"
#include "player_rules.h"
#include "side_split.h"
#include "source_rules.h"
#include "substitutions.h"

using fuzzing::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::SideInput input = fuzzing::splitSideInput(data, size);
  const std::string path = fuzzing::scratchFile("namesub.dat");
  fuzzing::writeFile(path, input.file);
  tidyname::SubstitutionList list;
  if (!tidyname::loadSubstitutions(path, "NAMESUB.DAT", list)) return 0;

  tidyname::Text text(input.text);
  tidyname::applySubstitutions(text, list, true);
  if (text.length > 47 && text.length > input.text.size()) fail("a substitution overran its limit");

  tidyname::PlayerRules players;
  players.on.userSubst = true;
  players.nameSubstitutions = &list;
  players.countUses = true;
  tidyname::Text field(input.text);
  tidyname::applyPlayerRules(field, players);
  tidyname::SourceRules sources;
  sources.on.userSubst = sources.on.removeExtraSpaces = true;
  sources.placeSubstitutions = &list;
  tidyname::Text source(input.text);
  tidyname::applySourceRules(source, sources);
  for (const tidyname::Text* t : {&field, &source})
    if (t->length >= tidyname::kTextRoom || std::strlen(t->c_str()) != t->length)
      fail("a rewritten text lost its terminator");

  if (!tidyname::writeUseCounts(fuzzing::scratchFile("subcount.txt"), list, list))
    fail("cannot write the use counts");
  return 0;
}
