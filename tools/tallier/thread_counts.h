// The per-game work of the player count, made cheap: the players text of a
// game descrambled without the rest of the text, and a table of names with
// their counters for one thread, laid out so that a look-up mostly touches
// one small slot and one 32-byte entry that holds the name's first 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "header.h"
#include "player_table.h"

namespace tallier {

/// The players text of one game, descrambled into a buffer of its own, and
/// where its two names lie in it.
struct PlayersText {
  // The text's bytes, then room so that 16-byte loads from any name's start
  // stay inside the buffer. Bytes past the text are not part of any name.
  alignas(16) char bytes[96];
  uint32_t whiteLength = 0;
  uint32_t blackStart = 0;
  uint32_t blackLength = 0;
};

/// Descrambles the players part of a stored game text (its first
/// playersLength bytes; the source after it is left alone) and splits it as
/// splitPlayers does: false when it has no '-' before its end. `stored`
/// points at the text just after the header; `available` bytes may be read
/// from it (at least the text length).
bool readPlayers(const gamebase::GameHeader& header, const uint8_t* stored, size_t available,
                 PlayersText& out);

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

class ThreadCounts {
 public:
  ThreadCounts();
  ThreadCounts(const ThreadCounts&) = delete;
  ThreadCounts& operator=(const ThreadCounts&) = delete;
  ThreadCounts(ThreadCounts&&) = default;

  /// Starts loading the slot where a look-up of `hash` begins.
  void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  /// The entry number of the probe's name; a new name gets the next number,
  /// zero counters and a stored copy, and sets `added`.
  uint32_t intern(const NameProbe& probe, bool& added) {
    uint32_t s = probe.hash & mask_;
    for (;; s = (s + 1) & mask_) {
      const uint64_t slot = slots_[s];
      if (slot == 0) break;
      if (uint32_t(slot >> 32) != probe.hash) continue;
      const uint32_t id = uint32_t(slot) - 1;
      const Entry& entry = entries_[id];
      // Names hold no zero byte: below 16 bytes, the zero-padded heads are
      // equal only for names of the same length.
      if (entry.head[0] == probe.head[0] && entry.head[1] == probe.head[1] &&
          (probe.length < 16 || sameTail(id, probe))) {
        added = false;
        return id;
      }
    }
    added = true;
    return add(probe, s);
  }

  /// Raises counter `counter` of entry `id`.
  void count(uint32_t id, unsigned counter) { ++entries_[id].counts[counter]; }

  uint32_t size() const { return uint32_t(entries_.size()); }
  PlayerTally tally(uint32_t id) const;
  /// The stored name of entry `id`; it stays where it is for the table's life.
  const NameHead* head(uint32_t id) const { return heads_[id]; }

 private:
  struct alignas(32) Entry {
    uint64_t head[2];
    uint32_t counts[4];
  };

  bool sameTail(uint32_t id, const NameProbe& probe) const;
  // Enters the probe's name into free slot `s`.
  uint32_t add(const NameProbe& probe, uint32_t s);
  void grow();
  const NameHead* store(const NameProbe& probe, uint32_t id);

  std::vector<Entry> entries_;
  std::vector<const NameHead*> heads_;
  // Open addressing: the hash in the high 32 bits, the entry number plus 1
  // in the low ones; 0 for a free slot.
  std::vector<uint64_t> slots_;
  uint32_t mask_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t room_ = 0;
};

}  // namespace tallier
