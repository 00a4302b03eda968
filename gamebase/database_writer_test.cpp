#include "database_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "game_database.h"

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
  Bytes movesCopy = moves;
  gamebase::DatabaseWriter w;
  ASSERT_TRUE(w.create(path("OUT.CBF"), path("OUT.CBI")));
  w.appendGame(h, text.data(), movesCopy.data(), annotation.data(), start.data());
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(w.gamesWritten(), 1u);
  uint32_t length = 14 + 19 + 6 + 3 + 33;
  EXPECT_EQ(w.bytesWritten(), length);
  Bytes index = slurp(path("OUT.CBI"));
  EXPECT_EQ(bigEndianAt(index, 0), 2u);
  EXPECT_EQ(bigEndianAt(index, 1), 2u);
  EXPECT_EQ(bigEndianAt(index, 2), length + 3);

  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(path("OUT"), true, true));
  ASSERT_EQ(db.gameCount(), 1u);
  gamebase::GameRecord game;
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
  EXPECT_EQ(Bytes(gamebase::annotationBlock(game), gamebase::annotationBlock(game) + 3), annotation);
  EXPECT_EQ(gamebase::startPositionBlock(game)[32], 0x5A);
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
    const uint32_t length = gamebase::encodeGame(h, text.data(), moves.data(), annotation.data(),
                                                 start.data(), buffer);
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
  ASSERT_TRUE(db.open(path("OUT"), true, true));
  ASSERT_EQ(db.gameCount(), 2u);
  for (uint32_t g = 0; g < 2; ++g) {
    gamebase::GameRecord game;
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

TEST_F(WriterTest, RefusesAnOutputThatIsHeldOpenAndLeavesItIntact) {
  {
    std::ofstream(path("HELD.CBF")) << "precious";
    std::ofstream(path("HELD.CBI")) << "data";
  }
  gamebase::MappedFile held;
  ASSERT_TRUE(held.open(path("HELD.CBF"), true, true));
  testing::internal::CaptureStderr();
  gamebase::DatabaseWriter w;
  EXPECT_FALSE(w.create(path("HELD.CBF"), path("HELD.CBI")));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot open output file " + path("HELD.CBF") + "\n");
  EXPECT_EQ(slurp(path("HELD.CBF")).size(), 8u);
}

TEST_F(WriterTest, ReportsAnUnwritableFolder) {
  testing::internal::CaptureStderr();
  gamebase::DatabaseWriter w;
  EXPECT_FALSE(w.create(path("missing/OUT.CBF"), path("missing/OUT.CBI")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open output file " + path("missing/OUT.CBF") + "\n");
}

TEST_F(WriterTest, AFullDiskFailsFinishNamingTheFile) {
  // The write runs in a child whose files may not grow past 1000 bytes.
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    gamebase::DatabaseWriter w;
    if (!w.create(path("OUT.CBF"), path("OUT.CBI"))) _exit(2);
    Bytes record(5000, 1);
    w.appendRecord(record.data(), uint32_t(record.size()));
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

}  // namespace
