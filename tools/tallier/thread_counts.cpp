#include "thread_counts.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tallier {

namespace detail {
uint64_t hashTail(uint64_t h, const char* bytes, uint32_t length) {
  for (uint32_t p = 16; p < length; p += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + p, length - p < 8 ? length - p : 8);
    h = (h ^ (h >> 29) ^ word) * 0xd6e8feb86659fd93ull;
  }
  return h;
}
}  // namespace detail

namespace {
// Short names: room for some 13000 before the table grows (at four fifths
// full), in 512 KiB. Other names are few. The stored copies of that many
// names fit the first block.
constexpr uint32_t kInitialShort = 1u << 14;
constexpr uint32_t kInitialOtherSlots = 1u << 10;
constexpr size_t kBlockBytes = size_t(1) << 19;
}  // namespace

// Everything the table needs for its first 13000 names is in its room, which
// the thread that makes the tables takes for all of them at once: the short
// slots, the entry list and the first block of names. A thread that asks the
// allocator for memory first gets an arena of its own, some twenty system
// calls, and memory faulted in 4 KiB at a time costs more than the few huge
// pages of one block.
ThreadCounts::ThreadCounts(void* room)
    : otherSlots_(kInitialOtherSlots, 0), otherMask_(kInitialOtherSlots - 1) {
  if (!room) {
    if (!roomBlock_.allocate(firstTableBytes())) std::abort();
    room = roomBlock_.data();
  }
  char* at = static_cast<char*>(room);
  allocateShort(kInitialShort, at);
  at += size_t(kInitialShort) * (sizeof(Entry) + sizeof(uint32_t));
  heads_.start(reinterpret_cast<NameHead**>(at), kInitialShort);
  at += size_t(kInitialShort) * sizeof(NameHead*);
  free_ = at;
  room_ = kBlockBytes;
}

size_t ThreadCounts::firstTableBytes() {
  return size_t(kInitialShort) * (sizeof(Entry) + sizeof(uint32_t) + sizeof(NameHead*)) +
         kBlockBytes;
}

void ThreadCounts::allocateShort(uint32_t capacity, void* room) {
  const size_t bytes = size_t(capacity) * (sizeof(Entry) + sizeof(uint32_t));
  // Like a vector that cannot grow, the run cannot go on without it.
  if (room) {
    short_ = static_cast<Entry*>(room);
  } else {
    if (!shortBlock_.allocate(bytes)) std::abort();
    short_ = static_cast<Entry*>(shortBlock_.data());
  }
  shortIds_ = reinterpret_cast<uint32_t*>(short_ + capacity);
  shortMask_ = capacity - 1;
}

NameHead* ThreadCounts::addShort(const NameProbe& probe, uint32_t s, unsigned counter) {
  NameHead* head = store(probe);
  Entry& entry = short_[s];
  entry = Entry{{probe.head[0], probe.head[1]}, {0, 0, 0, 0}};
  ++entry.counts[counter];
  shortIds_[s] = head->id;
  if (uint64_t(++shortSize_) * 5 > (uint64_t(shortMask_) + 1) * 4) growShort();
  return head;
}

void ThreadCounts::growShort() {
  gamebase::LargeBlock old = std::move(shortBlock_);
  const Entry* oldTable = short_;
  const uint32_t* oldIds = shortIds_;
  const uint32_t oldCapacity = shortMask_ + 1;
  allocateShort(oldCapacity * 2);
  for (uint32_t o = 0; o < oldCapacity; ++o) {
    const Entry& entry = oldTable[o];
    if (entry.head[0] == 0) continue;
    char bytes[16];
    std::memcpy(bytes, entry.head, 16);
    const uint32_t hash = probeName(bytes, uint32_t(strnlen(bytes, 16))).hash;
    uint32_t s = hash & shortMask_;
    while (short_[s].head[0] != 0) s = (s + 1) & shortMask_;
    short_[s] = entry;
    shortIds_[s] = oldIds[o];
  }
}

NameHead* ThreadCounts::countOther(const NameProbe& probe, unsigned counter) {
  uint64_t more[2] = {0, 0};
  if (probe.length > 16) std::memcpy(more, probe.bytes + 16, probe.length < 32 ? probe.length - 16 : 16);
  uint32_t s = probe.hash & otherMask_;
  for (;; s = (s + 1) & otherMask_) {
    const uint64_t slot = otherSlots_[s];
    if (slot == 0) break;
    if (uint32_t(slot >> 32) != probe.hash) continue;
    OtherEntry& other = others_[uint32_t(slot) - 1];
    Entry& entry = other.entry;
    if (entry.head[0] == probe.head[0] && entry.head[1] == probe.head[1] &&
        other.more[0] == more[0] && other.more[1] == more[1] && other.length == probe.length &&
        (probe.length <= 32 ||
         std::memcmp(other.name->text() + 32, probe.bytes + 32, probe.length - 32) == 0)) {
      ++entry.counts[counter];
      return nullptr;
    }
  }
  NameHead* head = store(probe);
  const uint32_t index = uint32_t(others_.size());
  others_.push_back(OtherEntry{Entry{{probe.head[0], probe.head[1]}, {0, 0, 0, 0}},
                               {more[0], more[1]}, probe.length, head});
  ++others_.back().entry.counts[counter];
  otherSlots_[s] = uint64_t(probe.hash) << 32 | (uint64_t(index) + 1);
  if (uint64_t(others_.size()) * 2 > otherSlots_.size()) growOthers();
  return head;
}

void ThreadCounts::growOthers() {
  std::vector<uint64_t> old(otherSlots_.size() * 2, 0);
  old.swap(otherSlots_);
  otherMask_ = uint32_t(otherSlots_.size() - 1);
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    uint32_t s = uint32_t(slot >> 32) & otherMask_;
    while (otherSlots_[s] != 0) s = (s + 1) & otherMask_;
    otherSlots_[s] = slot;
  }
}

NameHead* ThreadCounts::store(const NameProbe& probe) {
  // Heads start on 8-byte boundaries.
  const size_t need = (sizeof(NameHead) + probe.length + 1 + 7) & ~size_t(7);
  if (need > room_) {
    const size_t size = need > kBlockBytes ? need : kBlockBytes;
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    free_ = blocks_.back().get();
    room_ = size;
  }
  NameHead* head = reinterpret_cast<NameHead*>(free_);
  head->id = heads_.size();
  head->length = probe.length;
  head->shared = nullptr;
  char* text = free_ + sizeof(NameHead);
  std::memcpy(text, probe.bytes, probe.length);
  text[probe.length] = 0;
  free_ += need;
  room_ -= need;
  heads_.push(head);
  return head;
}

}  // namespace tallier
