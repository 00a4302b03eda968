#include "shared_names.h"

#include <mutex>

namespace tallier {

SharedNames::SharedNames() {
  const size_t bytes = NameCounts::roomBytes(kShardCapacity);
  const bool together = room_.allocate(bytes * shards_.size());
  for (size_t s = 0; s < shards_.size(); ++s)
    shards_[s].names.emplace(kShardCapacity,
                             together ? static_cast<char*>(room_.data()) + s * bytes : nullptr);
}

NameRecord* SharedNames::note(const char* bytes, uint32_t length, uint32_t hash, uint64_t place,
                              bool& earliest) {
  Shard& shard = shards_[hash >> (32 - kShardBits)];
  NameRecord* record;
  {
    std::lock_guard guard(shard.lock);
    bool added;
    const uint32_t id = shard.names->intern(NameKey{bytes, length, hash}, added);
    record = const_cast<NameRecord*>(shard.names->record(id));
  }
  // The place only ever falls; a thread that meets the name later in the
  // games than another leaves it alone.
  std::atomic_ref<uint64_t> first(record->first);
  uint64_t seen = first.load(std::memory_order_relaxed);
  while (place < seen && !first.compare_exchange_weak(seen, place, std::memory_order_relaxed)) {
  }
  earliest = place <= seen;
  return record;
}

}  // namespace tallier
