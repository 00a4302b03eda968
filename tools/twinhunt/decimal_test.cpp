/*
 * Checks writeDecimal and decimalLength against snprintf around each power of ten and at the
 * 32-bit maximum.
 */
#include "decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace twinhunt {
namespace {

TEST(Decimal, MatchesPrintfAtEveryLengthAndItsBorders) {
  std::vector<uint32_t> values = {0, 4294967295u, 4294967294u};
  // 999 and 1000 are both 10 bits long, so only decimalLength's table comparison tells 3 digits
  // from 4.
  for (uint64_t p = 1; p <= 1000000000; p *= 10)
    for (int64_t d : {-1, 0, 1, 7}) values.push_back(uint32_t(int64_t(p) + d));
  for (uint32_t v : values) {
    char expected[16];
    const int n = std::snprintf(expected, sizeof expected, "%u", v);
    char out[16];
    char* end = writeDecimal(out, v);
    // writeDecimal adds no terminating null, so `end` bounds the text.
    EXPECT_EQ(std::string(out, end), std::string(expected)) << v;
    EXPECT_EQ(decimalLength(v), unsigned(n)) << v;
  }
}

}  // namespace
}  // namespace twinhunt
