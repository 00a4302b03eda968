// The progress rule of the programs that walk a database, and the message
// of an index that ends before the games it claims.
#pragma once

#include <cstdint>
#include <cstdio>


namespace gamebase {

/// The progress rule: for n games, a progress line is due before game i when
/// i mod (n / 100 + 1) equals 1, showing i * 100 / n percent (unsigned 32-bit
/// arithmetic, rounded down). Fewer than 100 games show none.
struct ProgressRule {
  explicit ProgressRule(uint32_t games) : n(games), step(games / 100 + 1) {}
  bool due(uint32_t i) const { return i % step == 1; }
  uint32_t percent(uint32_t i) const { return uint32_t(i * 100u) / n; }
  uint32_t n;
  uint32_t step;
};

/// Reports that the index file holds no entry for game i (0-based) and the
/// games after it, of the n the index claims.
inline void reportIndexEnds(uint32_t i, uint32_t n) {
  std::fprintf(stderr,
               "Damaged game %u: the index file ends before its entry; "
               "the %u games from here on are skipped\n",
               i + 1, n - i);
}

}  // namespace gamebase
