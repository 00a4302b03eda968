// players.dat: the preferred names loaded into the string table, then the
// pivot rule looking names up in it.
#include <cstdio>

#include "fuzz_support.h"
#include "player_rules.h"
#include "side_split.h"
#include "string_table.h"
#include "substitutions.h"

using fuzzing::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The count of loaded names goes to standard output.
  if (!std::freopen("/dev/null", "w", stdout)) fail("cannot send standard output to /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::SideInput input = fuzzing::splitSideInput(data, size);
  const std::string path = fuzzing::scratchFile("players.dat");
  fuzzing::writeFile(path, input.file);
  // A small table, so that loading makes it grow.
  gamebase::StringTable names(2, 4);
  if (!tidyname::loadPreferredNames(path, names)) return 0;
  uint32_t walked = 0;
  for (const char* key = names.firstKey(); key; key = names.nextKey()) {
    if (!names.find(key)) fail("a walked key is not found");
    ++walked;
  }
  if (walked != names.keyCount()) fail("the walk does not visit every key");

  tidyname::Text name(input.text);
  tidyname::player::pivot(name, names);
  tidyname::PlayerRules rules;
  rules.on.pivot = rules.on.removeExtraSpaces = rules.on.addComma = true;
  rules.preferredNames = &names;
  tidyname::Text players(input.text);
  tidyname::applyPlayerRules(players, rules);
  return 0;
}
