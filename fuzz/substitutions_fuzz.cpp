// namesub.dat and placesub.dat: the substitution file loaded, then used on a
// text by the player and source rules, and the use counts written.
#include <cstdio>
#include <cstring>
#include <vector>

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

  const tidyname::SubstitutionIndex index(list);
  std::vector<uint32_t> uses(list.size());
  tidyname::Text text(input.text);
  tidyname::applySubstitutions(text, index, uses.data());
  if (text.length > 47 && text.length > input.text.size()) fail("a substitution overran its limit");
  // Every line tried in turn must come to the same text and the same uses.
  tidyname::Text each(input.text);
  for (size_t line = 0; line < list.size(); ++line) {
    const tidyname::Text before = each;
    tidyname::replaceWholeWord(each, list[line].fromText, list[line].toText);
    if ((each.view() != before.view()) != (uses[line] == 1))
      fail("the index skipped or invented a use");
  }
  if (each.view() != text.view()) fail("the index changed the result");
  // The same with a small table of buckets and lines left out of the index
  // (chosen by the text's length), against trying every other line in turn.
  tidyname::SubstitutionIndex fewer(list, tidyname::SubstitutionIndex::Texts::Few);
  for (uint32_t line = 0; line < list.size(); ++line)
    if ((line + input.text.size()) % 3 == 0) fewer.leaveOut(line);
  tidyname::Text kept(input.text);
  tidyname::applySubstitutions(kept, fewer, nullptr);
  tidyname::Text rest(input.text);
  for (uint32_t line = 0; line < list.size(); ++line)
    if (!fewer.leftOut(line))
      tidyname::replaceWholeWord(rest, list[line].fromText, list[line].toText);
  if (rest.view() != kept.view()) fail("lines left out of the index changed the result");

  tidyname::PlayerRules players;
  players.on.userSubst = true;
  players.nameSubstitutions = &index;
  players.nameUseCounts = uses.data();
  tidyname::Text field(input.text);
  tidyname::applyPlayerRules(field, players);
  tidyname::SourceRules sources;
  sources.on.userSubst = sources.on.removeExtraSpaces = true;
  sources.placeSubstitutions = &index;
  tidyname::Text source(input.text);
  tidyname::applySourceRules(source, sources);
  for (const tidyname::Text* t : {&field, &source})
    if (t->length >= tidyname::kTextRoom || std::strlen(t->c_str()) != t->length)
      fail("a rewritten text lost its terminator");

  if (!tidyname::writeUseCounts(fuzzing::scratchFile("subcount.txt"), list, list))
    fail("cannot write the use counts");
  return 0;
}
