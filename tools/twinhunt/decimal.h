// Unsigned numbers in decimal, written by hand: the report and the console
// lists hold hundreds of thousands of them, and taking them two digits at a
// time halves the divisions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace twinhunt {

/// The number of decimal digits of `v` (1 for 0).
inline unsigned decimalLength(uint32_t v) {
  static constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
  if (v < 10) return 1;
  // From the bit length: 1233 / 4096 is just above log10(2), so this counts
  // the digits of 2^bits, one too many when v is below the power of ten.
  const unsigned guess = (unsigned(std::bit_width(v)) * 1233) >> 12;
  return guess + 1 - (v < kPowers[guess]);
}

/// Writes `v` in decimal at `out` and returns the end.
inline char* writeDecimal(char* out, uint32_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const unsigned length = decimalLength(v);
  char* p = out + length;
  while (v >= 100) {
    const unsigned pair = v % 100;
    v /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * v, 2);
  } else {
    *--p = char('0' + v);
  }
  return out + length;
}

}  // namespace twinhunt
