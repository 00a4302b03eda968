#include "database_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>
#include <vector>

#include "file_lock.h"
#include "game_database.h"
#include "record_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t bigEndianAt(const Bytes& b, size_t k) {
  return uint32_t(b[4 * k]) << 24 | uint32_t(b[4 * k + 1]) << 16 | uint32_t(b[4 * k + 2]) << 8 |
         b[4 * k + 3];
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-writer-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(WriterTest, ZeroGamesGiveAnEmptyGamesFileAndTwoEntries) {
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  ASSERT_TRUE(w.finish());
  EXPECT_TRUE(slurp(path("OUT.CBF")).empty());
  Bytes index = slurp(path("OUT.CBI"));
  ASSERT_EQ(index.size(), 8u);
  EXPECT_EQ(bigEndianAt(index, 0), 1u);
  EXPECT_EQ(bigEndianAt(index, 1), 2u);
}

TEST_F(WriterTest, IndexArithmeticOfThreeRecords) {
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  for (uint32_t length : {100u, 250u, 80u}) {
    Bytes record(length, uint8_t(length));
    w.appendRecord(record.data(), length);
  }
  ASSERT_TRUE(w.finish());
  Bytes index = slurp(path("OUT.CBI"));
  ASSERT_EQ(index.size(), 20u);
  EXPECT_EQ(bigEndianAt(index, 0), 4u);
  EXPECT_EQ(bigEndianAt(index, 1), 2u);
  EXPECT_EQ(bigEndianAt(index, 2), 103u);
  EXPECT_EQ(bigEndianAt(index, 3), 354u);
  EXPECT_EQ(bigEndianAt(index, 4), 435u);
  EXPECT_EQ(slurp(path("OUT.CBF")).size(), 430u);
}

// Records handed over as places in a buffer, with gaps between some of them
// (bytes that are not records), behind a record appended alone: the files
// hold the records alone and the index counts on from the earlier record.
TEST_F(WriterTest, RecordsAppendedFromPlacesInABuffer) {
  const std::string buffer = "AAABB-msg-CCCCD";
  const gamebase::DatabaseWriter::RecordSpan spans[] = {{0, 3}, {3, 2}, {10, 4}, {14, 1}};
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  const uint8_t first[] = {'Z', 'Z'};
  w.appendRecord(first, 2);
  w.appendRecords(reinterpret_cast<const uint8_t*>(buffer.data()), spans, 4);
  w.appendRecords(reinterpret_cast<const uint8_t*>(buffer.data()), spans, 0);
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(w.gamesWritten(), 5u);
  const Bytes games = slurp(path("OUT.CBF"));
  EXPECT_EQ(std::string(games.begin(), games.end()), "ZZAAABBCCCCD");
  const Bytes index = slurp(path("OUT.CBI"));
  ASSERT_EQ(index.size(), 28u);
  const uint32_t expected[] = {6, 2, 5, 9, 12, 17, 19};
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(bigEndianAt(index, k), expected[k]) << k;
}

// Records written in bulk, or into reserved ranges by several threads in any
// order, make the same files as records appended one by one; appends after
// a reservation go behind it. One record is large enough to bypass the
// buffer.
TEST_F(WriterTest, BulkAndReservedRecordsMatchAppendedOnes) {
  const std::vector<uint32_t> lengths = {100, 250, 80, 70000, 30, 14, 900};
  std::vector<Bytes> records;
  for (size_t k = 0; k < lengths.size(); ++k) {
    Bytes record(lengths[k]);
    std::iota(record.begin(), record.end(), uint8_t(k * 31));
    records.push_back(record);
  }
  gamebase::DatabaseWriter appended;
  ASSERT_TRUE(appended.create(path("A.CBF"), path("A.CBI")));
  for (const Bytes& r : records) appended.appendRecord(r.data(), uint32_t(r.size()));
  ASSERT_TRUE(appended.finish());

  // Records 0-1 and 3-5 in two bulk writes, 2 and 6 one by one.
  gamebase::DatabaseWriter bulk;
  ASSERT_TRUE(bulk.create(path("B.CBF"), path("B.CBI")));
  for (const auto& [first, end] : {std::pair{0, 2}, std::pair{2, 3}, std::pair{3, 6},
                                   std::pair{6, 7}}) {
    Bytes joined;
    std::vector<gamebase::DatabaseWriter::RecordSpan> spans;
    for (int k = first; k < end; ++k) {
      spans.push_back({joined.size(), lengths[k]});
      joined.insert(joined.end(), records[k].begin(), records[k].end());
    }
    if (end - first == 1) {
      bulk.appendRecord(joined.data(), uint32_t(joined.size()));
      continue;
    }
    bulk.appendRecords(joined.data(), spans.data(), spans.size());
  }
  ASSERT_TRUE(bulk.finish());

  // Record 0 appended, 1-5 reserved and written by one thread each, last
  // first, 6 appended behind them before they are written.
  gamebase::DatabaseWriter reserved;
  ASSERT_TRUE(reserved.create(path("R.CBF"), path("R.CBI")));
  reserved.appendRecord(records[0].data(), lengths[0]);
  const uint64_t base = reserved.reserveBytes(reserved.appendIndexEntries(lengths.data() + 1, 5));
  EXPECT_EQ(base, lengths[0]);
  reserved.appendRecord(records[6].data(), lengths[6]);
  std::vector<std::thread> writers;
  for (int k = 5; k >= 1; --k) {
    const uint64_t at = std::accumulate(lengths.begin(), lengths.begin() + k, uint64_t(0));
    writers.emplace_back([&, k, at] { reserved.writeReserved(at, records[k].data(), lengths[k]); });
  }
  for (std::thread& t : writers) t.join();
  ASSERT_TRUE(reserved.finish());

  // The same with the room set aside first and the index entries of 1-5
  // appended after their records are written, in order, before 6.
  gamebase::DatabaseWriter late;
  ASSERT_TRUE(late.create(path("L.CBF"), path("L.CBI")));
  late.appendRecord(records[0].data(), lengths[0]);
  const uint64_t room = std::accumulate(lengths.begin() + 1, lengths.begin() + 6, uint64_t(0));
  uint64_t at = late.reserveBytes(room);
  EXPECT_EQ(at, lengths[0]);
  for (int k = 1; k <= 5; ++k) {
    late.writeReserved(at, records[k].data(), lengths[k]);
    at += lengths[k];
  }
  EXPECT_EQ(late.appendIndexEntries(lengths.data() + 1, 5), room);
  late.appendRecord(records[6].data(), lengths[6]);
  ASSERT_TRUE(late.finish());

  for (const char* name : {"B", "R", "L"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(slurp(path((std::string(name) + ".CBF").c_str())), slurp(path("A.CBF")));
    EXPECT_EQ(slurp(path((std::string(name) + ".CBI").c_str())), slurp(path("A.CBI")));
  }
}

TEST_F(WriterTest, RebuiltGameReadsBackDecoded) {
  gamebase::GameHeader h;
  h.setYear(1985);
  h.setResult(1);
  const char players[] = "Smith,J-Jones,K";
  const char source[] = "Open";
  h.setPlayersLength(sizeof players - 1);
  h.setSourceLength(sizeof source - 1);
  Bytes moves = {9, 255, 3, 128, 0x85, 7};
  h.setMoveBlockLength(unsigned(moves.size()));
  Bytes annotation = {1, 2, 3};
  h.setAnnotationLength(3);
  h.bytes[10] |= 1;  // start position
  Bytes start(33, 0x5A);
  h.setEco(269);
  h.bytes[13] = 0xEE;  // wrong on purpose: the writer sets the checksum

  Bytes text(players, players + sizeof players - 1);
  text.insert(text.end(), source, source + sizeof source - 1);
  std::string record;
  gamebase::encodeRecord(h,
                         {.text = text.data(), .moves = moves.data(),
                          .annotation = annotation.data(), .startPosition = start.data()},
                         record);
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  w.appendRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()));
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(w.gamesWritten(), 1u);
  uint32_t length = 14 + 19 + 6 + 3 + 33;
  EXPECT_EQ(w.bytesWritten(), length);
  Bytes index = slurp(path("OUT.CBI"));
  EXPECT_EQ(bigEndianAt(index, 0), 2u);
  EXPECT_EQ(bigEndianAt(index, 1), 2u);
  EXPECT_EQ(bigEndianAt(index, 2), length + 3);

  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(path("OUT"), gamebase::Access::Read, gamebase::Visits::InOrder));
  ASSERT_EQ(db.gameCount(), 1u);
  gamebase::RecordView game;
  ASSERT_EQ(db.locate(0, game), gamebase::GameDamage::None);
  EXPECT_TRUE(game.header.checksumValid());
  EXPECT_EQ(game.header.bytes[13], game.header.checksumA());
  EXPECT_EQ(game.header.eco(), 269u);
  char p[64], s[64];
  gamebase::copyTexts(game, p, s);
  EXPECT_STREQ(p, players);
  EXPECT_STREQ(s, source);
  uint8_t decoded[65536];
  ASSERT_EQ(gamebase::copyMoves(game, decoded), moves.size());
  EXPECT_EQ(Bytes(decoded, decoded + moves.size()), moves);
  EXPECT_EQ(Bytes(game.annotation(), game.annotation() + 3), annotation);
  EXPECT_EQ(game.startPosition()[32], 0x5A);
}

// Records encoded one behind the other into a buffer (as workers build a
// chunk's output) and appended later from their offsets read back as games,
// the blocks a header does not announce left out.
TEST_F(WriterTest, GamesEncodedIntoOneBufferAppendAsRecords) {
  std::string buffer = "prefix";
  struct Encoded {
    size_t offset;
    uint32_t length;
  };
  std::vector<Encoded> encoded;
  for (int g = 0; g < 2; ++g) {
    gamebase::GameHeader h;
    h.setYear(1990 + g);
    Bytes text = {'A', '-', 'B', 'X'};
    h.setPlayersLength(3);
    h.setSourceLength(1);
    Bytes moves = {9, uint8_t(10 + g), 11};
    h.setMoveBlockLength(3);
    Bytes annotation = {4, 5};
    Bytes start(33, 0x33);
    if (g == 0) {
      h.setAnnotationLength(2);
      h.bytes[10] |= 1;
    }
    const size_t offset = buffer.size();
    const uint32_t length = gamebase::encodeRecord(
        h,
        {.text = text.data(), .moves = moves.data(), .annotation = annotation.data(),
         .startPosition = start.data()},
        buffer);
    EXPECT_EQ(length, g == 0 ? 14u + 4 + 3 + 2 + 33 : 14u + 4 + 3);
    EXPECT_EQ(buffer.size(), offset + length);
    encoded.push_back({offset, length});
  }
  EXPECT_EQ(buffer.substr(0, 6), "prefix");
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  for (const Encoded& e : encoded)
    w.appendRecord(reinterpret_cast<const uint8_t*>(buffer.data()) + e.offset, e.length);
  ASSERT_TRUE(w.finish());

  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(path("OUT"), gamebase::Access::Read, gamebase::Visits::InOrder));
  ASSERT_EQ(db.gameCount(), 2u);
  for (uint32_t g = 0; g < 2; ++g) {
    gamebase::RecordView game;
    ASSERT_EQ(db.locate(g, game), gamebase::GameDamage::None);
    EXPECT_TRUE(game.header.checksumValid());
    EXPECT_EQ(game.header.year(), 1990 + g);
    EXPECT_EQ(game.length, encoded[g].length);
    char p[64], s[64];
    gamebase::copyTexts(game, p, s);
    EXPECT_STREQ(p, "A-B");
    EXPECT_STREQ(s, "X");
    uint8_t decoded[65536];
    ASSERT_EQ(gamebase::copyMoves(game, decoded), 3u);
    EXPECT_EQ(decoded[1], 10 + g);
  }
}

// Held by this program (a database it reads) or by another (a lock of a
// record of its own stands for it): refused and left intact, and only
// another program's lock is named as such.
TEST_F(WriterTest, RefusesAnOutputThatIsHeldOpenAndLeavesItIntact) {
  {
    std::ofstream(path("HELD.CBF")) << "precious";
    std::ofstream(path("HELD.CBI")) << "data";
  }
  for (bool sameProgram : {true, false}) {
    SCOPED_TRACE(sameProgram ? "held by this program" : "held by another");
    gamebase::MappedFile held;
    gamebase::LockRecord otherProgram;
    gamebase::FileLock foreign(otherProgram);
    const int fd = ::open(path("HELD.CBF").c_str(), O_RDONLY | O_CLOEXEC);
    if (sameProgram) ASSERT_TRUE(held.open(path("HELD.CBF"), gamebase::Access::Read, gamebase::Visits::InOrder));
    else ASSERT_EQ(foreign.take(fd, gamebase::FileRole::Reader), gamebase::LockOutcome::Held);
    testing::internal::CaptureStderr();
    gamebase::DatabaseWriter w;
    EXPECT_FALSE(w.create(path("HELD.CBF"), path("HELD.CBI")));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Cannot open output file " + path("HELD.CBF") + "\n" +
                       (sameProgram ? "" : path("HELD.CBF") + " is in use by another program\n"));
    EXPECT_EQ(slurp(path("HELD.CBF")).size(), 8u);
    foreign.release();
    ::close(fd);
  }
}

// An old database whose games file is written over in place: while the new
// one is written, the index on the disk is already no valid one (its old
// entries may lie behind), nor is it when the writer gives up; at the end
// both files are what a fresh output gives, whether the old index was
// longer or shorter. When the index cannot be created, the old games are
// gone all the same once the writer is done.
TEST_F(WriterTest, OldGamesFileOverwrittenInPlace) {
  const std::vector<uint32_t> lengths = {100, 70000, 30};
  std::vector<Bytes> records;
  for (uint32_t length : lengths) records.emplace_back(length, uint8_t(length));
  auto isNoDatabase = [&](const char* games) {
    testing::internal::CaptureStderr();
    gamebase::GameDatabase db;
    const bool opened = db.open(path(games), gamebase::Access::Read, gamebase::Visits::InOrder);
    testing::internal::GetCapturedStderr();
    return !opened;
  };
  auto write = [&](const char* games, const char* index, gamebase::OutputFile::OldBytes old,
                   bool checkIndexVoid, bool finish = true) {
    gamebase::DatabaseWriter w;
    ASSERT_TRUE(w.create(path(games), path(index), old));
    if (checkIndexVoid) {
      const Bytes voided = slurp(path(index));
      ASSERT_GE(voided.size(), 4u);
      EXPECT_EQ(bigEndianAt(voided, 0), 0u);
      EXPECT_TRUE(isNoDatabase(games));
    }
    for (const Bytes& r : records) w.appendRecord(r.data(), uint32_t(r.size()));
    if (finish) {
      ASSERT_TRUE(w.finish());
    }
  };
  write("FRESH.CBF", "FRESH.CBI", gamebase::OutputFile::OldBytes::Cut, false);
  for (size_t oldIndex : {40, 8}) {
    std::ofstream(path("OLD.CBF")) << std::string(200000, 'x');
    std::ofstream(path("OLD.CBI")) << std::string(oldIndex, 'y');
    write("OLD.CBF", "OLD.CBI", gamebase::OutputFile::OldBytes::Overwrite, true);
    EXPECT_EQ(slurp(path("OLD.CBF")), slurp(path("FRESH.CBF"))) << oldIndex;
    EXPECT_EQ(slurp(path("OLD.CBI")), slurp(path("FRESH.CBI"))) << oldIndex;
  }
  // Given up before finishing: whatever the files hold, no database.
  write("OLD.CBF", "OLD.CBI", gamebase::OutputFile::OldBytes::Overwrite, true, false);
  EXPECT_EQ(bigEndianAt(slurp(path("OLD.CBI")), 0), 0u);
  EXPECT_TRUE(isNoDatabase("OLD.CBF"));

  std::filesystem::create_directory(path("DIR.CBI"));
  std::ofstream(path("DIR.CBF")) << "old games";
  testing::internal::CaptureStderr();
  {
    gamebase::DatabaseWriter w;
    EXPECT_FALSE(w.create(path("DIR.CBF"), path("DIR.CBI"),
                          gamebase::OutputFile::OldBytes::Overwrite));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open output file " + path("DIR.CBI") + "\n");
  EXPECT_TRUE(slurp(path("DIR.CBF")).empty());
}

TEST_F(WriterTest, ReportsAnUnwritableFolder) {
  testing::internal::CaptureStderr();
  gamebase::DatabaseWriter w;
  EXPECT_FALSE(w.create(path("missing/OUT.CBF"), path("missing/OUT.CBI")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open output file " + path("missing/OUT.CBF") + "\n");
}

TEST_F(WriterTest, AFullDiskFailsFinishNamingTheFile) {
  // The write runs in a child whose files may not grow past 1000 bytes; the
  // record is appended, or written into a reserved range.
  for (bool reserve : {false, true}) {
    SCOPED_TRACE(reserve ? "reserved" : "appended");
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit limit = {1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      gamebase::DatabaseWriter w;
      if (!w.create(path("OUT.CBF"), path("OUT.CBI"))) _exit(2);
      Bytes record(5000, 1);
      const uint32_t length = uint32_t(record.size());
      if (reserve) w.writeReserved(w.reserveBytes(w.appendIndexEntries(&length, 1)), record.data(), length);
      else w.appendRecord(record.data(), length);
      _exit(w.finish() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The index was not completed, so the output is no valid database.
    Bytes index = slurp(path("OUT.CBI"));
    ASSERT_GE(index.size(), 4u);
    EXPECT_EQ(bigEndianAt(index, 0), 0u);
  }
}

}  // namespace
