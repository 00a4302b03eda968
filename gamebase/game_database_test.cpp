#include "game_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "database_writer.h"
#include "record_encoder.h"
#include "game_scan.h"
#include "progress_rule.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamebase::GameDamage;
using gamebase::GameDatabase;
using gamebase::RecordView;

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The stream closes on return, so the bytes are in the file before a test opens it.
void spill(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-db-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes `count` games with years 1901, 1902, ... as games/index files.
  void makeDatabase(const std::string& games, const std::string& index, int count) {
    gamebase::DatabaseWriter w;
    ASSERT_TRUE(w.create(path(games), path(index)));
    for (int k = 0; k < count; ++k) {
      gamebase::GameHeader h;
      h.setYear(1901 + k);
      uint8_t text[] = {'A', '-', 'B'};
      h.setPlayersLength(3);
      uint8_t moves[] = {1, 2, 3};
      h.setMoveBlockLength(3);
      std::string record;
      gamebase::encodeRecord(h, {.text = text, .moves = moves}, record);
      w.appendRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()));
    }
    ASSERT_TRUE(w.finish());
  }
  std::string dir_;
};

TEST_F(DatabaseTest, NamesAreUpperCasedCompletedAndFoundWithoutRegardToCase) {
  makeDatabase("mainbase.cbf", "mainbase.cbi", 2);
  GameDatabase db;
  ASSERT_TRUE(db.open(path("MainBase"), gamebase::Access::Read, gamebase::Visits::InOrder));
  std::string upperDir = dir_;
  for (char& c : upperDir) c = char(toupper(c));
  EXPECT_EQ(db.gamesFileName(), upperDir + "/MAINBASE.CBF");
  EXPECT_EQ(db.indexFileName(), upperDir + "/MAINBASE.CBI");
  EXPECT_EQ(db.gameCount(), 2u);
  EXPECT_EQ(db.readHeader(1).year(), 1902u);
}

TEST_F(DatabaseTest, NameContainingTheExtensionGetsNoSecondOne) {
  makeDatabase("GAMES.CBF.OLD", "GAMES.CBF.OLI", 1);
  GameDatabase db;
  ASSERT_TRUE(db.open(path("games.cbf.old"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_EQ(db.gameCount(), 1u);
}

TEST_F(DatabaseTest, DatabaseUsesFileSeesThroughCaseAndOtherNames) {
  makeDatabase("out.cbf", "out.cbi", 1);
  EXPECT_EQ(gamebase::databaseFileNames("x.cbf.old").index, "X.CBF.OLI");
  EXPECT_TRUE(gamebase::databaseUsesFile(path("OUT"), path("OUT.CBF")));
  // The strings differ by "/./", so a match here comes from comparing device and inode.
  EXPECT_TRUE(gamebase::databaseUsesFile(dir_ + "/./Out", path("OUT.CBI")));
  // No OTHER.CBF exists, so stat fails and the answer is false.
  EXPECT_FALSE(gamebase::databaseUsesFile(path("OTHER"), path("OUT.CBF")));
}

TEST_F(DatabaseTest, MissingFilesAreReportedByTheirUpperCasedNames) {
  makeDatabase("ONLY.CBF", "ONLY.CBI", 1);
  std::filesystem::remove(path("ONLY.CBI"));
  std::string upperDir = dir_;
  for (char& c : upperDir) c = char(toupper(c));
  GameDatabase db;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.open(path("only"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_FALSE(db.open(path("none"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file " + upperDir +
                                                        "/ONLY.CBI\nCannot open file " +
                                                        upperDir + "/NONE.CBF\n");
}

// Beside a writer, readers are admitted and a second writer is refused;
// beside readers, a writer is refused. The openings are this program's own,
// so the refusal names no other program.
TEST_F(DatabaseTest, AWriterAdmitsReadersButNoOtherWriter) {
  makeDatabase("X.CBF", "X.CBI", 1);
  std::string shown = path("X.CBF");
  for (char& c : shown) c = char(toupper(c));
  GameDatabase writer, reader, other;
  ASSERT_TRUE(writer.open(path("X"), gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
  EXPECT_TRUE(reader.open(path("X"), gamebase::Access::Read, gamebase::Visits::InOrder));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(other.open(path("X"), gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
  writer.close();
  EXPECT_FALSE(other.open(path("X"), gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open file " + shown + "\nCannot open file " + shown + "\n");
  GameDatabase second;
  EXPECT_TRUE(second.open(path("X"), gamebase::Access::Read, gamebase::Visits::AtRandom));  // readers share
  reader.close();
  second.close();
  EXPECT_TRUE(other.open(path("X"), gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
}

TEST_F(DatabaseTest, WriteHeaderChangesOnlyThatHeader) {
  makeDatabase("W.CBF", "W.CBI", 3);
  Bytes before = slurp(path("W.CBF"));
  Bytes indexBefore = slurp(path("W.CBI"));
  {
    GameDatabase db;
    ASSERT_TRUE(db.open(path("W"), gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
    gamebase::GameHeader h = db.readHeader(1);
    h.setDeleted();
    ASSERT_TRUE(db.writeHeader(1, h));
    ASSERT_TRUE(db.close());
  }
  Bytes after = slurp(path("W.CBF"));
  ASSERT_EQ(after.size(), before.size());
  uint32_t second = 14 + 3 + 3;  // the first record's length
  for (size_t k = 0; k < after.size(); ++k) {
    if (k >= second && k < second + 14) continue;
    EXPECT_EQ(after[k], before[k]) << "byte " << k;
  }
  EXPECT_EQ(slurp(path("W.CBI")), indexBefore);
  GameDatabase db;
  ASSERT_TRUE(db.open(path("W"), gamebase::Access::Read, gamebase::Visits::InOrder));
  gamebase::GameHeader h = db.readHeader(1);
  EXPECT_TRUE(h.isDeleted());
  EXPECT_TRUE(h.checksumValid());
  EXPECT_FALSE(db.writeHeader(1, h));  // read-only
}

TEST_F(DatabaseTest, DamageIsFoundNotFollowed) {
  makeDatabase("D.CBF", "D.CBI", 3);
  Bytes games = slurp(path("D.CBF"));
  Bytes index = slurp(path("D.CBI"));
  // Game 2 points far past the end; game 3's record is cut short.
  index[8] = 0x7F;
  games.resize(games.size() - 2);
  spill(path("D.CBF"), games);
  spill(path("D.CBI"), index);
  GameDatabase db;
  ASSERT_TRUE(db.open(path("D"), gamebase::Access::Read, gamebase::Visits::InOrder));
  RecordView game;
  EXPECT_EQ(db.locate(0, game), GameDamage::None);
  EXPECT_EQ(db.locate(1, game), GameDamage::HeaderOutside);
  EXPECT_EQ(db.locate(2, game), GameDamage::RecordOutside);
  EXPECT_EQ(db.locate(3, game), GameDamage::NoIndexEntry);
}

// Mapping in any range, also one that runs past the end of the file or
// starts there, leaves the view reading what the file holds.
TEST_F(DatabaseTest, MappingInKeepsTheViewAndStaysInsideTheFile) {
  makeDatabase("M.CBF", "M.CBI", 300);
  const Bytes games = slurp(path("M.CBF"));
  GameDatabase db;
  ASSERT_TRUE(db.open(path("M"), gamebase::Access::Read, gamebase::Visits::AtRandom));
  const uint64_t size = db.gamesFileSize();
  const uint64_t ranges[][2] = {{0, size}, {1, 5}, {4095, 2}, {size - 1, 100}, {size, 10},
                                {size + 4096, 1}, {0, UINT64_MAX}, {7, 0}};
  for (const auto& range : ranges) db.mapInGames(range[0], range[1]);
  RecordView game;
  ASSERT_EQ(db.locate(0, game), GameDamage::None);
  const uint8_t* view = game.bytes;
  EXPECT_TRUE(std::equal(games.begin(), games.end(), view));
}

// Offsets read from the index file are the ones gameOffset gives, and the
// test of whether games follow one another reads the index a piece at a
// time: a step back right where one piece ends and the next begins counts as
// much as one inside a piece.
TEST_F(DatabaseTest, OffsetsReadInPiecesAgreeWithTheIndex) {
  makeDatabase("O.CBF", "O.CBI", 20000);
  const Bytes index = slurp(path("O.CBI"));
  {
    GameDatabase db;
    ASSERT_TRUE(db.open(path("O"), gamebase::Access::Read, gamebase::Visits::InOrder));
    std::vector<uint32_t> offsets(db.indexedGameCount());
    for (uint32_t first : {0u, 1u, 16383u, 19990u}) {
      const uint32_t end = std::min<uint32_t>(first + 10, db.indexedGameCount());
      ASSERT_TRUE(db.readGameOffsets(first, end, offsets.data()));
      for (uint32_t i = first; i < end; ++i) EXPECT_EQ(offsets[i - first], db.gameOffset(i)) << i;
    }
    EXPECT_TRUE(db.offsetsIncrease());
  }
  // Entries of games k - 1 and k swapped: game k starts before game k - 1.
  for (uint32_t k : {1u, 16383u, 16384u, 16385u, 19999u}) {
    Bytes swapped = index;
    std::swap_ranges(swapped.begin() + 4 * k, swapped.begin() + 4 * k + 4,
                     swapped.begin() + 4 * (k + 1));
    spill(path("O.CBI"), swapped);
    GameDatabase db;
    ASSERT_TRUE(db.open(path("O"), gamebase::Access::Read, gamebase::Visits::InOrder));
    EXPECT_FALSE(db.offsetsIncrease()) << k;
  }
}

TEST_F(DatabaseTest, WalkStopsWhereTheIndexEnds) {
  makeDatabase("S.CBF", "S.CBI", 2);
  Bytes index = slurp(path("S.CBI"));
  index[0] = index[1] = index[2] = index[3] = 0xFF;  // entry 0 of 2^32 - 1
  spill(path("S.CBI"), index);
  GameDatabase db;
  ASSERT_TRUE(db.open(path("S"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_EQ(db.gameCount(), 0xFFFFFFFEu);
  // The end entry follows the two games' entries, so a third game seems to
  // start at the end of the games file.
  EXPECT_EQ(db.indexedGameCount(), 3u);
  std::vector<uint32_t> seen;
  testing::internal::CaptureStderr();
  gamebase::RunContext context(gamebase::RunContext::Settings{});
  struct Nothing {};
  gamebase::GameScan(context, db, db.gameCount())
      .ordered<Nothing>([](uint32_t, uint32_t) {},
                        [&](const gamebase::ScanWorker&, uint32_t i, const RecordView&, Nothing&) {
                          seen.push_back(i);
                          return false;
                        },
                        [](uint32_t, Nothing&) {});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1}));
  EXPECT_NE(err.find("Damaged game 3: its index entry points outside"), std::string::npos) << err;
  EXPECT_NE(err.find("Damaged game 4: the index file ends"), std::string::npos) << err;
}

TEST_F(DatabaseTest, EmptyAndTinyIndexFilesAreRefused) {
  makeDatabase("E.CBF", "E.CBI", 1);
  spill(path("E.CBI"), Bytes{0, 0, 2});
  GameDatabase db;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.open(path("E"), gamebase::Access::Read, gamebase::Visits::InOrder));
  spill(path("E.CBI"), Bytes{});
  EXPECT_FALSE(db.open(path("E"), gamebase::Access::Read, gamebase::Visits::InOrder));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("too short"), std::string::npos) << err;
  EXPECT_NE(err.find("Cannot open file"), std::string::npos) << err;
}

TEST_F(DatabaseTest, AnIndexWithoutItsGameCountIsRefusedAsUnfinished) {
  makeDatabase("U.CBF", "U.CBI", 2);
  Bytes index = slurp(path("U.CBI"));
  index[0] = index[1] = index[2] = index[3] = 0;
  spill(path("U.CBI"), index);
  GameDatabase db;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.open(path("u"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_FALSE(db.isOpen());
  std::string shown = path("U.CBI");  // the name is shown upper-cased, folders and all
  for (char& c : shown) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Damaged index file " + shown + ": no game count, an unfinished output\n");
  // An entry 0 of 1 is a database without games, not an unfinished one.
  index[3] = 1;
  spill(path("U.CBI"), index);
  EXPECT_TRUE(db.open(path("U"), gamebase::Access::Read, gamebase::Visits::InOrder));
  EXPECT_EQ(db.gameCount(), 0u);
}

TEST(ProgressRule, StepsAndPercentages) {
  gamebase::ProgressRule small(99);
  for (uint32_t i = 0; i < 99; ++i) EXPECT_FALSE(small.due(i));
  gamebase::ProgressRule thousand(1000);
  // Of 1000 games, 1 and 12 are due, one step of 11 apart, and 12 * 100 / 1000 = 1.2 is reported
  // as 1.
  EXPECT_EQ(thousand.step, 11u);
  EXPECT_TRUE(thousand.due(1));
  EXPECT_TRUE(thousand.due(12));
  EXPECT_FALSE(thousand.due(11));
  EXPECT_EQ(thousand.percent(12), 1u);
  gamebase::ProgressRule hundred(100);
  EXPECT_TRUE(hundred.due(3));
  EXPECT_EQ(hundred.percent(3), 3u);
}

}  // namespace
