// The command line as every program reads it: help and version, a stray
// switch where a run would change databases in place, and file patterns that
// the shell left as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

#ifndef SUITE_VERSION
#error "SUITE_VERSION must be the suite's version"
#endif

namespace {

using fixture::Bytes;
using fixture::Game;
using fixture::RunResult;
using Args = std::vector<std::string>;

struct Program {
  const char* name;
  const char* banner;  // printed before the usage text
  Args usageArgs;      // a command line that prints the usage text
};

const Program kPrograms[] = {
    {"VERISEAL", "\n\nVERISEAL 0.2 (Mar  2 1996)\n", {}},
    {"TIDYNAME", "\n\nTIDYNAME 0.3a (Mar  2 1996)\n", {}},
    {"TWINHUNT", "\n\nTWINHUNT 0.2 (32-bit) (Mar  2 1996)\n", {}},
    {"LINEUP", "\n\nLINEUP 0.1a (Mar  2 1996)\n", {}},
    {"PICKGAME", "\n\nPICKGAME 0.3 (Mar  2 1996)\n", {}},
    {"SHEARER", "\n\nSHEARER 0.3 (Mar  3 1996)\n", {}},
    {"GRADER", "\n\nGRADER 0.1\n\n", {}},
    {"TALLIER", "\nTALLIER 0.2\n\n", {}},
    {"OPENSUM", "\n\nOPENSUM 0.3 Mar  2 1996\n\n", {}},
    {"MENDER", "\n\nMENDER 0.1 (Dec 24 1995)\n", {}},
    {"ODDSGAP", "\n\nODDSGAP 0.1\n\n", {}},
    {"GAPCHART", "", {"a", "b", "c"}},  // without arguments it reads standard input
    {"HEADCSV", "", {}},
    {"ALIASES", "\n\nALIASES 1.0\n\n", {}},
};

const Program& program(const std::string& name) {
  return *std::find_if(std::begin(kPrograms), std::end(kPrograms),
                       [&](const Program& p) { return name == p.name; });
}

RunResult run(const std::string& name, const Args& args, const fixture::ScratchDir& dir) {
  return fixture::runProgram(fixture::programPath(name), args, dir.path());
}

// The usage text as the program prints it behind its banner on a command
// line that asks for it.
std::string usageOf(const std::string& name) {
  const Program& p = program(name);
  fixture::ScratchDir dir;
  const RunResult r = run(name, p.usageArgs, dir);
  EXPECT_EQ(r.status, 1) << name;
  EXPECT_EQ(r.err.rfind(p.banner, 0), 0u) << name;
  EXPECT_GT(r.err.size(), std::strlen(p.banner)) << name;
  return r.err.substr(std::strlen(p.banner));
}

std::vector<std::string> folderNames(const fixture::ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Something for each in-place writer to change: a rating the list holds
// (GRADER), a rating above the limit (MENDER), a damaged checksum
// (VERISEAL), copies of one game (TWINHUNT) and a player to pick (PICKGAME).
std::vector<Game> gamesToChange() {
  std::vector<Game> games(4);
  games[0].players = "Listed,L-Other,O";
  games[1].players = "High,H-Other,O";
  games[1].whiteElo = 2800;
  games[2].players = "Damaged,D-Other,O";
  games[2].checksum = 0x77;
  return games;
}

void writeSideFilesAndDatabase(const fixture::ScratchDir& dir, const std::string& name) {
  fixture::writeText(dir.file("grader.dat"), "\"Listed,L\"\n1990 2400\n\n");
  fixture::writeText(dir.file("mender.dat"), "2700\n");
  fixture::writeDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI"), gamesToChange());
}

TEST(HelpAndVersion, EveryProgramAnswersOnStandardOutputWithStatus0) {
  for (const Program& p : kPrograms) {
    const std::string usage = usageOf(p.name);
    const std::string version = std::string(p.name) + " (gamebase suite) " SUITE_VERSION "\n";
    for (const auto& [arg, out] : {std::pair<std::string, std::string>{"-h", usage},
                                   {"--help", usage},
                                   {"--version", version}}) {
      fixture::ScratchDir dir;
      const RunResult r = run(p.name, {arg}, dir);
      EXPECT_EQ(r.status, 0) << p.name << " " << arg;
      EXPECT_EQ(r.out, out) << p.name << " " << arg;
      EXPECT_EQ(r.err, "") << p.name << " " << arg;
      EXPECT_TRUE(folderNames(dir).empty()) << p.name << " " << arg;
    }
  }
}

TEST(HelpAndVersion, OnlyAsTheSoleArgument) {
  fixture::ScratchDir dir;
  // GAPCHART's -h with a file behind it is a mistake, as before.
  const RunResult chart = run("GAPCHART", {"-h", "table.txt"}, dir);
  EXPECT_EQ(chart.status, 1);
  EXPECT_EQ(chart.err, usageOf("GAPCHART"));
  EXPECT_EQ(chart.out, "");
  // Beside a database, -h and --help are database names to the programs
  // that only read (and to the writers in practice mode).
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), gamesToChange());
  const RunResult odds = run("ODDSGAP", {"-h", "db"}, dir);
  EXPECT_EQ(odds.status, 0);
  EXPECT_NE(odds.err.find("\n\nODDSGAP 0.1\n\nCannot open file -H.CBF\nProcessing DB.CBF\n"),
            std::string::npos)
      << odds.err;
  const RunResult seal = run("VERISEAL", {"-practice", "--help"}, dir);
  EXPECT_EQ(seal.status, 0);
  EXPECT_NE(seal.err.find("Processing --help\nCannot open file --HELP.CBF\n"), std::string::npos)
      << seal.err;
}

TEST(StraySwitch, RefusedBeforeAnythingIsReadOrChanged) {
  const std::string twinhuntLevel = "Using \"Liberal\" method\n\n";
  const std::string picked = "Search for Player containing \"Listed\"\n";
  const struct Case {
    std::string program;
    Args args;
    std::string echo;  // what the program prints between its banner and the refusal
    std::string stray;
    Args realRun;  // the same run without the mistake, which changes the database
  } cases[] = {
      {"MENDER", {"db", "-practice"}, "", "-practice", {"db"}},
      {"MENDER", {"-X"}, "", "-X", {"db"}},
      {"GRADER", {"--practice", "db"}, "", "--practice", {"db"}},
      {"GRADER", {"db", "-PRACTICE"}, "", "-PRACTICE", {"db"}},
      {"VERISEAL", {"-practise", "db"}, "", "-practise", {"db"}},
      {"VERISEAL", {"db", "missing", "-x", "-y"}, "", "-x", {"db", "missing"}},
      {"TWINHUNT", {"liberal", "db", "-practice"}, twinhuntLevel, "-practice", {"liberal", "db"}},
      {"TWINHUNT", {"liberal", "db", "-v", "extra"}, twinhuntLevel, "extra", {"liberal", "db", "-v"}},
      {"TWINHUNT", {"liberal", "db", "db"}, twinhuntLevel, "db", {"liberal", "db"}},
      {"TWINHUNT", {"LIBERAL", "db", "-P", "-p"}, twinhuntLevel, "-p", {"liberal", "db"}},
      {"PICKGAME", {"-name=Listed", "-delete", "db", "-x"}, picked, "-x",
       {"-name=Listed", "-delete", "db"}},
      {"PICKGAME", {"-name=Listed", "-delete", "-Year=1990-1999", "db"}, picked,
       "-Year=1990-1999", {"-name=Listed", "-delete", "db"}},
  };
  for (const Case& c : cases) {
    const std::string label = c.program + " " + c.stray;
    fixture::ScratchDir dir;
    writeSideFilesAndDatabase(dir, "DB");
    const Bytes games = fixture::readFile(dir.file("DB.CBF"));
    const Bytes index = fixture::readFile(dir.file("DB.CBI"));
    const std::vector<std::string> names = folderNames(dir);

    const RunResult r = run(c.program, c.args, dir);
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.err, program(c.program).banner + c.echo + "Unknown option: \"" + c.stray +
                         "\"\n" + usageOf(c.program))
        << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(fixture::readFile(dir.file("DB.CBF")), games) << label;
    EXPECT_EQ(fixture::readFile(dir.file("DB.CBI")), index) << label;
    EXPECT_EQ(folderNames(dir), names) << label;

    // Without the mistake the run does change the database.
    const RunResult real = run(c.program, c.realRun, dir);
    EXPECT_EQ(real.status, 0) << label << real.err;
    EXPECT_NE(fixture::readFile(dir.file("DB.CBF")), games) << label;
  }
}

TEST(StraySwitch, ADatabaseWhoseNameStartsWithADashIsProcessed) {
  const Args cases[] = {
      {"VERISEAL", "-x"},
      {"GRADER", "-x"},
      {"MENDER", "-X.cbf"},
      {"PICKGAME", "-name=Listed", "-delete", "-x"},
  };
  for (const Args& c : cases) {
    fixture::ScratchDir dir;
    writeSideFilesAndDatabase(dir, "-X");
    const Bytes games = fixture::readFile(dir.file("-X.CBF"));
    const RunResult r = run(c[0], Args(c.begin() + 1, c.end()), dir);
    EXPECT_EQ(r.status, 0) << c[0] << r.err;
    EXPECT_NE(r.err.find("4 games reported\n"), std::string::npos) << c[0] << r.err;
    EXPECT_NE(fixture::readFile(dir.file("-X.CBF")), games) << c[0];
  }
}

TEST(StraySwitch, StaysADatabaseNameInPracticeModeAndToReaders) {
  const struct Case {
    Args args;
    std::string message;
  } cases[] = {
      {{"VERISEAL", "-practice", "db", "-x"}, "Processing -x\nCannot open file -X.CBF\n"},
      {{"GRADER", "-Practice", "--practice", "db"}, "Cannot open file --PRACTICE.CBF\n"},
      {{"MENDER", "-PRACTICE", "db", "-practice"},
       "Processing file \"-practice\"\nCannot open file -PRACTICE.CBF\n"},
      {{"PICKGAME", "-name=Listed", "db", "-x"}, "Cannot open file -X.CBF\n"},
      {{"TALLIER", "db", "-x"}, "Cannot open file -X.CBF\n"},
      {{"OPENSUM", "db", "-x"}, "Cannot open file -X.CBF\n"},
      {{"ODDSGAP", "db", "-x"}, "Cannot open file -X.CBF\n"},
      {{"HEADCSV", "db", "-x"}, "Cannot open file -X.CBF\n"},
  };
  for (const Case& c : cases) {
    fixture::ScratchDir dir;
    writeSideFilesAndDatabase(dir, "DB");
    const RunResult r = run(c.args[0], Args(c.args.begin() + 1, c.args.end()), dir);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << r.err;
  }
}

TEST(FilePatterns, ExpandedWhenTheShellLeftThemInEitherLetterCase) {
  const struct Case {
    Args args;
    std::string first, second;  // what shows each database, in this order
    bool onStandardOutput = false;
  } cases[] = {
      {{"VERISEAL", "-practice", "*.cbf"}, "Processing A.CBF\n", "Processing b.cbf\n"},
      {{"VERISEAL", "-practice", "*.CBF"}, "Processing A.CBF\n", "Processing b.cbf\n"},
      {{"VERISEAL", "-practice", "?.cbf"}, "Processing A.CBF\n", "Processing b.cbf\n"},
      {{"PICKGAME", "-name=Listed", "*.cbf"}, "Processing \"A.CBF\"\n", "Processing \"b.cbf\"\n"},
      {{"GRADER", "*.cbf"}, "Processing A.CBF\n", "Processing B.CBF\n"},
      {{"TALLIER", "*.Cbf", "-limit=1"}, "Reading file \"A.CBF\"\n", "Reading file \"b.cbf\"\n"},
      {{"OPENSUM", "-player=Listed", "*.cbf"}, "\nA.CBF\n", "\nb.cbf\n"},
      {{"MENDER", "*.cbf"}, "Processing file \"A.CBF\"\n", "Processing file \"b.cbf\"\n"},
      {{"ODDSGAP", "*.cbf"}, "Processing A.CBF\n", "Processing B.CBF\n"},
      {{"HEADCSV", "*.cbf"}, "\nA.CBF,1,", "\nb.cbf,1,", true},
  };
  for (const Case& c : cases) {
    fixture::ScratchDir dir;
    writeSideFilesAndDatabase(dir, "A");
    fixture::writeDatabase(dir.file("b.cbf"), dir.file("b.cbi"), gamesToChange());
    fixture::writeText(dir.file("c.txt"), "not a database\n");
    const RunResult r = run(c.args[0], Args(c.args.begin() + 1, c.args.end()), dir);
    const std::string& shown = c.onStandardOutput ? r.out : r.err;
    const std::string label = c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.status, 0) << label << r.err;
    const size_t first = shown.find(c.first);
    ASSERT_NE(first, std::string::npos) << label << shown;
    EXPECT_EQ(shown.find(c.first, first + 1), std::string::npos) << label << shown;
    EXPECT_NE(shown.find(c.second, first), std::string::npos) << label << shown;
    EXPECT_EQ(r.err.find("Cannot open"), std::string::npos) << label << r.err;
  }
}

TEST(FilePatterns, SubfolderNoMatchAndNamesAlikeButForCase) {
  fixture::ScratchDir dir;
  std::filesystem::create_directory(dir.file("Sub"));
  fixture::writeDatabase(dir.file("Sub/X.CBF"), dir.file("Sub/X.CBI"), gamesToChange());
  const RunResult sub = run("VERISEAL", {"-practice", "sub/*.cbf", "*.cbf"}, dir);
  EXPECT_EQ(sub.status, 0);
  EXPECT_NE(sub.err.find("Processing sub/X.CBF\n4 games reported\n"), std::string::npos) << sub.err;
  // A pattern that matches nothing stays as typed.
  EXPECT_NE(sub.err.find("Processing *.cbf\nCannot open file *.CBF\n"), std::string::npos)
      << sub.err;

  // a.cbf and A.CBF name one database: taken once, by the first name in byte order.
  fixture::writeDatabase(dir.file("A.CBF"), dir.file("A.CBI"), gamesToChange());
  fixture::writeDatabase(dir.file("a.cbf"), dir.file("a.cbi"), gamesToChange());
  const RunResult pair = run("VERISEAL", {"-practice", "*.cbf"}, dir);
  EXPECT_EQ(pair.status, 0);
  EXPECT_NE(pair.err.find("Processing A.CBF\n4 games reported\nBad checksum in game 3\nDone!\n"),
            std::string::npos)
      << pair.err;
  EXPECT_EQ(pair.err.find("Processing a.cbf"), std::string::npos) << pair.err;
}

TEST(FilePatterns, PickgameRefusesAPatternThatTakesInItsOwnOutput) {
  fixture::ScratchDir dir;
  fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), gamesToChange());
  ASSERT_EQ(run("PICKGAME", {"-name=Listed", "db"}, dir).status, 0);
  const Bytes output = fixture::readFile(dir.file("PICKGAME.CBF"));
  const RunResult r = run("PICKGAME", {"-name=Listed", "*.cbf"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open output file PICKGAME.CBF\n"), std::string::npos) << r.err;
  EXPECT_EQ(fixture::readFile(dir.file("PICKGAME.CBF")), output);
}

}  // namespace
