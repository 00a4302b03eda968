// Command-line arguments of any length and bytes: PICKGAME's criteria,
// LINEUP's key word, SHEARER's options, TWINHUNT's level, and the database
// names made of them, looked up on disk without regard to case and expanded
// as patterns. The input holds the arguments separated by zero bytes.
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_names.h"
#include "fuzz_support.h"
#include "game_database.h"
#include "options.h"
#include "search_criteria.h"
#include "sort_keys.h"
#include "twinhunt.h"

using fuzzing::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::writeFile(fuzzing::scratchFile("Games.Cbf"), "x");
  fuzzing::writeFile(fuzzing::scratchFile("games.cbi"), "xxxx");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 16; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += char(data[i]);
  }
  std::vector<const char*> pointers;
  std::vector<char*> argv = {const_cast<char*>("PROGRAM")};
  for (std::string& a : args) {
    pointers.push_back(a.c_str());
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  pickgame::SearchCriteria criteria;
  std::string messages;
  const pickgame::ParseResult parsed =
      pickgame::parseSearchOptions(std::span<const char* const>(pointers), criteria, messages);
  if (parsed.firstName > pointers.size()) fail("first name past the arguments");
  if (std::strlen(criteria.playerPattern) > 63 || std::strlen(criteria.sourcePattern) > 63 ||
      std::strlen(criteria.ecoFirst) > 3 || std::strlen(criteria.ecoLast) > 3)
    fail("a criterion overran its buffer");

  lineup::KeyList keys;
  lineup::parseSortKeys(args[0].c_str(), keys);
  if (keys.count < 0 || keys.count > lineup::kMaxKeys) fail("key count");

  shearer::CommandLine line;
  shearer::parseCommandLine(int(argv.size() - 1), argv.data(), line);

  twinhunt::DuplicateLevel level;
  twinhunt::parseLevel(args[0], level);

  for (const std::string& a : args) {
    const gamebase::DatabaseFileNames names = gamebase::databaseFileNames(a);
    if (names.games.size() != names.index.size() || names.games.find(".CBF") == std::string::npos)
      fail("database file names");
    // Looked up in a folder that holds a database, in a letter case of its
    // own, and that the name may reach through "..", "/" and the like.
    gamebase::resolveCaseInsensitive(fuzzing::scratchFile(names.games));
    gamebase::GameDatabase db;
    db.open(fuzzing::scratchFile(a), gamebase::Access::Read, gamebase::Visits::InOrder);
    // As a pattern: matched against another argument, and against the
    // entries of the folder it names.
    gamebase::matchesPattern(a, args[0]);
    gamebase::expandDatabaseName(fuzzing::scratchFile(a));
  }
  return 0;
}
