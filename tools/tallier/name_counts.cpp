#include "name_counts.h"

#include <cstddef>
#include <cstring>

namespace tallier {

namespace {

// The names' bytes are kept in blocks of 32 bytes per slot the table starts
// with: a table that never grows asks for memory once.
constexpr size_t kBlockBytesPerSlot = 32;

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

uint32_t hashName(const char* bytes, uint32_t length) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  uint32_t p = 0;
  for (; p + 8 <= length; p += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + p, 8);
    h = mix(h ^ word);
  }
  if (p < length) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + p, length - p);
    h = mix(h ^ word);
  }
  return uint32_t(mix(h));
}

bool splitPlayers(const char* text, uint32_t length, NameKey& white, NameKey& black) {
  // Texts are short: one pass for the first '-' and the first zero byte.
  uint32_t dash = length;
  uint32_t end = 0;
  for (; end < length; ++end) {
    const char c = text[end];
    if (c == 0) break;
    if (c == '-' && dash == length) dash = end;
  }
  if (dash >= end) return false;
  white = nameKey(text, dash);
  black = nameKey(text + dash + 1, end - dash - 1);
  return true;
}

size_t NameCounts::roomBytes(uint32_t capacity) {
  return size_t(capacity) * (sizeof(uint64_t) + kBlockBytesPerSlot) +
         size_t(capacity / 2) * sizeof(Record*);
}

NameCounts::NameCounts(uint32_t capacity, void* room)
    : mask_(capacity - 1),
      blockBytes_(capacity * kBlockBytesPerSlot) {
  if (!room) {
    ownRoom_.reset(new char[roomBytes(capacity)]);
    std::memset(ownRoom_.get(), 0, size_t(capacity) * sizeof(uint64_t));
    room = ownRoom_.get();
  }
  // The room holds the slots, the first records' numbers and the first
  // block of names, in that order.
  slots_ = static_cast<uint64_t*>(room);
  Record** const entries = reinterpret_cast<Record**>(slots_ + capacity);
  entries_.start(entries, capacity / 2);
  free_ = reinterpret_cast<char*>(entries + capacity / 2);
  room_ = blockBytes_;
}

namespace {
// User-space addresses fit in 48 bits, which leaves 16 for a piece of the
// hash that rules out most other names without a look at their record.
constexpr uint64_t kAddressBits = (uint64_t(1) << 48) - 1;
uint64_t tagOf(uint32_t hash) { return uint64_t(hash >> 16) << 48; }
}  // namespace

uint32_t NameCounts::intern(const NameKey& key, bool& added) {
  const uint64_t tag = tagOf(key.hash);
  uint32_t s = key.hash & mask_;
  for (;; s = (s + 1) & mask_) {
    const uint64_t slot = slots_[s];
    if (slot == 0) break;
    if ((slot & ~kAddressBits) != tag) continue;
    const Record* r = reinterpret_cast<const Record*>(slot & kAddressBits);
    if (r->hash == key.hash && r->length == key.length &&
        std::memcmp(r->text(), key.bytes, key.length) == 0) {
      added = false;
      return r->id;
    }
  }
  added = true;
  Record* record = store(key);
  record->id = entries_.size();
  entries_.push(record);
  if (uint64_t(entries_.size()) * 2 > uint64_t(mask_) + 1)
    grow();
  else
    slots_[s] = tag | reinterpret_cast<uintptr_t>(record);
  return record->id;
}

void NameCounts::place(const Record* record) {
  uint32_t s = record->hash & mask_;
  while (slots_[s] != 0) s = (s + 1) & mask_;
  slots_[s] = tagOf(record->hash) | reinterpret_cast<uintptr_t>(record);
}

void NameCounts::grow() {
  const size_t count = (size_t(mask_) + 1) * 2;
  ownSlots_.reset(new uint64_t[count]());
  slots_ = ownSlots_.get();
  mask_ = uint32_t(count - 1);
  for (uint32_t id = 0; id < entries_.size(); ++id) place(entries_[id]);
}

NameCounts::Record* NameCounts::store(const NameKey& key) {
  // Records start on 8-byte boundaries.
  const size_t need = (offsetof(Record, name) + key.length + 1 + 7) & ~size_t(7);
  if (need > room_) {
    const size_t size = need > blockBytes_ ? need : blockBytes_;
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    free_ = blocks_.back().get();
    room_ = size;
  }
  Record* record = reinterpret_cast<Record*>(free_);
  record->tally = PlayerTally{};
  record->first = UINT64_MAX;
  record->entry = UINT32_MAX;
  record->hash = key.hash;
  record->length = key.length;
  char* name = free_ + offsetof(Record, name);
  std::memcpy(name, key.bytes, key.length);
  name[key.length] = 0;
  free_ += need;
  room_ -= need;
  return record;
}

}  // namespace tallier
