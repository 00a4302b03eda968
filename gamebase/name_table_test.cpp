#include "name_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database_writer.h"
#include "game_scan.h"
#include "players_text.h"
#include "record_encoder.h"

namespace gamebase {
namespace {

// A key reads sixteen bytes from the name's start, as in a PlayersText.
NameKey keyOf(const std::string& name, std::string& buffer) {
  buffer = name + "-bytes after the name that count for nothing";
  return nameKey(buffer.data(), uint32_t(name.size()));
}

// The empty name, names that share their first 8, 16 or 32 bytes or differ
// only in length around the 16 bytes a head holds, case and bytes from 0x80.
const std::vector<std::string> kAlikeNames = {
    "",
    "A",
    "a",
    "A ",
    "Abcdefgh",
    "Abcdefghi",
    "Abcdefghijklmno",
    "Abcdefghijklmnop",
    "Abcdefghijklmnopq",
    "Abcdefghijklmnopr",
    "Abcdefghijklmnopqrstuvwxyz0123",
    "Abcdefghijklmnopqrstuvwxyz0124",
    std::string(32, 'Q'),
    std::string(33, 'Q'),
    std::string(39, 'Q') + "R",
    std::string(62, 'Z'),
    "\xE9t\xE9",
    "\xE9t\xC9",
};

TEST(NameView, TellsNamesApartByEveryByteAndNotesEachOnce) {
  NameTable table;
  NameViews<uint32_t> views(table);
  ASSERT_TRUE(views.prepare(1));
  NameView<uint32_t>& view = views[0];
  std::string buffer;
  std::vector<NameRecord*> records;
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < kAlikeNames.size(); ++k) {
      NameRecord* first = nullptr;
      uint32_t* value = view.meet(keyOf(kAlikeNames[k], buffer), round * 100 + k, first);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, uint32_t(round)) << kAlikeNames[k];
      ++*value;
      // Noted where it is new to the view, and handed on as a first place.
      ASSERT_EQ(first != nullptr, round == 0) << kAlikeNames[k];
      if (first) {
        EXPECT_EQ(first->name(), kAlikeNames[k]);
        EXPECT_EQ(first->text()[first->name().size()], 0);
        records.push_back(first);
      }
    }
  }
  EXPECT_EQ(view.size(), kAlikeNames.size());
  EXPECT_EQ(table.size(), kAlikeNames.size());
  // A second view meets a name later than the first: not a first place.
  ASSERT_TRUE(views.prepare(2));
  NameRecord* first = nullptr;
  ASSERT_NE(views[1].meet(keyOf("Abcdefghi", buffer), 1000, first), nullptr);
  EXPECT_EQ(first, nullptr);
  // Earlier than the first: the record's earliest place falls to it.
  ASSERT_NE(views[1].meet(keyOf("A", buffer), 0, first), nullptr);
  EXPECT_EQ(first, records[1]);
  EXPECT_FALSE(table.numberIfFirst(*records[1], 1));
  EXPECT_TRUE(table.numberIfFirst(*records[1], 0));
  EXPECT_EQ(records[1]->number(), 0u);
  EXPECT_EQ(table.numbered(), 1u);
  EXPECT_FALSE(views.outOfMemory());
}

// Past the first room of either table, many times over: every name keeps its
// value and its record.
TEST(NameView, KeepsNamesAndValuesWhileItGrows) {
  NameTable table;
  NameViews<uint64_t> views(table);
  ASSERT_TRUE(views.prepare(1));
  NameView<uint64_t>& view = views[0];
  constexpr uint32_t kNames = 90000;
  auto name = [](uint32_t k) {
    return (k % 4 == 0 ? "A long player name, " : "P") + std::to_string(k * 7919u);
  };
  std::string buffer;
  std::vector<const NameRecord*> records(kNames);
  for (int round = 0; round < 3; ++round)
    for (uint32_t k = 0; k < kNames; ++k) {
      NameRecord* first = nullptr;
      uint64_t* value = view.meet(keyOf(name(k), buffer), uint64_t(round) * kNames + k, first);
      ASSERT_NE(value, nullptr);
      ASSERT_EQ(*value, round * uint64_t(k)) << name(k);
      *value += k;
      if (round == 0) {
        ASSERT_NE(first, nullptr);
        records[k] = first;
        table.numberIfFirst(*first, k);
      }
    }
  EXPECT_EQ(view.size(), kNames);
  EXPECT_EQ(table.size(), kNames);
  RunContext context(RunContext::Settings{});
  std::vector<int> seen(kNames, 0);
  ASSERT_TRUE(views.combine(context, [&](const NameRecord& record, const uint64_t& value) {
    ASSERT_LT(record.number(), kNames);
    ++seen[record.number()];
    EXPECT_EQ(&record, records[record.number()]);
    EXPECT_EQ(record.name(), name(record.number()));
    EXPECT_EQ(value, 3 * uint64_t(record.number()));
  }));
  for (uint32_t k = 0; k < kNames; ++k) ASSERT_EQ(seen[k], 1) << k;
}

// The shape the table is made for: a scan on several threads counts the names
// of every game in the threads' views, the pass in game order numbers them,
// and the views are combined at the end. The numbers, the numbered names at
// each progress line and the sums are those of a plain walk.
class NameTableThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-names-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

std::string poolName(uint32_t k) {
  switch (k % 5) {
    case 0: return "Player " + std::to_string(k);
    case 1: return "A rather long player name " + std::to_string(k);
    case 2: return k == 2 ? "" : "X" + std::to_string(k);
    default: return std::string(1 + k % 15, char('a' + k % 26)) + std::to_string(k % 997);
  }
}

TEST_F(NameTableThreads, CountAsAOneThreadWalkDoes) {
  constexpr uint32_t kGames = 60000;
  // Skewed: most games between a few players, a long tail met once or twice.
  uint64_t seed = 99;
  auto next = [&](uint32_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t((seed >> 33) % range);
  };
  std::vector<std::string> names;
  {
    DatabaseWriter writer;
    ASSERT_TRUE(writer.create(dir_ + "/DB.CBF", dir_ + "/DB.CBI"));
    for (uint32_t g = 0; g < kGames; ++g) {
      for (int side = 0; side < 2; ++side)
        names.push_back(poolName(next(4) ? next(300) : next(20000)));
      std::string players = names[2 * g] + "-" + names[2 * g + 1];
      GameHeader header;
      header.setPlayersLength(unsigned(players.size()));
      header.setMoveBlockLength(3);
      uint8_t moves[3] = {1, 2, 3};
      std::string record;
      encodeRecord(header, {reinterpret_cast<const uint8_t*>(players.data()), false, moves, false},
                   record);
      writer.appendRecord(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()));
    }
    ASSERT_TRUE(writer.finish());
  }
  // The plain walk.
  std::map<std::string, uint32_t> numbers;
  std::vector<uint32_t> numberedBefore(kGames);
  for (uint32_t g = 0; g < kGames; ++g) {
    numberedBefore[g] = uint32_t(numbers.size());
    for (int side = 0; side < 2; ++side)
      numbers.emplace(names[2 * g + side], uint32_t(numbers.size()));
  }
  std::vector<uint32_t> expected(numbers.size(), 0);
  for (const std::string& name : names) ++expected[numbers[name]];

  for (unsigned threads : {1u, 3u, 8u}) {
    RunContext::Settings settings;
    settings.threads = threads;
    settings.threadsChosen = true;
    RunContext context(settings);
    GameDatabase db;
    ASSERT_TRUE(db.open(dir_ + "/DB.CBF", Access::Read, Visits::InOrder));
    NameTable table;
    NameViews<uint32_t> views(table);
    GameScan scan(context, db, db.gameCount());
    ASSERT_TRUE(views.prepare(scan.workers()));
    struct First {
      NameRecord* record[2];
    };
    scan.ordered<First>(
        [&](uint32_t i, uint32_t) { EXPECT_EQ(table.numbered(), numberedBefore[i]) << i; },
        [&](const ScanWorker& worker, uint32_t i, const RecordView& game, First& first) {
          PlayersText text;
          if (!readPlayers(game, text)) return false;
          NameView<uint32_t>& view = views[worker.index];
          ++*view.meet(nameKey(text.bytes, text.whiteLength), 2 * i, first.record[0]);
          ++*view.meet(nameKey(text.bytes + text.blackStart, text.blackLength), 2 * i + 1,
                       first.record[1]);
          return first.record[0] || first.record[1];
        },
        [&](uint32_t i, First& first) {
          for (uint32_t side = 0; side < 2; ++side)
            if (first.record[side]) table.numberIfFirst(*first.record[side], 2 * i + side);
        });
    ASSERT_FALSE(views.outOfMemory());
    ASSERT_EQ(table.numbered(), numbers.size());
    std::vector<uint32_t> sums(numbers.size(), 0);
    ASSERT_TRUE(views.combine(context, [&](const NameRecord& record, const uint32_t& count) {
      ASSERT_EQ(numbers.at(std::string(record.name())), record.number());
      sums[record.number()] += count;
    }));
    EXPECT_EQ(sums, expected) << threads << " threads";
  }
}

}  // namespace
}  // namespace gamebase
