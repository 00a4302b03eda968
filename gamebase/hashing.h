// The one way the suite's tables mix numbers and bytes into hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gamebase {

/// The multipliers the mixing uses: 2^64 over the golden ratio, whose
/// products spread neighbouring numbers far apart, and two odd constants
/// that scatter every bit over the word.
constexpr uint64_t kGoldenMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMixMultiplier = 0xd6e8feb86659fd93ull;
constexpr uint64_t kSecondWordMultiplier = 0xC2B2AE3D27D4EB4Full;

/// The place of `value` in a table of 2^bits places (bits 1 to 63): the top
/// bits of its product with the golden multiplier.
inline size_t spread(uint64_t value, unsigned bits) {
  return size_t((value * kGoldenMultiplier) >> (64 - bits));
}

/// 32 well-mixed bits of a 64-bit state.
inline uint32_t finishHash(uint64_t h) {
  h ^= h >> 32;
  h *= kMixMultiplier;
  h ^= h >> 32;
  return uint32_t(h);
}

/// The hash of a text's bytes, of any length.
uint32_t hashBytes(std::string_view bytes);

}  // namespace gamebase
