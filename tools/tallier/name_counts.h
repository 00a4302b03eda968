// A fast table of player names with their counters, for counting games on
// several threads: each thread keeps one, and the run keeps one more that
// says which names have been seen at all. Names are kept in the order they
// were entered; their bytes live in blocks that never move, so a name's
// address stays valid for the table's life, also while it grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player_table.h"

namespace tallier {

/// Pointers in the order added: first in memory the owner gives (`start`),
/// later in memory of the list's own, twice as large each time it fills.
template <class T>
class PointerList {
 public:
  void start(T** room, uint32_t capacity) {
    items_ = room;
    capacity_ = capacity;
  }
  uint32_t size() const { return size_; }
  T* operator[](uint32_t i) const { return items_[i]; }
  void push(T* item) {
    if (size_ == capacity_) {
      capacity_ = capacity_ ? capacity_ * 2 : 1;
      std::unique_ptr<T*[]> more(new T*[capacity_]);
      std::copy(items_, items_ + size_, more.get());
      own_ = std::move(more);
      items_ = own_.get();
    }
    items_[size_++] = item;
  }

 private:
  T** items_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  std::unique_ptr<T*[]> own_;
};

/// A name as a byte range (no zero byte inside) with its hash.
struct NameKey {
  const char* bytes = nullptr;
  uint32_t length = 0;
  uint32_t hash = 0;
};

/// The hash the name tables use; any two equal byte ranges hash alike.
uint32_t hashName(const char* bytes, uint32_t length);

inline NameKey nameKey(const char* bytes, uint32_t length) {
  return NameKey{bytes, length, hashName(bytes, length)};
}

/// The two names of a players text: White's before its first '-', Black's
/// all the rest. The text ends at its first zero byte or after `length`
/// bytes; one without a '-' has no names and gives false.
bool splitPlayers(const char* text, uint32_t length, NameKey& white, NameKey& black);

/// One entry of a NameCounts table: its counters and its name side by side,
/// so that a look-up that finds it touches one place. Everything but the
/// counters stays as entered.
struct NameRecord {
  PlayerTally tally;
  // Where the name first appears, for tables that track it (SharedNames);
  // UINT64_MAX until noted.
  uint64_t first;
  // The name's entry number in the run's player table, once entered there;
  // UINT32_MAX before.
  uint32_t entry;
  uint32_t hash;
  uint32_t length;
  uint32_t id;  // the entry number
  char name[4];  // length bytes and a zero byte, running on past the end

  NameKey key() const { return NameKey{text(), length, hash}; }
  /// The zero-terminated name.
  const char* text() const { return reinterpret_cast<const char*>(this) + offsetof(NameRecord, name); }
};

class NameCounts {
 public:
  /// Room for about `capacity` / 2 names before the table grows; a power
  /// of two. The table takes its first memory from `room` when given:
  /// roomBytes(capacity) zero bytes, 8-byte aligned, that outlive the table.
  explicit NameCounts(uint32_t capacity = 1u << 15, void* room = nullptr);
  NameCounts(const NameCounts&) = delete;
  NameCounts& operator=(const NameCounts&) = delete;
  NameCounts(NameCounts&&) = default;

  /// The bytes of the first memory of a table of `capacity` slots.
  static size_t roomBytes(uint32_t capacity);

  /// The number of `key`'s entry; a new name gets the next number, a
  /// zero-terminated copy of its bytes and zero counters, and sets `added`.
  uint32_t intern(const NameKey& key, bool& added);

  uint32_t size() const { return entries_.size(); }
  /// The zero-terminated name of entry `id`.
  const char* name(uint32_t id) const { return entries_[id]->text(); }
  PlayerTally& tally(uint32_t id) { return entries_[id]->tally; }
  /// The record of entry `id`; it stays where it is for the table's life.
  const NameRecord* record(uint32_t id) const { return entries_[id]; }

 private:
  using Record = NameRecord;
  void place(const Record* record);
  void grow();
  Record* store(const NameKey& key);

  // The records in the order entered, first in the room.
  PointerList<Record> entries_;
  // Open addressing: the record's address in the low 48 bits, the top 16
  // bits of the hash above it; 0 for a free slot. In the room until the
  // table first grows.
  uint64_t* slots_;
  std::unique_ptr<uint64_t[]> ownSlots_;
  uint32_t mask_;
  std::unique_ptr<char[]> ownRoom_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t room_ = 0;
  size_t blockBytes_;
};

}  // namespace tallier
