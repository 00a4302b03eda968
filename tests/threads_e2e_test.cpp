// Every program run on one thread and on several gives the same bytes: the
// same exit status, standard output and standard error (bar the timing
// figures) and the same files, the databases it changes in place included.
// And a program that writes a new database writes the same files over the
// output of an earlier run as into a folder without one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <regex>

#include "fixture.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// The sample with damage: an index entry pointing past the games file, a
// record whose lengths run past it, and an index that ends before the games
// it claims.
void damageCopy(const std::string& dir) {
  fs::copy_file(dir + "/SAMPLE.CBF", dir + "/DAMAGED.CBF");
  Bytes index = fixture::readFile(dir + "/SAMPLE.CBI");
  auto setEntry = [&](size_t k, uint32_t v) {
    for (int b = 0; b < 4; ++b) index[k * 4 + b] = uint8_t(v >> (24 - 8 * b));
  };
  setEntry(3001, 0xFFFFFF00u);
  setEntry(7777, uint32_t(fs::file_size(dir + "/SAMPLE.CBF")) - 20 + 7776 + 2);
  index.resize(index.size() - 4 * 500);
  fixture::writeFile(dir + "/DAMAGED.CBI", index);
}

// The sample and its damaged copy, made once and copied into each run's
// folder.
class Sample {
 public:
  Sample() {
    std::vector<std::string> args = {"SAMPLE", "20000"};
    auto r = fixture::runProgram(fixture::programPath("makesample"), args, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    damageCopy(dir_.path());
    fixture::writeText(dir_.file("grader.dat"),
                       "\"Kasparov\"\n1980 2600\n1990 2800\n\n\"Short\"\n1985 2550\n\n");
    fixture::writeText(dir_.file("mender.dat"), "2600\nKasparov\n");
    fixture::writeText(dir_.file("TWINHUNT.CFG"), "YearBonus=8\nEloBonus=6\n");
    // The long replacements leave no room in some texts: the rules' messages
    // must come out in game order too.
    fixture::writeText(dir_.file("namesub.dat"),
                       "\"KASPAROV\" = \"Kasparov\"\n"
                       "\"Karpov\" = \"Qwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklz\"\n");
    fixture::writeText(dir_.file("placesub.dat"),
                       "\"op\" = \"Open\"\n"
                       "\"Linares\" = \"Qwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjk\"\n");
    fixture::writeText(dir_.file("players.dat"), "Kasparov,A\nKarpov,B\n");
    fixture::writeText(dir_.file("tidyname.ini"),
                       "[Player]\nCharSubst=1\nUserSubst=1\nPivot=1\nRemoveExtraSpaces=1\n"
                       "AddComma=1\nReverseName=1\nRemoveTitles=1\n[Source]\nCharSubst=1\n"
                       "UserSubst=1\nRemoveDiskTags=1\nNormalizeInformant=1\n");
  }
  const std::string& path() const { return dir_.path(); }

 private:
  fixture::ScratchDir dir_;
};

const Sample& sample() {
  static Sample made;
  return made;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
  std::map<std::string, Bytes> files;
};

// Timing figures differ from run to run; everything else must not.
std::string withoutTimes(const std::string& text) {
  static const std::regex times(
      "Throughput=[0-9]+ games/sec|Elapsed [Tt]ime( was |=| = )[0-9.]+ sec(onds)?|"
      "Done in [0-9.]+ seconds");
  return std::regex_replace(text, times, "<time>");
}

// `earlier` holds files to find in the folder before the run.
Outcome runWithThreads(const std::string& program, const std::vector<std::string>& args,
                       const char* threads, const std::map<std::string, Bytes>& earlier = {}) {
  fixture::ScratchDir dir;
  for (const auto& entry : fs::directory_iterator(sample().path()))
    fs::copy_file(entry.path(), dir.file(entry.path().filename()));
  for (const auto& [name, bytes] : earlier) fixture::writeFile(dir.file(name), bytes);
  // TIDYNAME reads its switches beside its executable.
  const std::string exe = program == "TIDYNAME" ? fixture::copyProgramTo(program, dir.path())
                                                : fixture::programPath(program);
  ::setenv("GAMEBASE_THREADS", threads, 1);
  fixture::RunResult r = fixture::runProgram(exe, args, dir.path());
  ::unsetenv("GAMEBASE_THREADS");
  Outcome outcome{r.status, withoutTimes(r.out), withoutTimes(r.err), {}};
  for (const auto& entry : fs::directory_iterator(dir.path()))
    outcome.files[entry.path().filename()] = fixture::readFile(entry.path());
  return outcome;
}

struct Case {
  const char* program;
  std::vector<std::string> args;
};

class ThreadsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ThreadsTest, ManyThreadsGiveTheBytesOfOne) {
  const Case& c = GetParam();
  const Outcome one = runWithThreads(c.program, c.args, "1");
  for (const char* many : {"3", "8"}) {
    const Outcome other = runWithThreads(c.program, c.args, many);
    EXPECT_EQ(other.status, one.status) << many << " threads";
    EXPECT_EQ(other.out, one.out) << many << " threads";
    EXPECT_EQ(other.err, one.err) << many << " threads";
    ASSERT_EQ(other.files.size(), one.files.size()) << many << " threads";
    for (const auto& [name, bytes] : one.files)
      EXPECT_TRUE(other.files.at(name) == bytes) << name << " differs with " << many << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ThreadsTest,
    ::testing::Values(Case{"VERISEAL", {"-practice", "sample", "damaged"}},
                      Case{"VERISEAL", {"sample", "damaged"}},
                      Case{"TIDYNAME", {"sample", "-practice"}},
                      Case{"TIDYNAME", {"damaged"}},
                      Case{"TIDYNAME", {"sample"}},
                      Case{"TIDYNAME", {"damaged", "-practice"}},
                      Case{"TWINHUNT", {"liberal", "sample", "-p"}},
                      Case{"TWINHUNT", {"radical", "damaged"}},
                      Case{"TWINHUNT", {"conservative", "sample"}},
                      Case{"TWINHUNT", {"conservative", "damaged", "-p"}},
                      Case{"TWINHUNT", {"radical", "sample", "-p"}},
                      Case{"TWINHUNT", {"liberal", "damaged", "-v"}},
                      Case{"LINEUP", {"damaged", "YSWBR"}},
                      Case{"LINEUP", {"sample", "wbSEL"}},
                      Case{"LINEUP", {"damaged", "yEL"}},
                      Case{"PICKGAME", {"-name=Ka", "-delete", "sample", "damaged"}},
                      Case{"PICKGAME", {"-year=1900-2100", "damaged"}},
                      Case{"SHEARER", {"-annotator", "-eco", "-line", "damaged"}},
                      Case{"SHEARER", {"damaged"}},
                      Case{"SHEARER", {"sample"}},
                      Case{"SHEARER", {"-variations", "-comments", "-annotator", "-deleted",
                                       "-startpos", "-line", "-eco", "sample"}},
                      Case{"GRADER", {"-practice", "sample", "damaged"}},
                      Case{"GRADER", {"sample", "damaged"}},
                      Case{"TALLIER", {"sample", "damaged", "-limit=50"}},
                      Case{"TALLIER", {"damaged", "sample", "damaged"}},
                      Case{"OPENSUM", {"sample", "damaged"}},
                      Case{"OPENSUM", {"-player=Ka", "sample", "damaged"}},
                      Case{"MENDER", {"-practice", "sample", "damaged"}},
                      Case{"MENDER", {"sample", "damaged"}},
                      Case{"ODDSGAP", {"sample", "damaged"}},
                      Case{"HEADCSV", {"sample", "damaged"}},
                      Case{"HEADCSV", {"-raw", "damaged"}},
                      Case{"ALIASES", {"sample", "damaged"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.program) + std::to_string(info.index);
    });

class EarlierOutputTest : public ::testing::TestWithParam<Case> {};

TEST_P(EarlierOutputTest, ReplacedAsIfTheFolderHeldNone) {
  const Case& c = GetParam();
  const std::string name = c.program;
  const Outcome fresh = runWithThreads(c.program, c.args, "8");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  // An earlier output far longer than the new one, and one far shorter.
  for (size_t games : {size_t(8) << 20, size_t(10)}) {
    const std::map<std::string, Bytes> earlier = {{name + ".CBF", Bytes(games, 0xAB)},
                                                  {name + ".CBI", Bytes(games / 16, 0xCD)}};
    for (const char* threads : {"1", "8"}) {
      const Outcome over = runWithThreads(c.program, c.args, threads, earlier);
      EXPECT_EQ(over.status, fresh.status) << games << " bytes before, " << threads << " threads";
      EXPECT_EQ(over.err, fresh.err) << games << " bytes before, " << threads << " threads";
      ASSERT_EQ(over.files.size(), fresh.files.size());
      for (const auto& [file, bytes] : fresh.files)
        EXPECT_TRUE(over.files.at(file) == bytes)
            << file << " differs over " << games << " bytes, " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, EarlierOutputTest,
    ::testing::Values(Case{"LINEUP", {"sample", "wbSEL"}},
                      Case{"SHEARER", {"damaged"}},
                      Case{"PICKGAME", {"-year=1900-2100", "damaged"}},
                      Case{"TIDYNAME", {"damaged"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.program); });

}  // namespace
