#include "hashing.h"

#include <cstring>

namespace gamebase {

uint32_t hashBytes(std::string_view bytes) {
  uint64_t h = kGoldenMultiplier ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ word) * kMixMultiplier;
    h ^= h >> 32;
  }
  // The last 0 to 7 bytes, in two loads that together cover them (the
  // length is in the hash already), rather than a copy of their own length
  // into a word through memory.
  const char* tail = bytes.data() + at;
  const size_t left = bytes.size() - at;
  uint64_t rest = 0;
  if (left >= 4) {
    uint32_t first, last;
    std::memcpy(&first, tail, 4);
    std::memcpy(&last, tail + left - 4, 4);
    rest = uint64_t(first) | uint64_t(last) << 32;
  } else if (left > 0) {
    rest = uint64_t(uint8_t(tail[0])) | uint64_t(uint8_t(tail[left / 2])) << 8 |
           uint64_t(uint8_t(tail[left - 1])) << 16;
  }
  h = (h ^ rest) * kMixMultiplier;
  h ^= h >> 32;
  return uint32_t(h);
}

}  // namespace gamebase
