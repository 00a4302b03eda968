#include "main_line.h"
#include "scrambles.h"
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shearer {
namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool named;
  const char* database;
  Options options;
};

// Mirrors the single-argument branch of the parser and has to change with it.
Options defaults() {
  Options o;
  o.stripVariations = o.stripComments = o.skipDeleted = o.skipStartPositions = true;
  return o;
}
Options only(bool Options::*flag) {
  Options o;
  o.*flag = true;
  return o;
}
Options all() {
  Options o;
  o.stripVariations = o.stripComments = o.stripAnnotator = o.skipDeleted = true;
  o.skipStartPositions = o.skipLines = o.stripEco = true;
  return o;
}

// Compares member by member, so a new option goes unchecked until it is added here.
bool operator==(const Options& a, const Options& b) {
  return a.stripVariations == b.stripVariations && a.stripComments == b.stripComments &&
         a.stripAnnotator == b.stripAnnotator && a.skipDeleted == b.skipDeleted &&
         a.skipStartPositions == b.skipStartPositions && a.skipLines == b.skipLines &&
         a.stripEco == b.stripEco;
}

TEST(ParseCommandLine, DefaultsOptionsAndTheDatabaseName) {
  const ParseCase cases[] = {
      {{"games.cbf"}, true, "games.cbf", defaults()},
      // A lone argument is always the database, even when it looks like an option.
      {{"-eco"}, true, "-eco", defaults()},
      {{"-eco", "games.cbf"}, true, "games.cbf", only(&Options::stripEco)},
      {{"games.cbf", "-eco"}, true, "games.cbf", Options{}},
      {{"-VARIATIONS", "g"}, true, "g", only(&Options::stripVariations)},
      {{"-Annotator", "g", "-line", "other"}, true, "g", only(&Options::stripAnnotator)},
      {{"-variations", "-comments", "-annotator", "-deleted", "-startpos", "-line", "-eco", "g"},
       true, "g", all()},
      {{"-var", "g"}, true, "-var", Options{}},
      {{"-eco", "-line"}, false, nullptr, Options{}},
  };
  for (const ParseCase& c : cases) {
    // The first entry stands for the program name, so a row with one argument gives argc 2 and
    // takes the defaults branch.
    std::vector<char*> argv = {const_cast<char*>("SHEARER")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    CommandLine line;
    std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    ASSERT_EQ(parseCommandLine(int(argv.size()), argv.data(), line), c.named) << what;
    // A row without a database ends here; its options column is not compared.
    if (!c.named) continue;
    EXPECT_STREQ(line.database, c.database) << what;
    EXPECT_TRUE(line.options == c.options) << what;
  }
}

}  // namespace
}  // namespace shearer
