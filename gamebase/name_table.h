// The names a run meets on several threads at once (the player names of its
// games, say), each entered once for the whole run:
//
//   NameTable         the run's one record per name: its bytes, the earliest
//                     place at which any thread met it, and the number it
//                     gets in the order of first appearance;
//   NameView<Value>   one thread's own cache of the names it has met, each
//                     with a Value of the thread's own (counters, say), so
//                     that most look-ups touch nothing another thread writes;
//   NameViews<Value>  the views of a scan's threads, and the one combination
//                     of their values, name by name, once the counting is done.
//
// A place is a number the caller gives every occurrence of a name, rising in
// the order in which a front-to-back walk meets them (a game's number twice
// over, plus one for its second name, say). Each thread meets its names in
// rising order of place, and notes a name in the table only where it is new
// to the thread's view; the table keeps the earliest place noted. So once
// every occurrence before a place has been met, whether a name appears first
// there is one look at its record, and a pass in order on one thread numbers
// the names as a one-thread walk meets them, without a look-up of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hashing.h"
#include "large_array.h"
#include "parallel_for.h"
#include "run_context.h"
#include "thread_wait.h"

namespace gamebase {

/// A name as the tables look it up: its bytes (no zero byte among them), its
/// length and hash, and its first sixteen bytes zero-padded, as two words.
struct NameKey {
  uint64_t head[2];
  const char* bytes;
  uint32_t length;
  uint32_t hash;
};

namespace name_detail {
// masks[n] keeps the first n bytes of a 16-byte head, as two words.
struct HeadMasks {
  uint64_t mask[17][2];
};
constexpr HeadMasks makeHeadMasks() {
  HeadMasks masks{};
  for (int n = 0; n <= 16; ++n)
    for (int b = 0; b < n; ++b) masks.mask[n][b / 8] |= uint64_t(0xFF) << (8 * (b % 8));
  return masks;
}
inline constexpr HeadMasks kHeadMasks = makeHeadMasks();

// The hash of a name from its head and length, with the words after its
// first sixteen bytes folded in by `hashTail`.
uint64_t hashTail(uint64_t h, const char* bytes, uint32_t length);
using gamebase::finishHash;
inline uint64_t hashHead(uint64_t w0, uint64_t w1, uint32_t length) {
  return (w0 ^ length) * kGoldenMultiplier + w1 * kSecondWordMultiplier;
}

// The hash of a name of 1 to 15 bytes from its head alone: its length is
// where the zero padding begins.
inline uint32_t shortHash(const uint64_t head[2]) {
  uint32_t length;
  if constexpr (std::endian::native == std::endian::little) {
    length = head[1] ? 8 + unsigned(71 - __builtin_clzll(head[1])) / 8
                     : unsigned(71 - __builtin_clzll(head[0])) / 8;
  } else {
    char bytes[16];
    std::memcpy(bytes, head, 16);
    length = uint32_t(strnlen(bytes, 16));
  }
  return finishHash(hashHead(head[0], head[1], length));
}
}  // namespace name_detail

/// The key of the `length` bytes at `bytes`. Sixteen bytes from `bytes` on
/// must be readable (a PlayersText buffer leaves that room); those past the
/// name count for nothing.
inline NameKey nameKey(const char* bytes, uint32_t length) {
  const uint64_t* mask = name_detail::kHeadMasks.mask[length < 16 ? length : 16];
  uint64_t w0, w1;
  std::memcpy(&w0, bytes, 8);
  std::memcpy(&w1, bytes + 8, 8);
  w0 &= mask[0];
  w1 &= mask[1];
  uint64_t h = name_detail::hashHead(w0, w1, length);
  if (length > 16) h = name_detail::hashTail(h, bytes, length);
  return NameKey{{w0, w1}, bytes, length, name_detail::finishHash(h)};
}

/// The run's record of one name. It stays where it is, and its bytes as
/// they are, for the table's life.
class NameRecord {
 public:
  std::string_view name() const { return {text(), length_}; }
  /// The name's bytes, ended by a zero byte.
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  /// The name's number (0, 1, ... in the order of first appearance), once
  /// the pass in order has given it one.
  uint32_t number() const { return number_; }

 private:
  friend class NameTable;
  uint64_t first_;  // the earliest place noted; read and lowered atomically
  uint32_t number_;
  uint32_t length_;
};
static_assert(sizeof(NameRecord) % 8 == 0);

class NameTable {
 public:
  NameTable();
  ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  /// On one thread, in rising order of place, once every occurrence before
  /// `place` has been met: gives the record's name the next number when
  /// `place` is where it appears first. Returns whether it did.
  bool numberIfFirst(NameRecord& record, uint64_t place);

  /// How many names have a number so far.
  uint32_t numbered() const { return numbered_; }
  /// How many names the table holds; only while no thread notes names.
  uint32_t size() const;
  bool outOfMemory() const;

 private:
  template <class Value>
  friend class NameView;
  /// From any thread: the record of the key's name, entered when it is new,
  /// its first place lowered to `place` when that is earlier. `earliest`
  /// tells whether `place` is the earliest place noted for the name so far:
  /// when it is not, it never will be. nullptr, and outOfMemory() from then
  /// on, when a new name's record could not be had.
  NameRecord* note(const NameKey& key, uint64_t place, bool& earliest);

  struct Shard;
  NameRecord* findOrEnter(Shard& shard, const NameKey& key, uint64_t place);
  bool growSlots(Shard& shard);
  NameRecord* store(Shard& shard, const NameKey& key, uint64_t place);

  LargeBlock room_;  // every shard's first slots and records, side by side
  std::unique_ptr<Shard[]> shards_;
  uint32_t numbered_ = 0;
  bool outOfMemory_ = false;  // read and set atomically
};

template <class Value>
class NameViews;

/// One thread's names, each with a Value of the thread's own: a trivially
/// copyable type whose value-initialised form is the value of a name just met.
/// Names of 1 to 15 bytes, nearly all as a rule, sit whole in the 16-byte
/// heads of an open table of entries beside their values, so that a look-up
/// mostly touches one entry; the empty name and longer ones go to a second
/// table, the rest of their bytes compared with the record's.
template <class Value>
class alignas(64) NameView {
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

 public:
  /// A view that notes new names in `table`. Its first memory is `room`:
  /// kRoomBytes zero bytes, 64-byte aligned, that outlive the view (its
  /// NameViews gives it).
  NameView(NameTable& table, void* room);
  NameView(const NameView&) = delete;
  NameView& operator=(const NameView&) = delete;

  /// Starts loading the entry where a look-up of the key's name begins.
  void prefetch(const NameKey& key) const { __builtin_prefetch(&short_[key.hash & shortMask_]); }

  /// The thread's value for the key's name. A name new to the view is noted
  /// in the table at `place`; `firstHere` is then its record when `place` is
  /// the earliest place noted for the name so far (the name may appear first
  /// there), and otherwise nullptr. nullptr, with outOfMemory(), when a new
  /// name could not be entered.
  Value* meet(const NameKey& key, uint64_t place, NameRecord*& firstHere) {
    firstHere = nullptr;
    if (key.length - 1u < 15u) {
      for (uint32_t s = key.hash & shortMask_;; s = (s + 1) & shortMask_) {
        ShortEntry& entry = short_[s];
        // Names hold no zero byte, so the zero-padded heads of two names
        // below 16 bytes are equal only when the names are, and a used
        // entry's first byte is not zero.
        if (entry.head[0] == key.head[0] && entry.head[1] == key.head[1]) return &entry.value;
        if (entry.head[0] == 0) return enterShort(key, s, place, firstHere);
      }
    }
    return meetLong(key, place, firstHere);
  }

  /// How many names the view holds.
  uint32_t size() const { return shortSize_ + longSize_; }
  bool outOfMemory() const { return failed_; }

 private:
  friend class NameViews<Value>;
  // Room for some 13,000 short names and 3,000 others before either table
  // grows (at four fifths and three quarters full).
  static constexpr uint32_t kFirstShort = 1u << 14;
  static constexpr uint32_t kFirstLong = 1u << 12;

  /// Calls `visit(slot, hash)` for the slot of every name in the view
  /// (short slots from 0, long ones from kLongSlot on), with its hash.
  template <class Visit>
  void forEachSlot(Visit&& visit) const;
  static constexpr uint32_t kLongSlot = 1u << 31;
  const NameRecord& recordAt(uint32_t slot) const {
    return slot < kLongSlot ? *shortRecords_[slot] : *longRecords_[slot - kLongSlot];
  }
  const Value& valueAt(uint32_t slot) const {
    return slot < kLongSlot ? short_[slot].value : long_[slot - kLongSlot].value;
  }

  // Entries of a power-of-two size no larger than a cache line are aligned
  // to it, so that none straddles two lines.
  static constexpr size_t entryAlignment(size_t size) {
    return size <= 64 && (size & (size - 1)) == 0 ? size : 8;
  }
  struct alignas(entryAlignment(16 + sizeof(Value))) ShortEntry {
    uint64_t head[2];
    Value value;
  };
  struct LongEntry {
    uint64_t head[2];
    uint32_t hash;
    uint32_t length;
    Value value;
  };
  static constexpr size_t shortBytes(uint32_t slots) {
    return size_t(slots) * (sizeof(ShortEntry) + sizeof(NameRecord*));
  }
  static constexpr size_t longBytes(uint32_t slots) {
    return size_t(slots) * (sizeof(LongEntry) + sizeof(NameRecord*));
  }

  static constexpr size_t kRoomBytes =
      (shortBytes(kFirstShort) + longBytes(kFirstLong) + 63) & ~size_t(63);

  void placeShort(void* at, uint32_t slots);
  void placeLong(void* at, uint32_t slots);
  Value* enterShort(const NameKey& key, uint32_t s, uint64_t place, NameRecord*& firstHere);
  Value* meetLong(const NameKey& key, uint64_t place, NameRecord*& firstHere);
  NameRecord* note(const NameKey& key, uint64_t place, NameRecord*& firstHere);
  bool growShort();
  bool growLong();

  NameTable& table_;
  ShortEntry* short_ = nullptr;  // free while the head is zero
  NameRecord** shortRecords_ = nullptr;
  uint32_t shortMask_ = 0;
  uint32_t shortSize_ = 0;
  LongEntry* long_ = nullptr;  // free while the record is null
  NameRecord** longRecords_ = nullptr;
  uint32_t longMask_ = 0;
  uint32_t longSize_ = 0;
  bool failed_ = false;
  LargeBlock shortBlock_;  // the short table once it outgrows the room
  LargeBlock longBlock_;   // the long table once it outgrows the room
};

/// The views of the threads of one or more scans, one per worker index, kept
/// for the whole run, and their one combination at its end.
template <class Value>
class NameViews {
 public:
  explicit NameViews(NameTable& table) : table_(table) {}

  /// On the calling thread, before a scan on `workers` threads: makes the
  /// views it lacks, their first memory in one block. False when that block
  /// cannot be had.
  bool prepare(unsigned workers);
  NameView<Value>& operator[](unsigned worker) { return *views_[worker]; }
  /// Whether a view or the table ran out of memory for a new name.
  bool outOfMemory() const;

  /// Once the scans are done: calls `combine(record, value)` for every name
  /// of every view with that view's value, on the context's threads, never
  /// on two threads at once for one name; then ends the views. False, with
  /// nothing combined, when the working memory (4 bytes per name of each
  /// view) cannot be had.
  template <class Combine>
  bool combine(RunContext& context, Combine&& combine);

 private:
  NameTable& table_;
  std::vector<LargeBlock> rooms_;
  std::vector<std::unique_ptr<NameView<Value>>> views_;
};

// ---- NameView

template <class Value>
NameView<Value>::NameView(NameTable& table, void* room) : table_(table) {
  char* at = static_cast<char*>(room);
  placeShort(at, kFirstShort);
  placeLong(at + shortBytes(kFirstShort), kFirstLong);
}

template <class Value>
void NameView<Value>::placeShort(void* at, uint32_t slots) {
  short_ = static_cast<ShortEntry*>(at);
  shortRecords_ = reinterpret_cast<NameRecord**>(short_ + slots);
  shortMask_ = slots - 1;
}

template <class Value>
void NameView<Value>::placeLong(void* at, uint32_t slots) {
  long_ = static_cast<LongEntry*>(at);
  longRecords_ = reinterpret_cast<NameRecord**>(long_ + slots);
  longMask_ = slots - 1;
}

template <class Value>
NameRecord* NameView<Value>::note(const NameKey& key, uint64_t place, NameRecord*& firstHere) {
  bool earliest = false;
  NameRecord* record = table_.note(key, place, earliest);
  if (!record) failed_ = true;
  if (earliest) firstHere = record;
  return record;
}

template <class Value>
Value* NameView<Value>::enterShort(const NameKey& key, uint32_t s, uint64_t place,
                                   NameRecord*& firstHere) {
  // Grown before the entry is made, so that a table that cannot grow is
  // never filled beyond four fifths.
  if (uint64_t(shortSize_ + 1) * 5 > (uint64_t(shortMask_) + 1) * 4) {
    if (failed_ || !growShort()) {
      failed_ = true;
      return nullptr;
    }
    for (s = key.hash & shortMask_; short_[s].head[0] != 0;) s = (s + 1) & shortMask_;
  }
  NameRecord* record = note(key, place, firstHere);
  if (!record) return nullptr;
  ShortEntry& entry = short_[s];
  entry.head[0] = key.head[0];
  entry.head[1] = key.head[1];
  entry.value = Value{};
  shortRecords_[s] = record;
  ++shortSize_;
  return &entry.value;
}

template <class Value>
bool NameView<Value>::growShort() {
  const uint32_t slots = (shortMask_ + 1) * 2;
  LargeBlock block;
  if (!block.allocate(shortBytes(slots))) return false;
  const ShortEntry* old = short_;
  NameRecord* const* oldRecords = shortRecords_;
  const uint32_t oldSlots = shortMask_ + 1;
  placeShort(block.data(), slots);
  for (uint32_t o = 0; o < oldSlots; ++o) {
    if (old[o].head[0] == 0) continue;
    uint32_t s = name_detail::shortHash(old[o].head) & shortMask_;
    while (short_[s].head[0] != 0) s = (s + 1) & shortMask_;
    short_[s] = old[o];
    shortRecords_[s] = oldRecords[o];
  }
  shortBlock_ = std::move(block);  // the old table goes, unless it is the room
  return true;
}

template <class Value>
Value* NameView<Value>::meetLong(const NameKey& key, uint64_t place, NameRecord*& firstHere) {
  uint32_t s = key.hash & longMask_;
  for (; longRecords_[s] != nullptr; s = (s + 1) & longMask_) {
    LongEntry& entry = long_[s];
    if (entry.hash == key.hash && entry.length == key.length && entry.head[0] == key.head[0] &&
        entry.head[1] == key.head[1] &&
        (key.length <= 16 ||
         std::memcmp(longRecords_[s]->text() + 16, key.bytes + 16, key.length - 16) == 0))
      return &entry.value;
  }
  if (uint64_t(longSize_ + 1) * 4 > (uint64_t(longMask_) + 1) * 3) {
    if (failed_ || !growLong()) {
      failed_ = true;
      return nullptr;
    }
    for (s = key.hash & longMask_; longRecords_[s] != nullptr;) s = (s + 1) & longMask_;
  }
  NameRecord* record = note(key, place, firstHere);
  if (!record) return nullptr;
  LongEntry& entry = long_[s];
  entry.head[0] = key.head[0];
  entry.head[1] = key.head[1];
  entry.hash = key.hash;
  entry.length = key.length;
  entry.value = Value{};
  longRecords_[s] = record;
  ++longSize_;
  return &entry.value;
}

template <class Value>
bool NameView<Value>::growLong() {
  const uint32_t slots = (longMask_ + 1) * 2;
  LargeBlock block;
  if (!block.allocate(longBytes(slots))) return false;
  const LongEntry* old = long_;
  NameRecord* const* oldRecords = longRecords_;
  const uint32_t oldSlots = longMask_ + 1;
  placeLong(block.data(), slots);
  for (uint32_t o = 0; o < oldSlots; ++o) {
    if (oldRecords[o] == nullptr) continue;
    uint32_t s = old[o].hash & longMask_;
    while (longRecords_[s] != nullptr) s = (s + 1) & longMask_;
    long_[s] = old[o];
    longRecords_[s] = oldRecords[o];
  }
  longBlock_ = std::move(block);
  return true;
}

template <class Value>
template <class Visit>
void NameView<Value>::forEachSlot(Visit&& visit) const {
  for (uint32_t s = 0; s <= shortMask_; ++s) {
    if (short_[s].head[0] != 0) visit(s, name_detail::shortHash(short_[s].head));
  }
  for (uint32_t s = 0; s <= longMask_; ++s)
    if (longRecords_[s] != nullptr) visit(kLongSlot + s, long_[s].hash);
}

// ---- NameViews

template <class Value>
bool NameViews<Value>::prepare(unsigned workers) {
  if (workers <= views_.size()) return true;
  const size_t more = workers - views_.size();
  LargeBlock room;
  if (!room.allocate(more * NameView<Value>::kRoomBytes)) return false;
  char* at = static_cast<char*>(room.data());
  for (size_t k = 0; k < more; ++k, at += NameView<Value>::kRoomBytes)
    views_.push_back(std::make_unique<NameView<Value>>(table_, at));
  rooms_.push_back(std::move(room));
  return true;
}

template <class Value>
bool NameViews<Value>::outOfMemory() const {
  if (table_.outOfMemory()) return true;
  for (const auto& view : views_)
    if (view->outOfMemory()) return true;
  return false;
}

namespace name_detail {
// The part that combines the name of `hash`: the same for one name in
// every view.
inline unsigned partOf(uint32_t hash, unsigned parts) {
  return unsigned((uint64_t(hash) * parts) >> 32);
}
}  // namespace name_detail

template <class Value>
template <class Combine>
bool NameViews<Value>::combine(RunContext& context, Combine&& combine) {
  const unsigned parts = context.threads();
  const size_t views = views_.size();
  // starts[v][p]: where part p's slots of view v begin in `slots`;
  // starts[v][parts] is where they end. `at` is the fill's cursor.
  std::vector<std::vector<size_t>> starts(views, std::vector<size_t>(parts + 1, 0));
  std::vector<std::vector<size_t>> at(views, std::vector<size_t>(parts, 0));
  size_t all = 0;
  for (size_t v = 0; v < views; ++v) all += views_[v]->size();
  LargeArray<uint32_t> slots;
  if (!slots.allocateUninitialized(all, &context.memory())) return false;
  // Each view's slots are put in order of part on the thread that filled the
  // view (its worker index); then
  // each part takes its slots of every view, so that a name is combined on
  // one thread only, with the values of the views in view order.
  forEachPart(context, unsigned(views), [&](unsigned v) {
    std::vector<size_t>& start = starts[v];
    views_[v]->forEachSlot(
        [&](uint32_t, uint32_t hash) { ++start[name_detail::partOf(hash, parts) + 1]; });
    size_t base = 0;
    for (size_t u = 0; u < v; ++u) base += views_[u]->size();
    start[0] = base;
    for (unsigned p = 0; p < parts; ++p) {
      start[p + 1] += start[p];
      at[v][p] = start[p];
    }
    views_[v]->forEachSlot([&](uint32_t slot, uint32_t hash) {
      slots[at[v][name_detail::partOf(hash, parts)]++] = slot;
    });
  });
  forEachPart(context, parts, [&](unsigned p) {
    for (size_t v = 0; v < views; ++v) {
      const NameView<Value>& view = *views_[v];
      for (size_t k = starts[v][p]; k < starts[v][p + 1]; ++k)
        combine(view.recordAt(slots[k]), view.valueAt(slots[k]));
    }
  });
  views_.clear();
  rooms_.clear();
  return true;
}

}  // namespace gamebase
