// UNDELETE run as a user runs it: every mark taken back, or exactly those of
// one TWINHUNT run, on databases built by the fixture and on the sample.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include "fixture.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Game;

// Two main lines, A and B, stored several times; game 4 was deleted before
// any TWINHUNT run, and game 5 too, with a checksum that fails.
std::vector<Game> twinsAndMarks() {
  const Bytes a = {10, 20, 30, 40};
  const Bytes b = {11, 21, 31, 41};
  std::vector<Game> games(8);
  for (Game& g : games) g.moves = a;
  games[1].moves = b;
  games[2].whiteElo = 2500;
  games[3].deleted = true;
  games[4].deleted = true;
  games[4].checksum = 0x77;
  games[5].moves = b;
  games[5].source = "Other";
  games[6].year = 1991;
  games[7].moves = {1, 2, 3};
  return games;
}

std::string withoutTimes(const std::string& text) {
  static const std::regex times("Throughput=[0-9]+ games/sec");
  return std::regex_replace(text, times, "<time>");
}

class UndeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::writeDatabase(dir.file("DB.CBF"), dir.file("DB.CBI"), twinsAndMarks());
    original = games();
  }
  fixture::RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath(program), args, dir.path());
  }
  Bytes games() { return fixture::readFile(dir.file("DB.CBF")); }
  std::vector<bool> marks() {
    std::vector<bool> deleted;
    for (const auto& g : fixture::readDatabase(dir.file("DB.CBF"), dir.file("DB.CBI")))
      deleted.push_back(g.header.isDeleted());
    return deleted;
  }
  fixture::ScratchDir dir;
  Bytes original;
};

// A TWINHUNT run taken back exactly: the marks it set go, the marks that
// were there before stay, and the games file is what it was.
TEST_F(UndeleteTest, AReportTakesBackExactlyTheMarksOfItsRun) {
  auto hunt = run("TWINHUNT", {"radical", "db", "-v"});
  ASSERT_EQ(hunt.status, 0) << hunt.err;
  ASSERT_NE(games(), original);
  const std::vector<bool> hunted = marks();

  auto practice = run("UNDELETE", {"-practice", "-report=twinhunt.out", "db"});
  EXPECT_EQ(practice.status, 0) << practice.err;
  EXPECT_EQ(marks(), hunted);
  auto r = run("UNDELETE", {"-REPORT=TWINHUNT.OUT", "db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(games(), original);

  // Each game the real run undeleted, the practice run listed.
  std::string listed, undeleted;
  int cleared = 0;
  for (size_t g = 0; g < hunted.size(); ++g) {
    if (!hunted[g] || g == 3 || g == 4) continue;
    listed += "Would undelete game " + std::to_string(g + 1) + "\n";
    undeleted += "Undeleted game " + std::to_string(g + 1) + "\n";
    ++cleared;
  }
  ASSERT_GT(cleared, 0);
  EXPECT_EQ(withoutTimes(practice.err),
            "\n\nUNDELETE 1.0\nPractice mode on - changes will not be written\n\n"
            "Processing db\n8 games reported\n" + listed + "Done!\n" +
                std::to_string(cleared) + " games would be undeleted\n"
                "0 deleted games with a bad checksum left deleted\n"
                "0 games of the report not marked deleted\n<time>\n");
  EXPECT_NE(r.err.find("8 games reported\n" + undeleted + "Done!\n" + std::to_string(cleared) +
                       " games undeleted\n"),
            std::string::npos)
      << r.err;

  // A second run finds the report's games unmarked.
  auto again = run("UNDELETE", {"-report=TWINHUNT.OUT", "db"});
  EXPECT_NE(again.err.find("0 games undeleted\n0 deleted games with a bad checksum left deleted\n" +
                           std::to_string(cleared) + " games of the report not marked deleted\n"),
            std::string::npos)
      << again.err;
}

TEST_F(UndeleteTest, WithoutAReportEveryMarkGoesButADamagedOnes) {
  auto practice = run("UNDELETE", {"-Practice", "db", "db.cbf"});
  EXPECT_EQ(practice.status, 0) << practice.err;
  EXPECT_EQ(games(), original);
  EXPECT_NE(practice.err.find("Would undelete game 4\nBad checksum in game 5: left deleted\nDone!\n"
                              "2 games would be undeleted\n"
                              "2 deleted games with a bad checksum left deleted\n"),
            std::string::npos)
      << practice.err;
  auto r = run("UNDELETE", {"db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Undeleted game 4\nBad checksum in game 5: left deleted\nDone!\n"
                       "1 games undeleted\n1 deleted games with a bad checksum left deleted\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, false, true, false, false, false}));
  // Game 4's header changed in its mark and checksum only; nothing else did.
  Bytes after = games();
  const size_t header4 = fixture::encodeRecord(twinsAndMarks()[0]).size() * 3;
  std::copy_n(original.begin() + long(header4), 14, after.begin() + long(header4));
  EXPECT_EQ(after, original);
}

TEST_F(UndeleteTest, MisplacedOptionsAndMissingReportsChangeNothing) {
  fixture::writeDatabase(dir.file("OTHER.CBF"), dir.file("OTHER.CBI"), twinsAndMarks());
  struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 1, "Syntax: UNDELETE [-practice] [-report=FILE] file.cbf [file.cbf ...]\n"},
      {{"-report=TWINHUNT.OUT", "db", "other"}, 1, "Syntax: UNDELETE"},
      {{"-report=TWINHUNT.OUT"}, 1, "Syntax: UNDELETE"},
      {{"db", "-report=TWINHUNT.OUT"}, 1, "Syntax: UNDELETE"},
      {{"-practice", "-report=missing.out", "db"}, 1, "Cannot open file missing.out\n"},
      {{"db", "-practise"}, 1, "Unknown option: \"-practise\"\nSyntax: UNDELETE"},
      {{"-practice", "-practise"}, 0, "Cannot open file -PRACTISE.CBF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    auto r = run("UNDELETE", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(games(), original);
    EXPECT_EQ(fixture::readFile(dir.file("OTHER.CBF")), original);
  }
}

// The sample's marks taken back on one thread and on many: the same lines
// and the same games file.
TEST(UndeleteThreads, OneThreadAndManyUndeleteTheSameGames) {
  fixture::ScratchDir sample;
  auto made = fixture::runProgram(fixture::programPath("makesample"), {"SAMPLE", "20000"},
                                  sample.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::string err;
  Bytes games;
  for (const char* threads : {"1", "3", "8"}) {
    fixture::ScratchDir dir;
    for (const char* file : {"SAMPLE.CBF", "SAMPLE.CBI"}) fs::copy_file(sample.file(file), dir.file(file));
    ::setenv("GAMEBASE_THREADS", threads, 1);
    auto r = fixture::runProgram(fixture::programPath("UNDELETE"), {"sample"}, dir.path());
    ::unsetenv("GAMEBASE_THREADS");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Undeleted game "), std::string::npos) << r.err;
    if (err.empty()) {
      err = withoutTimes(r.err);
      games = fixture::readFile(dir.file("SAMPLE.CBF"));
      continue;
    }
    EXPECT_EQ(withoutTimes(r.err), err) << threads << " threads";
    EXPECT_TRUE(fixture::readFile(dir.file("SAMPLE.CBF")) == games) << threads << " threads";
  }
}

}  // namespace
