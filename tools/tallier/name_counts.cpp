#include "name_counts.h"

#include <cstring>

namespace tallier {

namespace {

constexpr uint32_t kInitialSlots = 1u << 14;
constexpr size_t kBlockBytes = size_t(64) << 10;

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
  const void* zero = std::memchr(text, 0, length);
  if (zero) length = uint32_t(static_cast<const char*>(zero) - text);
  const void* dash = std::memchr(text, '-', length);
  if (!dash) return false;
  const uint32_t w = uint32_t(static_cast<const char*>(dash) - text);
  white = nameKey(text, w);
  black = nameKey(text + w + 1, length - w - 1);
  return true;
}

NameCounts::NameCounts() : slots_(kInitialSlots, 0), mask_(kInitialSlots - 1) {}

NameKey NameCounts::key(uint32_t id) const {
  const Entry& e = entries_[id];
  return NameKey{e.name, e.length, e.hash};
}

uint32_t NameCounts::intern(const NameKey& key, bool& added) {
  for (uint32_t s = key.hash & mask_;; s = (s + 1) & mask_) {
    const uint64_t slot = slots_[s];
    if (slot == 0) break;
    if (uint32_t(slot >> 32) != key.hash) continue;
    const uint32_t id = uint32_t(slot) - 1;
    const Entry& e = entries_[id];
    if (e.length == key.length && std::memcmp(e.name, key.bytes, key.length) == 0) {
      added = false;
      return id;
    }
  }
  added = true;
  const uint32_t id = uint32_t(entries_.size());
  entries_.push_back(Entry{store(key), key.length, key.hash, PlayerTally{}});
  if (uint64_t(entries_.size()) * 2 > slots_.size()) {
    grow();
  } else {
    uint32_t s = key.hash & mask_;
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = (uint64_t(key.hash) << 32) | (id + 1);
  }
  return id;
}

void NameCounts::grow() {
  slots_.assign(slots_.size() * 2, 0);
  mask_ = uint32_t(slots_.size() - 1);
  for (uint32_t id = 0; id < entries_.size(); ++id) {
    const uint32_t hash = entries_[id].hash;
    uint32_t s = hash & mask_;
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = (uint64_t(hash) << 32) | (id + 1);
  }
}

const char* NameCounts::store(const NameKey& key) {
  const size_t need = size_t(key.length) + 1;
  if (need > room_) {
    const size_t size = need > kBlockBytes ? need : kBlockBytes;
    blocks_.push_back(std::make_unique<char[]>(size));
    free_ = blocks_.back().get();
    room_ = size;
  }
  char* copy = free_;
  std::memcpy(copy, key.bytes, key.length);
  copy[key.length] = 0;
  free_ += need;
  room_ -= need;
  return copy;
}

}  // namespace tallier
