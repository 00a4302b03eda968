#include "command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TEST(CommandLine, PatternExpandedOnlyWhenNoDatabaseHasItsVeryName) {
  char name[] = "/tmp/gamebase-expand-XXXXXX";
  const std::string dir = mkdtemp(name);
  for (const char* file : {"one.cbf", "TWO.CBF", "T*.CBF"}) std::ofstream(dir + "/" + file) << "x";

  using List = std::vector<std::string>;
  const std::string d = dir + "/";
  const struct Case {
    std::string arg;
    List names;
  } cases[] = {
      {d + "*.cbf", {d + "T*.CBF", d + "TWO.CBF", d + "one.cbf"}},
      {d + "?w*", {d + "TWO.CBF"}},
      {d + "t*", {d + "t*"}},  // the database T*.CBF exists: taken as named
      {d + "*.pgn", {d + "*.pgn"}},  // nothing matches: kept as typed
      {d + "one", {d + "one"}},
      {d + "o?e", {d + "o?e"}},  // matched against whole names, ".CBF" too
  };
  for (const Case& c : cases) EXPECT_EQ(gamebase::expandDatabaseName(c.arg), c.names) << c.arg;
  EXPECT_TRUE(gamebase::databaseExists(d + "two"));
  EXPECT_FALSE(gamebase::databaseExists(d + "three"));
  std::filesystem::remove_all(dir);
}
