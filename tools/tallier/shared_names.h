// The names of a whole run, shared by the threads that count games: each
// thread enters the names that are new to it, with the place where it met
// them, and the table keeps for every name the earliest such place. Once
// every game before a place has been counted, whether a name appears first
// there is one look at its record, which is what lets the ordered pass number
// names in the order of their first appearance without a table look-up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "large_array.h"

#include "name_counts.h"
#include "thread_wait.h"

namespace tallier {

class SharedNames {
 public:
  SharedNames();

  /// Finds or enters the name (its `length` bytes at `bytes`, with `hash`
  /// the same for equal names) and lowers its first place to `place` when
  /// that is earlier. Sets `earliest` to whether `place` is the earliest
  /// noted so far: when it is not, it never will be. Safe to call from
  /// several threads at once. The record stays where it is for the table's
  /// life.
  NameRecord* note(const char* bytes, uint32_t length, uint32_t hash, uint64_t place,
                   bool& earliest);

  /// The earliest place noted for the record's name so far.
  static uint64_t firstPlace(const NameRecord& record) {
    // atomic_ref of a const object is not C++20; the load changes nothing.
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(record.first))
        .load(std::memory_order_relaxed);
  }

  /// Calls `f(record)` for every name, shard by shard; only while no thread
  /// notes names.
  template <class F>
  void forEach(F&& f) {
    forEachInShare(0, 1, f);
  }
  /// The same for share `share` of `shares` (a name is in one share only),
  /// so that several threads can go through the names together.
  template <class F>
  void forEachInShare(unsigned share, unsigned shares, F&& f) {
    for (size_t s = share; s < shards_.size(); s += shares)
      for (uint32_t id = 0; id < shards_[s].names->size(); ++id)
        f(const_cast<NameRecord&>(*shards_[s].names->record(id)));
  }

 private:
  // Every thread notes every name new to it, most of them at the start of
  // the scan: with 64 shards two threads seldom want the same lock, where
  // with 16 they waited on each other some thousand times a run. Still,
  // with a lock that sleeps at once, threads slept on these locks some five
  // hundred times a run, each waking later than the section took; so a
  // thread that finds its shard held spins first.
  static constexpr unsigned kShardBits = 6;
  static constexpr uint32_t kShardCapacity = 1u << 9;
  struct Shard {
    gamebase::SpinningLock lock;
    std::optional<NameCounts> names;
  };
  // The shards' first memory, side by side in one block: separate small
  // blocks, each faulted in page by page on the thread that starts the run,
  // cost more than the few huge pages of one.
  gamebase::LargeBlock room_;
  std::array<Shard, size_t(1) << kShardBits> shards_;
};

}  // namespace tallier
