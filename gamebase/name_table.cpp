#include "name_table.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace gamebase {

namespace name_detail {
uint64_t hashTail(uint64_t h, const char* bytes, uint32_t length) {
  for (uint32_t p = 16; p < length; p += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + p, length - p < 8 ? length - p : 8);
    h = (h ^ (h >> 29) ^ word) * kMixMultiplier;
  }
  return h;
}
}  // namespace name_detail

namespace {
// The table is cut by the top bits of the hash into shards with a lock of
// their own: the threads note most names at the start of a scan, all at
// once, and with this many shards two of them seldom want the same one.
constexpr unsigned kShardBits = 6;
constexpr unsigned kShards = 1u << kShardBits;
// Each shard starts with room for half as many names as it has slots, and
// their records, in the table's first block.
constexpr uint32_t kFirstSlots = 1u << 9;
constexpr size_t kFirstRecordBytes = size_t(kFirstSlots) * 32;
// Records of names past the first room go into blocks of this size.
constexpr size_t kRecordBlockBytes = size_t(64) << 10;

struct Slot {
  NameRecord* record;  // null while free
  uint32_t hash;
};

constexpr size_t kShardRoomBytes = size_t(kFirstSlots) * sizeof(Slot) + kFirstRecordBytes;
}  // namespace

struct alignas(64) NameTable::Shard {
  SpinningLock lock;
  Slot* slots = nullptr;
  uint32_t mask = 0;
  uint32_t size = 0;
  char* free = nullptr;  // where the next record goes, `room` bytes left
  size_t room = 0;
  Slot* ownSlots = nullptr;  // the slots once they outgrow the first room
  void* blocks = nullptr;    // record blocks, each starting with the one before
};

NameTable::NameTable() : shards_(new (std::nothrow) Shard[kShards]) {
  // Without shards every new name fails; without the first block the shards
  // start empty and take everything from the heap as they fill.
  if (!shards_ || !room_.allocate(kShards * kShardRoomBytes)) return;
  for (unsigned k = 0; k < kShards; ++k) {
    Shard& shard = shards_[k];
    char* at = static_cast<char*>(room_.data()) + k * kShardRoomBytes;
    shard.slots = reinterpret_cast<Slot*>(at);
    shard.mask = kFirstSlots - 1;
    shard.free = at + kFirstSlots * sizeof(Slot);
    shard.room = kFirstRecordBytes;
  }
}

NameTable::~NameTable() {
  for (unsigned k = 0; shards_ && k < kShards; ++k) {
    Shard& shard = shards_[k];
    std::free(shard.ownSlots);
    for (void* block = shard.blocks; block;) {
      void* before = *static_cast<void**>(block);
      std::free(block);
      block = before;
    }
  }
}

NameRecord* NameTable::note(const NameKey& key, uint64_t place, bool& earliest) {
  NameRecord* record = nullptr;
  if (shards_) {
    Shard& shard = shards_[key.hash >> (32 - kShardBits)];
    std::lock_guard guard(shard.lock);
    record = findOrEnter(shard, key, place);
  }
  earliest = false;
  if (!record) {
    std::atomic_ref<bool>(outOfMemory_).store(true, std::memory_order_relaxed);
    return nullptr;
  }
  // The place only ever falls: a thread that meets the name later in the
  // run than another leaves it alone.
  std::atomic_ref<uint64_t> first(record->first_);
  uint64_t seen = first.load(std::memory_order_relaxed);
  while (place < seen && !first.compare_exchange_weak(seen, place, std::memory_order_relaxed)) {
  }
  earliest = place <= seen;
  return record;
}

NameRecord* NameTable::findOrEnter(Shard& shard, const NameKey& key, uint64_t place) {
  if (shard.slots) {
    for (uint32_t s = key.hash & shard.mask; shard.slots[s].record; s = (s + 1) & shard.mask) {
      const Slot& slot = shard.slots[s];
      if (slot.hash == key.hash && slot.record->length_ == key.length &&
          std::memcmp(slot.record->text(), key.bytes, key.length) == 0)
        return slot.record;
    }
  }
  // Grown before the name is entered: the slots are never more than half
  // full, also when they cannot grow.
  if (uint64_t(shard.size + 1) * 2 > uint64_t(shard.mask) + 1 && !growSlots(shard))
    return nullptr;
  NameRecord* record = store(shard, key, place);
  if (!record) return nullptr;
  uint32_t s = key.hash & shard.mask;
  while (shard.slots[s].record) s = (s + 1) & shard.mask;
  shard.slots[s] = Slot{record, key.hash};
  ++shard.size;
  return record;
}

bool NameTable::growSlots(Shard& shard) {
  const uint32_t count = shard.slots ? (shard.mask + 1) * 2 : kFirstSlots;
  Slot* slots = static_cast<Slot*>(std::calloc(count, sizeof(Slot)));
  if (!slots) return false;
  const uint32_t mask = count - 1;
  for (uint32_t o = 0; shard.slots && o <= shard.mask; ++o) {
    const Slot& slot = shard.slots[o];
    if (!slot.record) continue;
    uint32_t s = slot.hash & mask;
    while (slots[s].record) s = (s + 1) & mask;
    slots[s] = slot;
  }
  std::free(shard.ownSlots);
  shard.ownSlots = slots;
  shard.slots = slots;
  shard.mask = mask;
  return true;
}

NameRecord* NameTable::store(Shard& shard, const NameKey& key, uint64_t place) {
  // Records start on 8-byte boundaries.
  const size_t need = (sizeof(NameRecord) + key.length + 1 + 7) & ~size_t(7);
  if (need > shard.room) {
    const size_t size = sizeof(void*) + (need > kRecordBlockBytes ? need : kRecordBlockBytes);
    void* block = std::malloc(size);
    if (!block) return nullptr;
    *static_cast<void**>(block) = shard.blocks;
    shard.blocks = block;
    shard.free = static_cast<char*>(block) + sizeof(void*);
    shard.room = size - sizeof(void*);
  }
  NameRecord* record = new (shard.free) NameRecord;
  record->first_ = place;
  record->number_ = UINT32_MAX;
  record->length_ = key.length;
  char* text = shard.free + sizeof(NameRecord);
  std::memcpy(text, key.bytes, key.length);
  text[key.length] = 0;
  shard.free += need;
  shard.room -= need;
  return record;
}

bool NameTable::numberIfFirst(NameRecord& record, uint64_t place) {
  if (std::atomic_ref<uint64_t>(record.first_).load(std::memory_order_relaxed) != place)
    return false;
  record.number_ = numbered_++;
  return true;
}

uint32_t NameTable::size() const {
  uint32_t names = 0;
  for (unsigned k = 0; shards_ && k < kShards; ++k) names += shards_[k].size;
  return names;
}

bool NameTable::outOfMemory() const {
  return std::atomic_ref<bool>(const_cast<bool&>(outOfMemory_)).load(std::memory_order_relaxed);
}

}  // namespace gamebase
