// A chained hash table from text keys to fixed-size value records, kept in
// parallel arrays indexed by entry number and walked in insertion order.
#pragma once

#include <cstdint>

namespace gamebase {

class StringTable {
 public:
  /// An empty table of `capacity` entries and as many buckets, whose value
  /// records are `valueSize` bytes each.
  StringTable(uint32_t valueSize, uint32_t capacity);
  /// Releases every key text the table took over, then the arrays.
  ~StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  /// Adds `key` with a copy of `value`, or replaces the value of an existing
  /// key. A new entry takes over `key`, which must come from `new char[]`; an
  /// existing one keeps its own key text, and `key` stays the caller's.
  /// Returns false for a null key or when growing the full table failed.
  bool insert(char* key, const void* value);

  /// Adds `key`, which the caller knows is not in the table, with a copy of
  /// `value`, without looking for it first. Takes over `key` as `insert`
  /// does; false for a null key or when growing the full table failed.
  bool append(char* key, const void* value);

  /// The value record of `key`, to read or change in place, or nullptr. Valid
  /// until the next insert.
  void* find(const char* key);
  /// The same look-up for reading only; it changes nothing, so several
  /// threads may look up at once while nobody inserts.
  const void* find(const char* key) const;

  /// The value record of entry `entry` (entries are numbered from 0 in the
  /// order their keys were first inserted), or nullptr past the last. Valid
  /// until the next insert.
  void* valueAt(uint32_t entry);

  /// Starts a walk: the key of entry 0, or nullptr for an empty table.
  const char* firstKey();
  /// The next key in insertion order, or nullptr after the last.
  const char* nextKey();

  uint32_t keyCount() const { return keyCount_; }
  uint32_t capacity() const { return capacity_; }

  /// The hash of a key: from 0x5555, doubled and XORed with each byte.
  static uint32_t hash(const char* key);

 private:
  bool grow();
  // Enters `key` as the next entry, at the head of the chain of `bucket`.
  void add(char* key, uint32_t bucket, const void* value);

  uint32_t capacity_;
  uint32_t keyCount_ = 0;
  int32_t* bucketHeads_ = nullptr;
  char** keys_ = nullptr;
  int32_t* nextInChain_ = nullptr;
  uint8_t* values_ = nullptr;
  uint32_t valueSize_;
  int32_t cursor_ = 0;
};

}  // namespace gamebase
