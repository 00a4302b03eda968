#include "text_appender.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace gamebase {
namespace {

std::string printed(const char* format, auto... values) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, format, values...);
  return std::string(line, size_t(n));
}

TEST(TextAppender, WritesWhatPrintfWrites) {
  const int64_t integers[] = {0, 1, -1, 9, 10, 99999, 100000, -99999, -100000, INT32_MAX, INT32_MIN,
                              int64_t(UINT32_MAX), INT64_MAX};
  for (int64_t v : integers) {
    std::string line;
    TextAppender(line).signedNumber(v).character('|').padded(v, 5).character('|').padded(v, 0);
    EXPECT_EQ(line, printed("%" PRId64 "|%5" PRId64 "|%" PRId64, v, v, v)) << v;
    if (v >= 0) {
      line.clear();
      TextAppender(line).unsignedNumber(uint64_t(v)).text(" ");
      EXPECT_EQ(line, printed("%" PRIu64 " ", uint64_t(v))) << v;
      EXPECT_EQ(decimalLength(uint64_t(v)), printed("%" PRIu64, uint64_t(v)).size());
    }
  }
  // Halves that printf rounds to even, values just either side of them, and
  // the ranges the programs print (scores 0 to 1, percentages 0 to 100).
  const double reals[] = {0.0, 0.005, 0.015, 0.125, 0.375, 0.5, 0.6666666, 1.0, 2.5, 12.345,
                          49.95, 50.0, 64.00638, 90.90909, 99.95, 100.0, 1e9 + 0.5, -0.5, -2.25};
  for (double v : reals) {
    for (unsigned decimals : {0u, 1u, 2u}) {
      std::string line;
      TextAppender(line).fixed(v, decimals).character('|').fixed(v, decimals, 5);
      EXPECT_EQ(line, printed("%.*f|%5.*f", int(decimals), v, int(decimals), v))
          << v << " with " << decimals << " decimals";
    }
    std::string single;
    TextAppender(single).fixed(double(float(v)), 2);
    EXPECT_EQ(single, printed("%.2f", double(float(v)))) << v;
  }
}

}  // namespace
}  // namespace gamebase
