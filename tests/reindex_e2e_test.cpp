// REINDEX run as a user runs it: on databases damaged in the ways a games
// file outlives its index, on the outputs that a killed writer leaves, and
// on one thread and many.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "database_writer.h"
#include "fixture.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Game;

const char kBanner[] = "\n\nREINDEX 1.0\n";

// Games of varied lengths, one of them longer than 65,535 bytes.
std::vector<Game> someGames(size_t count, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::vector<Game> games(count);
  for (size_t g = 0; g < count; ++g) {
    Game& game = games[g];
    game.players = "Player" + std::to_string(random() % 90) + ",A-Other,B";
    game.year = 1900 + random() % 120;
    game.moves = Bytes(10 + random() % 400, uint8_t(random()));
    if (g % 7 == 3) game.annotation = Bytes(random() % 60, 9);
    if (g % 11 == 5) game.startPosition = Bytes(33, 4);
  }
  if (count > 4) {
    games[4].moves = Bytes(65535, 17);
    games[4].annotation = Bytes(20000, 3);
  }
  return games;
}

std::vector<Bytes> recordsOf(const std::vector<Game>& games) {
  std::vector<Bytes> records;
  for (const Game& g : games) records.push_back(fixture::encodeRecord(g));
  return records;
}

Bytes joined(const std::vector<Bytes>& records, size_t count) {
  Bytes bytes;
  for (size_t k = 0; k < count; ++k) bytes.insert(bytes.end(), records[k].begin(), records[k].end());
  return bytes;
}

class ReindexTest : public ::testing::Test {
 protected:
  fixture::RunResult reindex(const std::vector<std::string>& args) {
    return fixture::runProgram(fixture::programPath("REINDEX"), args, dir.path());
  }
  fixture::ScratchDir dir;
};

TEST_F(ReindexTest, CommandLinesWithoutOneDatabaseGetTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-practice"}, {"a", "b"}, {"-PRACTICE", "a", "b"}}) {
    auto r = reindex(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind(kBanner, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Syntax: REINDEX [-practice] file.cbf\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fixture::fileExists(dir.file("REINDEX.CBF")));
  }
  auto r = reindex({"missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open file MISSING.CBF\n"), std::string::npos) << r.err;
}

// The index in each state REINDEX must read past: the copy is the database
// as it was whole, byte for byte, and the report says what was missing.
TEST_F(ReindexTest, EveryGameOfADamagedIndexComesBackAsTheWholeDatabaseHeldIt) {
  const std::vector<Bytes> records = recordsOf(someGames(30));
  fixture::writeRecords(dir.file("WHOLE.CBF"), dir.file("WHOLE.CBI"), records);
  const Bytes games = fixture::readFile(dir.file("WHOLE.CBF"));
  const Bytes index = fixture::readFile(dir.file("WHOLE.CBI"));
  struct {
    const char* label;
    std::optional<Bytes> index;
    const char* line;  // what the report says of the index
    const char* unknown;
  } cases[] = {
      {"whole", index, "Processing db\n30 games written", "0 games the old index"},
      {"missing", std::nullopt, "No index file DB.CBI: every game is found in the games file\n",
       "30 games the old index"},
      {"empty", Bytes{}, "The index file DB.CBI is empty or cannot be read", "30 games the old"},
      {"too short", Bytes(index.begin(), index.begin() + 3), "holds no game count: every game",
       "30 games the old"},
      {"unfinished", [&] { Bytes b = index; std::fill_n(b.begin(), 4, 0); return b; }(),
       "holds no game count: an output whose writer did not finish\n", "0 games the old"},
      {"cut", Bytes(index.begin(), index.begin() + 40),
       "The index file DB.CBI ends before the entry of game 10: it holds 9 of the 30 games it "
       "claims\n", "21 games the old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dir.file("DB.CBI"));
    fixture::writeFile(dir.file("DB.CBF"), games);
    if (c.index) fixture::writeFile(dir.file("DB.CBI"), *c.index);
    auto practice = reindex({"-practice", "db"});
    EXPECT_EQ(practice.status, 0) << practice.err;
    EXPECT_NE(practice.err.find("30 games would be written to REINDEX.CBF\n"), std::string::npos)
        << practice.err;
    EXPECT_FALSE(fixture::fileExists(dir.file("REINDEX.CBF")));
    auto r = reindex({"db"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.unknown), std::string::npos) << r.err;
    EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBF")) == games);
    EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBI")) == index);
    // The input is only read.
    EXPECT_TRUE(fixture::readFile(dir.file("DB.CBF")) == games);
    if (c.index) {
      EXPECT_TRUE(fixture::readFile(dir.file("DB.CBI")) == *c.index);
    }
    fs::remove(dir.file("REINDEX.CBF"));
    fs::remove(dir.file("REINDEX.CBI"));
  }
}

TEST_F(ReindexTest, StraysAndStaleChecksumsAreReportedAndTheOutputIsRefusedOverItsInput) {
  std::vector<Game> games = someGames(8);
  games[5].checksum = 0x33;  // between two records: the gap it leaves is its own
  std::vector<Bytes> records = recordsOf(games);
  Bytes file = joined(records, 3);
  const size_t strayAt = file.size();
  file.insert(file.end(), 25, 0);
  const Bytes rest = joined(std::vector<Bytes>(records.begin() + 3, records.end()), 5);
  file.insert(file.end(), rest.begin(), rest.end());
  fixture::writeFile(dir.file("DB.CBF"), file);
  auto r = reindex({"db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Left out bytes " + std::to_string(strayAt) + " to " +
                       std::to_string(strayAt + 24) + " (25 bytes)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("8 games written to REINDEX.CBF\n8 games the old index did not know\n"
                       "0 index entries pointed at no game\n"
                       "0 index entries pointed at a game an earlier entry names\n"
                       "1 stale checksums kept (VERISEAL repairs them)\n"),
            std::string::npos)
      << r.err;
  const auto out = fixture::readDatabase(dir.file("REINDEX.CBF"), dir.file("REINDEX.CBI"));
  ASSERT_EQ(out.size(), 8u);
  for (size_t g = 0; g < 8; ++g) EXPECT_TRUE(out[g].stored == records[g]) << g;

  // REINDEX of its own output: the file it would write is the one it reads.
  const Bytes output = fixture::readFile(dir.file("REINDEX.CBF"));
  auto again = reindex({"reindex"});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_NE(again.err.find("Cannot open output file REINDEX.CBF\n"), std::string::npos)
      << again.err;
  EXPECT_EQ(again.err.find("games written"), std::string::npos) << again.err;
  EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBF")) == output);
}

// A writer of `records` into DB (over an older output when `over`), its
// writes handed to the file at `flushes`, killed after `killAfter` records
// (or let to finish when it is past the last).
void writeAndKill(const std::string& dir, const std::vector<Bytes>& records,
                  const std::set<size_t>& flushes, size_t killAfter, bool over) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    gamebase::DatabaseWriter writer;
    if (!writer.create(dir + "/DB.CBF", dir + "/DB.CBI",
                       over ? gamebase::OutputFile::OldBytes::Overwrite
                            : gamebase::OutputFile::OldBytes::Cut))
      ::_exit(2);
    for (size_t k = 0; k < records.size(); ++k) {
      if (k == killAfter) ::raise(SIGKILL);
      writer.appendRecord(records[k].data(), uint32_t(records[k].size()));
      if (flushes.count(k) && !writer.flush()) ::_exit(3);
    }
    ::_exit(writer.finish() ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
}

// A writer killed at random moments while it writes a fresh output: every
// record that lies whole in what it left comes back, equal to the finished
// run's copy, in its place.
TEST_F(ReindexTest, AFreshOutputKilledAnywhereGivesBackEveryWholeRecord) {
  const std::vector<Bytes> records = recordsOf(someGames(60, 3));
  std::mt19937 random(17);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    std::set<size_t> flushes;
    for (int f = 0; f < 4; ++f) flushes.insert(random() % records.size());
    const size_t killAfter = trial == 0 ? records.size() : random() % records.size();
    writeAndKill(dir.path(), records, flushes, killAfter, false);
    const Bytes left = fixture::readFile(dir.file("DB.CBF"));
    size_t whole = 0;
    for (size_t end = 0; whole < records.size() && end + records[whole].size() <= left.size();)
      end += records[whole++].size();
    if (left.empty()) continue;  // nothing reached the file: nothing to open
    auto r = reindex({"db"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::to_string(whole) + " games written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("older output"), std::string::npos) << r.err;
    EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBF")) == joined(records, whole));
  }
}

// Records whose lengths are a multiple of 8, or (the first) 4 more: the
// records of two such outputs never start at one offset but the first.
std::vector<Bytes> alignedRecords(size_t count, unsigned seed, bool firstOff) {
  std::vector<Game> games = someGames(count, seed);
  std::vector<Bytes> records;
  for (size_t k = 0; k < count; ++k) {
    Bytes record = fixture::encodeRecord(games[k]);
    const size_t wanted = (k == 0 && firstOff) ? 4 : 0;
    while (record.size() % 8 != wanted) {
      games[k].moves.push_back(1);
      record = fixture::encodeRecord(games[k]);
    }
    records.push_back(record);
  }
  return records;
}

// Killed over an older output of its name, a writer leaves the older
// records behind the new ones, which no byte tells apart: every record that
// comes back from before the offset the report names is a record of one of
// the two outputs at its own place, and the new ones that lie whole come
// back.
TEST_F(ReindexTest, AnOutputKilledOverAnOlderOneNamesWhereOlderRecordsMayBegin) {
  const std::vector<Bytes> older = alignedRecords(80, 5, false);
  const std::vector<Bytes> newer = alignedRecords(50, 9, true);
  std::mt19937 random(23);
  int named = 0;
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    writeAndKill(dir.path(), older, {}, older.size(), false);
    std::set<size_t> flushes;
    for (int f = 0; f < 3; ++f) flushes.insert(random() % newer.size());
    const size_t killAfter = random() % newer.size();
    writeAndKill(dir.path(), newer, flushes, killAfter, true);
    auto r = reindex({"db"});
    ASSERT_EQ(r.status, 0) << r.err;
    uint64_t olderFrom = UINT64_MAX;
    const size_t at = r.err.find("The records from offset ");
    if (at != std::string::npos) {
      olderFrom = std::stoull(r.err.substr(at + 24));
      ++named;
    }
    const Bytes file = fixture::readFile(dir.file("DB.CBF"));
    const auto out = fixture::readDatabase(dir.file("REINDEX.CBF"), dir.file("REINDEX.CBI"));
    std::map<uint64_t, const Bytes*> newAt, olderAt;
    uint64_t offset = 0;
    for (const Bytes& record : newer) newAt[offset] = &record, offset += record.size();
    offset = 0;
    for (const Bytes& record : older) olderAt[offset] = &record, offset += record.size();
    // Where each recovered record stands in the games file.
    for (const auto& game : out) {
      const auto found = std::search(file.begin(), file.end(), game.stored.begin(), game.stored.end());
      ASSERT_NE(found, file.end());
      const uint64_t place = uint64_t(found - file.begin());
      if (place >= olderFrom) continue;
      const bool isNew = newAt.count(place) && *newAt[place] == game.stored;
      const bool isOlder = olderAt.count(place) && *olderAt[place] == game.stored;
      EXPECT_TRUE(isNew || isOlder) << "a record mixed of both outputs at " << place;
    }
  }
  EXPECT_GT(named, 0);
}

// The sample with its index cut and damaged: REINDEX on one thread and on
// many writes the same files and reports the same lines.
TEST(ReindexThreads, OneThreadAndManyGiveTheSameDatabase) {
  fixture::ScratchDir sample;
  auto made = fixture::runProgram(fixture::programPath("makesample"), {"SAMPLE", "60000"},
                                  sample.path());
  ASSERT_EQ(made.status, 0) << made.err;
  Bytes index = fixture::readFile(sample.file("SAMPLE.CBI"));
  index.resize(index.size() / 3);
  gamebase::putBigEndian32(index.data() + 4 * 500, 0xFFFFFF00u);
  fixture::writeFile(sample.file("SAMPLE.CBI"), index);
  std::string err;
  Bytes games, entries;
  for (const char* threads : {"1", "8"}) {
    fixture::ScratchDir dir;
    for (const char* file : {"SAMPLE.CBF", "SAMPLE.CBI"}) fs::copy_file(sample.file(file), dir.file(file));
    ::setenv("GAMEBASE_THREADS", threads, 1);
    auto r = fixture::runProgram(fixture::programPath("REINDEX"), {"sample"}, dir.path());
    ::unsetenv("GAMEBASE_THREADS");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("60000 games written"), std::string::npos) << r.err;
    if (err.empty()) {
      err = r.err;
      games = fixture::readFile(dir.file("REINDEX.CBF"));
      entries = fixture::readFile(dir.file("REINDEX.CBI"));
      continue;
    }
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBF")) == games);
    EXPECT_TRUE(fixture::readFile(dir.file("REINDEX.CBI")) == entries);
  }
}

}  // namespace
