// TIDYNAME's rules with every switch on, over a players text and a source
// text of up to 63 bytes as a game holds them (cut at a zero byte), with
// substitution lists and preferred names of their own. A rewritten field
// must still fit a record: at most 63 bytes once stored.
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "player_rules.h"
#include "source_rules.h"
#include "string_table.h"
#include "substitutions.h"
#include "tidy_game.h"

namespace {

using fuzzing::fail;
using namespace tidyname;

SubstitutionList makeList(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  SubstitutionList list;
  for (const auto& p : pairs) list.push_back(Substitution{p.first, p.second});
  return list;
}

struct Rules {
  Rules() : preferred(2, 8) {
    static const uint16_t kPresent = 1;
    for (const char* name : {"Smith,John", "Kasparov,Garry", "Van Wely,L", "O,Ab"}) {
      char* key = new char[std::strlen(name) + 1];
      std::strcpy(key, name);
      preferred.insert(key, &kPresent);
    }
    player.on = PlayerSwitches{true, true, true, true, true, true, true,
                               true, true, true, true, true, true, true};
    player.nameSubstitutions = &nameIndex;
    player.preferredNames = &preferred;
    player.nameUseCounts = nameUses;
    source.on = SourceSwitches{true, true, true, true, true, true, true};
    source.placeSubstitutions = &placeIndex;
    source.placeUseCounts = placeUses;
  }
  SubstitutionList names = makeList({{"Kasparow", "Kasparov"},
                                     {"Gary", "Garry"},
                                     {"J", "John"},
                                     {"A", "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                                     {"ab", "ba"}});
  SubstitutionList places = makeList({{"Moskau", "Moscow"}, {"ch", "Championship"}, {"x", ""}});
  SubstitutionIndex nameIndex{names};
  SubstitutionIndex placeIndex{places};
  uint32_t nameUses[5] = {};
  uint32_t placeUses[3] = {};
  gamebase::StringTable preferred;
  PlayerRules player;
  SourceRules source;
};

void checkStored(const Text& before, const Text& rewritten) {
  Text field = before;
  storeField(field, rewritten);
  if (field.length > 63) fail("a stored field does not fit 63 bytes");
  if (std::strlen(field.c_str()) != field.length) fail("a stored field lost its terminator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rules* rules = new Rules;
  const size_t n = size < 63 ? size : 63;
  std::string bytes(reinterpret_cast<const char*>(data), n);
  bytes.resize(std::strlen(bytes.c_str()));  // a stored text ends at a zero byte
  const Text original(bytes);

  Text players = original;
  applyPlayerRules(players, rules->player);
  checkStored(original, players);

  Text source = original;
  applySourceRules(source, rules->source);
  checkStored(original, source);
  return 0;
}
