/*
 * Keeps text keys and fixed-size value records in parallel arrays, where one entry number selects
 * a key, its value and its chain link. Bucket heads and links hold entry numbers, and -1 ends a
 * chain. New entries go through add, after a capacity check that may call grow; grow rebuilds the
 * chains but keeps the entry numbers, so counting upward gives insertion order.
 */
#include "string_table.h"

#include <cstring>
#include <new>

namespace gamebase {

// For "a", 0x5555 doubles to 0xAAAA and the XOR with 0x61 gives 0xAACB.
uint32_t StringTable::hash(const char* key) {
  uint32_t h = 0x5555;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
    h = (h << 1) ^ *p;
  return h;
}

// A capacity of 0 becomes 1, since hash % capacity_ needs a divisor and doubling 0 would gain
// nothing.
StringTable::StringTable(uint32_t valueSize, uint32_t capacity)
    : capacity_(capacity ? capacity : 1), valueSize_(valueSize) {
  bucketHeads_ = new int32_t[capacity_];
  keys_ = new char*[capacity_];
  nextInChain_ = new int32_t[capacity_];
  values_ = new uint8_t[size_t(capacity_) * valueSize_];
  for (uint32_t b = 0; b < capacity_; ++b) bucketHeads_[b] = -1;
}

StringTable::~StringTable() {
  for (uint32_t i = 0; i < keyCount_; ++i) delete[] keys_[i];
  delete[] bucketHeads_;
  delete[] keys_;
  delete[] nextInChain_;
  delete[] values_;
}

bool StringTable::grow() {
  uint64_t wanted = uint64_t(capacity_) * 2;
  // Entry numbers must fit int32_t, so a capacity of 0x40000000 can no longer double.
  if (wanted > 0x7FFFFFFF) return false;
  uint32_t capacity = uint32_t(wanted);
  int32_t* heads = new (std::nothrow) int32_t[capacity];
  char** keys = new (std::nothrow) char*[capacity];
  int32_t* next = new (std::nothrow) int32_t[capacity];
  uint8_t* values = new (std::nothrow) uint8_t[size_t(capacity) * valueSize_];
  // The members are untouched until all four allocations succeed, so a failure leaves the table as
  // it was.
  if (!heads || !keys || !next || !values) {
    delete[] heads;
    delete[] keys;
    delete[] next;
    delete[] values;
    return false;
  }
  for (uint32_t b = 0; b < capacity; ++b) heads[b] = -1;
  std::memcpy(keys, keys_, sizeof(char*) * keyCount_);
  std::memcpy(values, values_, size_t(keyCount_) * valueSize_);
  // Buckets depend on the capacity: hash 21845 falls in bucket 1 of 4 but 5 of 8, so every entry
  // is linked anew.
  for (uint32_t i = 0; i < keyCount_; ++i) {
    uint32_t bucket = hash(keys[i]) % capacity;
    next[i] = heads[bucket];
    heads[bucket] = int32_t(i);
  }
  delete[] bucketHeads_;
  delete[] keys_;
  delete[] nextInChain_;
  delete[] values_;
  bucketHeads_ = heads;
  keys_ = keys;
  nextInChain_ = next;
  values_ = values;
  capacity_ = capacity;
  return true;
}

bool StringTable::insert(char* key, const void* value) {
  if (!key) return false;
  if (keyCount_ >= capacity_ && !grow()) return false;
  // Computed after grow, which changes capacity_. A full table grows even if the key turns out to
  // exist.
  uint32_t bucket = hash(key) % capacity_;
  for (int32_t e = bucketHeads_[bucket]; e != -1; e = nextInChain_[e]) {
    if (std::strcmp(keys_[e], key) == 0) {
      std::memcpy(values_ + size_t(e) * valueSize_, value, valueSize_);
      return true;
    }
  }
  add(key, bucket, value);
  return true;
}

bool StringTable::append(char* key, const void* value) {
  if (!key) return false;
  if (keyCount_ >= capacity_ && !grow()) return false;
  add(key, hash(key) % capacity_, value);
  return true;
}

void StringTable::add(char* key, uint32_t bucket, const void* value) {
  keys_[keyCount_] = key;
  nextInChain_[keyCount_] = bucketHeads_[bucket];
  bucketHeads_[bucket] = int32_t(keyCount_);
  std::memcpy(values_ + size_t(keyCount_) * valueSize_, value, valueSize_);
  ++keyCount_;
}

void* StringTable::find(const char* key) {
  return const_cast<void*>(static_cast<const StringTable*>(this)->find(key));
}

const void* StringTable::find(const char* key) const {
  if (!key) return nullptr;
  uint32_t bucket = hash(key) % capacity_;
  for (int32_t e = bucketHeads_[bucket]; e != -1; e = nextInChain_[e]) {
    if (std::strcmp(keys_[e], key) == 0) return values_ + size_t(e) * valueSize_;
  }
  return nullptr;
}

void* StringTable::valueAt(uint32_t entry) {
  return entry < keyCount_ ? values_ + size_t(entry) * valueSize_ : nullptr;
}

const char* StringTable::firstKey() {
  cursor_ = 0;
  if (keyCount_ == 0) return nullptr;
  cursor_ = 1;
  return keys_[0];
}

const char* StringTable::nextKey() {
  // At the end the cursor stays at keyCount_, so further calls keep returning nullptr until an
  // entry is added.
  if (cursor_ < 0 || uint32_t(cursor_) >= keyCount_) return nullptr;
  return keys_[cursor_++];
}

}  // namespace gamebase
