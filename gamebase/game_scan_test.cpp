#include "game_scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "database_writer.h"
#include "record_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-scan-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // `count` games with years 1900 to 1999 over and over, each with a move
  // block of `moveBytes`; then the index entries of the games `outside`
  // pointed past the games file, and the index cut `cut` entries short.
  void makeDatabase(int count, const std::vector<uint32_t>& outside, size_t cut,
                    uint16_t moveBytes = 3) {
    gamebase::DatabaseWriter w;
    ASSERT_TRUE(w.create(path("DB.CBF"), path("DB.CBI")));
    for (int k = 0; k < count; ++k) {
      gamebase::GameHeader h;
      h.setYear(1900 + k % 100);
      uint8_t text[] = {'A', '-', 'B'};
      h.setPlayersLength(3);
      Bytes moves(moveBytes, uint8_t(k));
      h.setMoveBlockLength(moveBytes);
      std::string record;
      gamebase::encodeRecord(h, {.text = text, .moves = moves.data()}, record);
      w.appendRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()));
    }
    ASSERT_TRUE(w.finish());
    std::ifstream in(path("DB.CBI"), std::ios::binary);
    Bytes index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint32_t game : outside)
      for (int b = 0; b < 4; ++b) index[(game + 1) * 4 + b] = 0xF0;
    index.resize(index.size() - 4 * cut);
    std::ofstream out(path("DB.CBI"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
  }

  // Everything a scan hands on, in the order it is handed on: progress,
  // yields with what their decoding saw, chunk ends, and standard error.
  // `runAhead` as for allowRunAhead, 0 for the default.
  std::string scan(const char* threads, bool writable = false, unsigned runAhead = 0) {
    gamebase::RunContext::Settings settings;
    settings.threads = unsigned(std::stoul(threads));
    settings.threadsChosen = true;
    gamebase::RunContext context(settings);
    gamebase::GameDatabase db;
    EXPECT_TRUE(db.open(path("DB"), writable ? gamebase::Access::ReadWrite : gamebase::Access::Read, gamebase::Visits::InOrder));
    const uint32_t n = db.gameCount();
    gamebase::GameScan scan(context, db, n);
    if (runAhead) scan.allowRunAhead(runAhead);
    std::string events;
    struct Year {
      unsigned year;
      size_t offset;
    };
    testing::internal::CaptureStderr();
    scan.orderedByChunk<Year>(
        [&](uint32_t i, uint32_t percent) {
          events += "progress " + std::to_string(i) + " " + std::to_string(percent) + "\n";
        },
        [&](const gamebase::ScanWorker& worker, uint32_t i, const gamebase::RecordView& game,
            Year& year) {
          EXPECT_LT(worker.index, scan.workers());
          char players[64];
          gamebase::copyPlayers(game, players);
          EXPECT_STREQ(players, "A-B") << "game " << i;
          year.year = game.header.year();
          year.offset = worker.text->size();
          worker.text->append("t" + std::to_string(i));
          return i % 3 != 1;  // every third game yields nothing
        },
        [&](uint32_t i, const Year& year, const std::string& text) {
          events += "game " + std::to_string(i) + " " + std::to_string(year.year) + " " +
                    text.substr(year.offset, 1 + std::to_string(i).size()) + "\n";
        },
        [&](const std::string&) { events += "chunk\n"; });
    events += testing::internal::GetCapturedStderr();
    return events;
  }

  // Standard error of an emitting scan: each game's text, the progress
  // lines and the damage messages, which must interleave as a walk's do.
  std::string emitted(unsigned threads, bool reportDamage = true) {
    gamebase::RunContext::Settings settings;
    settings.threads = threads;
    settings.threadsChosen = true;
    gamebase::RunContext context(settings);
    gamebase::GameDatabase db;
    EXPECT_TRUE(db.open(path("DB"), gamebase::Access::Read, gamebase::Visits::InOrder));
    gamebase::GameScan scan(context, db, db.gameCount());
    if (!reportDamage) scan.leaveDamageUnreported();
    testing::internal::CaptureStderr();
    scan.emit([](uint32_t i, uint32_t percent) { std::fprintf(stderr, "[%u %u%%]", i, percent); },
              [](const gamebase::ScanWorker& worker, uint32_t i, const gamebase::RecordView&) {
                if (i % 5 != 2) worker.text->append("g" + std::to_string(i) + ";");
              },
              [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
    return testing::internal::GetCapturedStderr();
  }

  // The sums of a reducing scan over games with years 1900 + i % 100.
  uint64_t reduced(unsigned threads) {
    gamebase::RunContext::Settings settings;
    settings.threads = threads;
    settings.threadsChosen = true;
    gamebase::RunContext context(settings);
    gamebase::GameDatabase db;
    EXPECT_TRUE(db.open(path("DB"), gamebase::Access::Read, gamebase::Visits::InOrder));
    gamebase::GameScan scan(context, db, db.gameCount());
    std::vector<uint64_t> sums(scan.workers());
    uint64_t total = 0;
    size_t combined = 0;
    testing::internal::CaptureStderr();
    scan.reduce(std::span<uint64_t>(sums), [](uint32_t, uint32_t) {},
                [](uint64_t& sum, uint32_t i, const gamebase::RecordView& game) {
                  sum += uint64_t(game.header.year()) * (i + 1);
                },
                [&](uint64_t& sum) {
                  total += sum;
                  ++combined;
                });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(combined, sums.size());
    return total;
  }

  // The chunk ends depend on the chunking; all else must not.
  static std::string withoutChunks(std::string events) {
    for (size_t at; (at = events.find("chunk\n")) != std::string::npos;) events.erase(at, 6);
    return events;
  }

  std::string dir_;
};

TEST_F(ScanTest, ThreadsHandOnWhatOneThreadDoes) {
  makeDatabase(700, {5, 350, 351, 699 - 10}, 40);
  const std::string one = scan("1");
  EXPECT_NE(one.find("game 0 1900 t0\n"), std::string::npos);
  EXPECT_EQ(one.find("game 1 "), std::string::npos);
  EXPECT_NE(one.find("Damaged game 6: its index entry points outside the games file\n"),
            std::string::npos);
  EXPECT_NE(one.find("progress 9 1\n"), std::string::npos);
  // The index holds an end entry behind the last game's: cut 40 entries
  // short, it still has those of games 1 to 661.
  EXPECT_NE(one.find("Damaged game 662: the index file ends before its entry; "
                     "the 39 games from here on are skipped\n"),
            std::string::npos);
  for (const char* threads : {"2", "3", "8"})
    EXPECT_EQ(withoutChunks(scan(threads)), withoutChunks(one)) << threads << " threads";
  // Fewer slots than chunks, so that each slot is reused, and more slots
  // than chunks.
  EXPECT_EQ(withoutChunks(scan("2", false, 1)), withoutChunks(one));
  EXPECT_EQ(withoutChunks(scan("8", false, 8)), withoutChunks(one));
}

TEST_F(ScanTest, PiecesHoldWholeGamesAcrossChunks) {
  // Records of some 6 KB: a chunk spans several of the pieces it is read
  // in, and a piece ends where the next game would not fit.
  makeDatabase(700, {5, 350, 351, 699 - 10}, 40, 6000);
  const std::string one = scan("1");
  for (const char* threads : {"2", "3", "8"})
    EXPECT_EQ(withoutChunks(scan(threads)), withoutChunks(one)) << threads << " threads";
}

TEST_F(ScanTest, WritableDatabaseWithGamesOutOfOrderIsWalkedOneByOne) {
  // Entry 351 points outside: the offsets no longer increase, so a scan of
  // the writable database walks it game by game, each yield a chunk of its
  // own, with the same events as a read-only scan.
  makeDatabase(400, {351}, 0);
  const std::string readOnly = withoutChunks(scan("4"));
  const std::string walked = scan("4", true);
  EXPECT_EQ(withoutChunks(walked), readOnly);
  size_t yields = 0, chunks = 0;
  std::istringstream lines(walked);
  for (std::string line; std::getline(lines, line);) {
    yields += line.rfind("game ", 0) == 0;
    chunks += line == "chunk";
  }
  EXPECT_GT(yields, 0u);
  EXPECT_EQ(chunks, yields);
}

}  // namespace

TEST_F(ScanTest, EmittedTextKeepsItsPlaceAmongProgressAndDamageOnAnyThreads) {
  makeDatabase(2000, {5, 350, 351, 1999 - 10}, 40, 300);
  const std::string one = emitted(1);
  EXPECT_NE(one.find("g0;[1 0%]g1;g3;"), std::string::npos);
  EXPECT_NE(one.find("Damaged game 6: its index entry points outside the games file\ng6;"),
            std::string::npos);
  for (unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(emitted(threads), one) << threads << " threads";
}

TEST_F(ScanTest, DamageLeftUnreportedLeavesTheRestAsItWas) {
  makeDatabase(2000, {5, 350, 351, 1999 - 10}, 40, 300);
  std::string expected = emitted(1);
  for (size_t at; (at = expected.find("Damaged game")) != std::string::npos;)
    expected.erase(at, expected.find('\n', at) + 1 - at);
  for (unsigned threads : {1u, 3u})
    EXPECT_EQ(emitted(threads, false), expected) << threads << " threads";
}

TEST_F(ScanTest, ReducedStateIsCombinedOnceOnAnyThreads) {
  makeDatabase(6000, {}, 0, 300);
  const uint64_t one = reduced(1);
  EXPECT_GT(one, 0u);
  for (unsigned threads : {2u, 5u, 8u}) EXPECT_EQ(reduced(threads), one) << threads << " threads";
}
