// The per-game work of the player count, made cheap: a table of names with
// their counters for one thread, laid out so that a look-up mostly touches
// one small slot and one 32-byte entry that holds the name's first 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "header.h"
#include "large_array.h"
#include "name_counts.h"
#include "player_table.h"
#include "players_text.h"

namespace tallier {

using gamebase::PlayersText;
using gamebase::readPlayers;

/// A name to look up: its first 16 bytes zero-padded, as two words, with
/// its bytes, length and hash.
struct NameProbe {
  uint64_t head[2];
  const char* bytes;
  uint32_t length;
  uint32_t hash;
};

namespace detail {
// [n] keeps the low n bytes of a 16-byte head, as two words.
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
// The hash of the words of a name after its first 16 bytes.
uint64_t hashTail(uint64_t h, const char* bytes, uint32_t length);
}  // namespace detail

/// Makes the probe for the `length` bytes at `bytes`; at least 16 bytes
/// from `bytes` on must be readable.
inline NameProbe probeName(const char* bytes, uint32_t length) {
  const uint64_t* mask = detail::kHeadMasks.mask[length < 16 ? length : 16];
  uint64_t w0, w1;
  std::memcpy(&w0, bytes, 8);
  std::memcpy(&w1, bytes + 8, 8);
  w0 &= mask[0];
  w1 &= mask[1];
  uint64_t h = (w0 ^ length) * 0x9E3779B97F4A7C15ull + w1 * 0xC2B2AE3D27D4EB4Full;
  if (length > 16) h = detail::hashTail(h, bytes, length);
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return NameProbe{{w0, w1}, bytes, length, uint32_t(h)};
}

/// A name of a ThreadCounts table as the other threads may see it: its
/// bytes never move nor change once entered.
struct NameHead {
  uint32_t id;      // the entry number in the table that entered it
  uint32_t length;
  // The run's shared record of the name, set by the thread that owns the
  // table once it has noted the name there.
  NameRecord* shared;
  /// The zero-terminated name, right after this head.
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

/// Which counter of a name a game's outcome raises.
enum CounterIndex : unsigned { kWins = 0, kLosses = 1, kDraws = 2, kOthers = 3 };

/// The counters a game's result code raises for White and for Black: the
/// outcomes outcomesOf gives.
struct GameCounters {
  unsigned white;
  unsigned black;
};
inline GameCounters countersOf(unsigned result) {
  switch (result) {
    case 2: return {kWins, kLosses};
    case 1: return {kDraws, kDraws};
    case 0: return {kLosses, kWins};
    default: return {kOthers, kOthers};
  }
}

/// The names one thread meets with their counters. Names of 1 to 15 bytes,
/// nearly all of them, sit whole in the 32-byte entries of an open table,
/// so that a look-up mostly touches one cache line; the empty name and
/// names of 16 bytes or more go through slots to entries that hold their
/// first 16 bytes, the rest compared against their stored copy.
class ThreadCounts {
 public:
  /// A table whose first memory (its first slots, entry list and block of
  /// names: firstTableBytes() zero bytes, 32-byte aligned, that outlive the
  /// table) is `room`; without room it takes a block of its own.
  explicit ThreadCounts(void* room = nullptr);
  /// The bytes of a table's first memory.
  static size_t firstTableBytes();
  ThreadCounts(const ThreadCounts&) = delete;
  ThreadCounts& operator=(const ThreadCounts&) = delete;
  ThreadCounts(ThreadCounts&&) = default;

  /// Starts loading where a look-up of a short name with `hash` begins.
  void prefetch(uint32_t hash) const { __builtin_prefetch(&short_[hash & shortMask_]); }

  /// Raises counter `counter` of the probe's name. A name new to the table
  /// gets the next entry number, zero counters and a stored copy, which is
  /// returned; otherwise nullptr.
  NameHead* count(const NameProbe& probe, unsigned counter) {
    if (probe.length - 1u < 15u) {
      Entry* table = short_;
      for (uint32_t s = probe.hash & shortMask_;; s = (s + 1) & shortMask_) {
        Entry& entry = table[s];
        // Names hold no zero byte: zero-padded heads below 16 bytes are
        // equal only for equal names, and a used entry's first byte is
        // not zero.
        if (entry.head[0] == probe.head[0] && entry.head[1] == probe.head[1]) {
          ++entry.counts[counter];
          return nullptr;
        }
        if (entry.head[0] == 0) return addShort(probe, s, counter);
      }
    }
    return countOther(probe, counter);
  }

  /// How many names the table holds.
  uint32_t size() const { return heads_.size(); }
  /// The stored name of entry `id`; it stays where it is for the table's life.
  const NameHead* head(uint32_t id) const { return heads_[id]; }
  /// Calls `f(id, tally)` for every entry, in no particular order.
  template <class F>
  void forEach(F&& f) const {
    for (size_t s = 0; s <= shortMask_; ++s)
      if (short_[s].head[0] != 0) f(shortIds_[s], tallyOf(short_[s]));
    for (const OtherEntry& e : others_) f(e.name->id, tallyOf(e.entry));
  }

 private:
  struct alignas(32) Entry {
    uint64_t head[2];
    uint32_t counts[4];
  };
  static PlayerTally tallyOf(const Entry& e) {
    return PlayerTally{e.counts[kWins], e.counts[kLosses], e.counts[kDraws], e.counts[kOthers]};
  }

  // A name of the other kind: its next 16 bytes (zero-padded) and length
  // beside the entry, so that names up to 32 bytes are compared without a
  // look at their stored copy.
  struct alignas(64) OtherEntry {
    Entry entry;
    uint64_t more[2];
    uint32_t length;
    NameHead* name;
  };

  // Points short_ and shortIds_ at `room`, or at fresh zeroed room, for
  // `capacity` names.
  void allocateShort(uint32_t capacity, void* room = nullptr);
  NameHead* addShort(const NameProbe& probe, uint32_t s, unsigned counter);
  void growShort();
  NameHead* countOther(const NameProbe& probe, unsigned counter);
  void growOthers();
  NameHead* store(const NameProbe& probe);

  // Short names: an entry is free while its head is zero; shortIds_ holds
  // the entry number of each used one. Both live in one block taken from
  // the system at 2 MiB or more, so that it can be a single huge page.
  gamebase::LargeBlock shortBlock_;
  Entry* short_ = nullptr;
  uint32_t* shortIds_ = nullptr;
  uint32_t shortMask_ = 0;
  uint32_t shortSize_ = 0;
  // The other names: entries in the order entered, found through open
  // slots that hold the hash in the high 32 bits and the index into
  // others_ plus 1 in the low ones (0 for a free slot).
  std::vector<OtherEntry> others_;
  std::vector<uint64_t> otherSlots_;
  uint32_t otherMask_;

  // The first memory when no room was given.
  gamebase::LargeBlock roomBlock_;
  // The stored names in the order entered, first in the room.
  PointerList<NameHead> heads_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t room_ = 0;
};

}  // namespace tallier
