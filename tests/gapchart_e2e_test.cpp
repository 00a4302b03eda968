// GAPCHART run as a user runs it, on the table ODDSGAP writes for a fixture
// database.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Game;

Game game(unsigned whiteElo, unsigned blackElo, unsigned result) {
  Game g;
  g.whiteElo = whiteElo;
  g.blackElo = blackElo;
  g.result = result;
  return g;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GapchartTest : public ::testing::Test {
 protected:
  // Programs start in the scratch directory, which lets the tests pass bare file names such as
  // "table.txt".
  fixture::RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath(program), args, dir.path());
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
  }
  fixture::ScratchDir dir;
};

TEST_F(GapchartTest, ChartsOddsgapsTableFromAFileAndFromStandardInput) {
  // The first two games share a rating gap of 400, the third has 0 and the fourth -400: three
  // points from four games. The fifth has no rating for Black and is not charted.
  fixture::writeDatabase(dir.file("ONE.CBF"), dir.file("ONE.CBI"),
                         {game(2400, 2000, 2), game(2400, 2000, 1), game(2200, 2200, 0),
                          game(2000, 2400, 0), game(2400, 0, 2)});
  const auto table = run("ODDSGAP", {"one"});
  ASSERT_EQ(table.status, 0);
  writeFile("table.txt", table.out);

  const auto toFile = run("GAPCHART", {"table.txt", "chart.svg"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(toFile.err, "161 rows, 3 points, 4 games charted\n");
  const std::string svg = readFile(dir.file("chart.svg"));
  // Searching backwards from position 0 can match only there, so this checks how the text begins.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(count(svg, "<circle class=\"game\""), 3u);

  // The same chart through a pipe, as the manual shows it.
  const auto piped = fixture::runProgram(
      "/bin/sh", {"-c", "\"$0\" < table.txt", fixture::programPath("GAPCHART")}, dir.path());
  // The shell receives the program's path as $0, so the path needs no quoting inside the script.
  // Its status is that of GAPCHART, the only command.
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, svg);
}

TEST_F(GapchartTest, RefusesWhatIsNoTable) {
  writeFile("banner.txt", "\n\nODDSGAP 0.1\n\n5 games reported\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"missing.txt"}, "Cannot open file missing.txt\n"},
      {{"banner.txt"}, "Line 3 of banner.txt is not a row of ODDSGAP's table\n"},
      {{}, "No rows in standard input\n"},  // standard input is empty here
  };
  for (const auto& c : cases) {
    const auto r = run("GAPCHART", c.args);
    // The expected message doubles as the label that tells which case failed.
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // One argument more than the syntax allows; only the start of the message is compared.
  const auto usage = run("GAPCHART", {"a", "b", "c"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err.rfind("Syntax: GAPCHART [table [chart.svg]]\n", 0), 0u);
}

}  // namespace
