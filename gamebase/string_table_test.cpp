/*
 * Exercises the table through its public calls: hashing, look-up, replacement, growth and walking.
 * Keys are made by copyOf because the table frees those it takes over, and walk collects them in
 * entry order for comparison. Small starting capacities force growth where a test needs it.
 */
#include "string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The copy comes from new char[], as the table's destructor releases keys with delete[].
char* copyOf(const std::string& text) {
  char* key = new char[text.size() + 1];
  std::memcpy(key, text.c_str(), text.size() + 1);
  return key;
}

// Moves the table's single cursor, so it restarts any walk already under way.
std::vector<std::string> walk(gamebase::StringTable& table) {
  std::vector<std::string> keys;
  for (const char* k = table.firstKey(); k; k = table.nextKey()) keys.push_back(k);
  return keys;
}

}  // namespace

TEST(StringTable, Hash) {
  EXPECT_EQ(gamebase::StringTable::hash(""), 21845u);
  // The steps are 21845, 43723, 87540 and 174987.
  EXPECT_EQ(gamebase::StringTable::hash("abc"), 174987u);
  // Only the last 32 bytes count.
  std::string tail(32, 'x');
  // Each trailing byte shifts the hash left by one bit, so after 32 of them nothing of "abc" or
  // "xyz" remains.
  EXPECT_EQ(gamebase::StringTable::hash(("abc" + tail).c_str()),
            gamebase::StringTable::hash(("xyz" + tail).c_str()));
}

TEST(StringTable, InsertFindUpdateAndCase) {
  gamebase::StringTable table(2, 15000);
  uint16_t one = 1, two = 2;
  EXPECT_FALSE(table.insert(nullptr, &one));
  EXPECT_EQ(table.find(nullptr), nullptr);
  // An empty text is a valid key, unlike a null pointer.
  EXPECT_TRUE(table.insert(copyOf(""), &one));
  EXPECT_TRUE(table.insert(copyOf("Smith"), &one));
  EXPECT_TRUE(table.insert(copyOf("SMITH"), &two));
  EXPECT_EQ(table.keyCount(), 3u);
  ASSERT_NE(table.find(""), nullptr);
  EXPECT_EQ(*static_cast<uint16_t*>(table.find("SMITH")), 2);

  char* again = copyOf("Smith");
  EXPECT_TRUE(table.insert(again, &two));  // existing key: the text stays ours
  delete[] again;
  EXPECT_EQ(table.keyCount(), 3u);
  EXPECT_EQ(*static_cast<uint16_t*>(table.find("Smith")), 2);

  *static_cast<uint16_t*>(table.find("Smith")) = 7;
  EXPECT_EQ(*static_cast<uint16_t*>(table.find("Smith")), 7);
  EXPECT_EQ(walk(table), (std::vector<std::string>{"", "Smith", "SMITH"}));
  EXPECT_EQ(table.find("smith"), nullptr);
}

TEST(StringTable, GrowthKeepsEveryKeyAndTheWalkOrder) {
  gamebase::StringTable table(8, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 37; ++i) {
    // 919, the remainder of 7919, shares no factor with 1000, so the 37 names are distinct and
    // each insert adds an entry.
    names.push_back("player" + std::to_string(i * 7919 % 1000));
    uint32_t value[2] = {uint32_t(i), uint32_t(i * 3)};
    table.insert(copyOf(names.back()), value);
  }
  // The 5th, 9th, 17th and 33rd keys each find the table full, doubling it from 4 to 8, 16, 32 and
  // 64.
  EXPECT_EQ(table.capacity(), 64u);
  EXPECT_EQ(table.keyCount(), 37u);
  for (int i = 0; i < 37; ++i) {
    auto* value = static_cast<uint32_t*>(table.find(names[size_t(i)].c_str()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], uint32_t(i));
    EXPECT_EQ(value[1], uint32_t(i * 3));
    // Entry numbers follow the walk order across growth.
    EXPECT_EQ(table.valueAt(uint32_t(i)), value);
  }
  EXPECT_EQ(table.valueAt(37), nullptr);
  EXPECT_EQ(walk(table), names);
  EXPECT_EQ(table.nextKey(), nullptr);
  EXPECT_EQ(table.nextKey(), nullptr);
}

// Keys added without a look-up are found, walked and carried through growth
// like inserted ones, whichever way each came in.
TEST(StringTable, AppendedKeysAreEntriesLikeInsertedOnes) {
  // With room for two, the table doubles at the third, fifth and ninth key, relinking entries of
  // both kinds.
  gamebase::StringTable table(4, 2);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 9; ++i) {
    names.push_back("name" + std::to_string(i));
    if (i % 2)
      EXPECT_TRUE(table.append(copyOf(names.back()), &i));
    else
      EXPECT_TRUE(table.insert(copyOf(names.back()), &i));
  }
  EXPECT_EQ(table.keyCount(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    auto* value = static_cast<uint32_t*>(table.find(names[i].c_str()));
    ASSERT_NE(value, nullptr) << names[i];
    EXPECT_EQ(*value, i);
    EXPECT_EQ(table.valueAt(i), value);
  }
  EXPECT_EQ(walk(table), names);
  // The null key is rejected before the value is read, so the pointer passed here is not used.
  EXPECT_FALSE(table.append(nullptr, names.data()));
}

TEST(StringTable, EmptyWalk) {
  gamebase::StringTable table(2, 10);
  EXPECT_EQ(table.firstKey(), nullptr);
  // The cursor is 0 and so is the key count, which already counts as the end.
  EXPECT_EQ(table.nextKey(), nullptr);
}
