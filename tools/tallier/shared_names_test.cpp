#include "shared_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tallier {
namespace {

// Threads note the same names at different places, in any interleaving:
// each name ends with one record holding its earliest place.
TEST(SharedNames, KeepsEachNamesEarliestPlaceWhateverTheThreadsOrder) {
  SharedNames shared;
  const int kThreads = 4, kNames = 3000;
  std::vector<std::thread> threads;
  std::vector<std::vector<NameRecord*>> got(kThreads, std::vector<NameRecord*>(kNames));
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t meets name k at place k * 10 + (3 - t): thread 3 first.
      for (int k = kNames - 1; k >= 0; --k) {
        const std::string name = "Player " + std::to_string(k);
        bool earliest;
        got[t][k] = shared.note(name.data(), uint32_t(name.size()),
                                nameKey(name.data(), uint32_t(name.size())).hash,
                                uint64_t(k) * 10 + uint64_t(3 - t), earliest);
        // Thread 3 holds the earliest place: it is always told so.
        if (t == 3) {
          EXPECT_TRUE(earliest);
        }
      }
    });
  for (std::thread& thread : threads) thread.join();

  for (int k = 0; k < kNames; ++k) {
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(got[t][k], got[0][k]) << k;
    EXPECT_EQ(SharedNames::firstPlace(*got[0][k]), uint64_t(k) * 10) << k;
    EXPECT_EQ(std::string(got[0][k]->text()), "Player " + std::to_string(k));
  }
  std::map<std::string, int> visits;
  shared.forEach([&](NameRecord& record) { ++visits[record.text()]; });
  EXPECT_EQ(visits.size(), size_t(kNames));
  for (const auto& [name, count] : visits) EXPECT_EQ(count, 1) << name;
}

// Names that differ only after a common start, or by length, are apart;
// the empty name is a name.
TEST(SharedNames, TellsNamesApartByEveryByte) {
  SharedNames shared;
  const std::vector<std::string> names = {"", "A", "AB", "Kasparov, G", "Kasparov, G.", "Kasparov, H"};
  std::vector<NameRecord*> records;
  bool earliest;
  for (size_t k = 0; k < names.size(); ++k)
    records.push_back(shared.note(names[k].data(), uint32_t(names[k].size()),
                                  nameKey(names[k].data(), uint32_t(names[k].size())).hash, k,
                                  earliest));
  for (size_t a = 0; a < names.size(); ++a)
    for (size_t b = a + 1; b < names.size(); ++b) EXPECT_NE(records[a], records[b]) << a << " " << b;
  EXPECT_EQ(shared.note("AB", 2, nameKey("AB", 2).hash, 99, earliest), records[2]);
  EXPECT_FALSE(earliest);
  EXPECT_EQ(SharedNames::firstPlace(*records[2]), 2u);
  EXPECT_EQ(shared.note("AB", 2, nameKey("AB", 2).hash, 1, earliest), records[2]);
  EXPECT_TRUE(earliest);
  EXPECT_EQ(SharedNames::firstPlace(*records[2]), 1u);
}

}  // namespace
}  // namespace tallier
