#include "marking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database_writer.h"
#include "game_database.h"
#include "record_encoder.h"

namespace twinhunt {
namespace {

gamebase::RunContext::Settings eightThreads() {
  gamebase::RunContext::Settings settings;
  settings.threads = 8;
  return settings;
}

using gamebase::GameHeader;

// A stored record of a four-move game; `damaged` spoils its checksum.
std::vector<uint8_t> record(bool deleted, bool damaged) {
  GameHeader h;
  h.setYear(1990);
  h.setResult(1);
  h.setMoveBlockLength(4);
  h.setPlayersLength(3);
  if (deleted) h.setDeleted();
  uint8_t text[] = {'A', '-', 'B'};
  uint8_t moves[] = {10, 20, 30, 40};
  std::string bytes;
  gamebase::encodeRecord(h, {text, false, moves, false}, bytes);
  std::vector<uint8_t> r(bytes.begin(), bytes.end());
  if (damaged) {
    GameHeader stored;
    stored.loadStored(r.data());
    stored.bytes[13] ^= 0x5A;
    stored.scramble();
    std::memcpy(r.data(), stored.bytes, gamebase::kHeaderBytes);
  }
  return r;
}

class MarkingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/twinhunt-marking-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so both files go first.
    std::remove((dir + "/DB.CBF").c_str());
    std::remove((dir + "/DB.CBI").c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir;
};

TEST_F(MarkingTest, MarksUsableGamesAndNamesTheOthers) {
  gamebase::RunContext context(eightThreads());
  gamebase::DatabaseWriter writer;
  ASSERT_TRUE(writer.create(dir + "/DB.CBF", dir + "/DB.CBI"));
  const std::vector<uint8_t> games[] = {record(false, false), record(true, false),
                                        record(false, true), record(false, false)};
  for (const auto& r : games) writer.appendRecord(r.data(), uint32_t(r.size()));
  ASSERT_TRUE(writer.finish());

  const uint32_t list[] = {1, 2, 3, 4, 9};
  testing::internal::CaptureStderr();
  EXPECT_EQ(markGamesDeleted(context, dir + "/db", list, 5, 1), MarkOutcome::Marked);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Game already deleted!, Game 2\n"
            "Checksum failed!, Game 3\n"
            "Damaged game 9: the index file ends before its entry\n");

  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(dir + "/DB", gamebase::Access::Read, gamebase::Visits::AtRandom));
  for (uint32_t i = 0; i < 4; ++i) {
    gamebase::RecordView game;
    ASSERT_EQ(db.locate(i, game), gamebase::GameDamage::None);
    std::vector<uint8_t> stored(game.bytes, game.bytes + game.length);
    if (i == 0 || i == 3) {
      EXPECT_TRUE(game.header.isDeleted()) << i;
      EXPECT_EQ(game.header.bytes[13], game.header.checksumA()) << i;
      EXPECT_EQ(std::vector<uint8_t>(stored.begin() + gamebase::kHeaderBytes, stored.end()),
                std::vector<uint8_t>(games[i].begin() + gamebase::kHeaderBytes, games[i].end()));
    } else {
      EXPECT_EQ(stored, games[i]) << i;
    }
  }
}

// A long list is looked at a block at a time and written on several
// threads: the file and every message, progress lines included, are those of
// one thread, across the blocks' edges.
TEST_F(MarkingTest, ManyGamesOnSeveralThreadsAsOnOne) {
  gamebase::RunContext context(eightThreads());
  std::vector<std::vector<uint8_t>> games;
  for (uint32_t k = 0; k < 40000; ++k) games.push_back(record(k % 7 == 3, k % 11 == 5));
  std::vector<uint32_t> list;
  for (uint32_t number = 1; number <= games.size(); number += 2) list.push_back(number);
  list.push_back(uint32_t(games.size()) + 5);  // past the index's end
  std::vector<uint8_t> files[2];
  std::string messages[2];
  for (int run = 0; run < 2; ++run) {
    gamebase::DatabaseWriter writer;
    ASSERT_TRUE(writer.create(dir + "/DB.CBF", dir + "/DB.CBI"));
    for (const auto& r : games) writer.appendRecord(r.data(), uint32_t(r.size()));
    ASSERT_TRUE(writer.finish());
    testing::internal::CaptureStderr();
    EXPECT_EQ(markGamesDeleted(context, dir + "/db", list.data(), uint32_t(list.size()), run == 0 ? 1 : 8),
              MarkOutcome::Marked);
    messages[run] = testing::internal::GetCapturedStderr();
    FILE* f = std::fopen((dir + "/DB.CBF").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int c;
    while ((c = std::fgetc(f)) != EOF) files[run].push_back(uint8_t(c));
    std::fclose(f);
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_NE(messages[0].find("Checksum failed!, Game 17\n"), std::string::npos);
  EXPECT_NE(messages[0].find("Game already deleted!, Game 11\n"), std::string::npos);
  EXPECT_NE(messages[0].find("Damaged game 40005:"), std::string::npos);
  EXPECT_NE(messages[0].find("99%\r"), std::string::npos);
}

TEST_F(MarkingTest, AGameSharingAHeaderSeesItMarkedAlready) {
  gamebase::RunContext context(eightThreads());
  // Index entry 3 points at game 1's record, as in a damaged index: marking
  // game 1 must be visible when game 3 is read.
  gamebase::DatabaseWriter writer;
  ASSERT_TRUE(writer.create(dir + "/DB.CBF", dir + "/DB.CBI"));
  for (int k = 0; k < 3; ++k) {
    const std::vector<uint8_t> r = record(false, false);
    writer.appendRecord(r.data(), uint32_t(r.size()));
  }
  ASSERT_TRUE(writer.finish());
  {
    FILE* index = std::fopen((dir + "/DB.CBI").c_str(), "r+b");
    ASSERT_NE(index, nullptr);
    uint8_t first[4];
    ASSERT_EQ(std::fseek(index, 4, SEEK_SET), 0);
    ASSERT_EQ(std::fread(first, 1, 4, index), 4u);
    uint32_t entry = uint32_t(first[0]) << 24 | uint32_t(first[1]) << 16 | uint32_t(first[2]) << 8 | first[3];
    entry += 2;  // game 3's entry counts two more games before it
    const uint8_t third[4] = {uint8_t(entry >> 24), uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry)};
    ASSERT_EQ(std::fseek(index, 12, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(third, 1, 4, index), 4u);
    ASSERT_EQ(std::fclose(index), 0);
  }
  const uint32_t list[] = {1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_EQ(markGamesDeleted(context, dir + "/db", list, 3, 1), MarkOutcome::Marked);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game already deleted!, Game 3\n");
  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(dir + "/DB", gamebase::Access::Read, gamebase::Visits::AtRandom));
  for (uint32_t i = 0; i < 3; ++i) {
    gamebase::RecordView game;
    ASSERT_EQ(db.locate(i, game), gamebase::GameDamage::None);
    EXPECT_TRUE(game.header.isDeleted()) << i;
    EXPECT_TRUE(game.header.checksumValid()) << i;
  }
}

}  // namespace
}  // namespace twinhunt
