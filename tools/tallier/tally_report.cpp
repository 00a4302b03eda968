#include "tally_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console.h"

namespace tallier {

uint32_t totalGames(const PlayerTally& tally) {
  return tally.wins + tally.losses + tally.draws + tally.others;
}

float scoreOf(const PlayerTally& tally) {
  uint32_t decided = tally.wins + tally.draws + tally.losses;
  if (decided == 0) return 0.0f;
  return float((tally.draws * 0.5 + tally.wins) / decided);
}

void buildRows(PlayerTable& players, std::span<TallyRow> rows) {
  // The walk yields the names in the order they were entered, so the n-th
  // name's counters are those of entry n: no look-up by name is needed.
  gamebase::StringTable& names = players.names();
  uint32_t entry = 0;
  for (const char* name = names.firstKey(); name && entry < rows.size(); name = names.nextKey()) {
    TallyRow& row = rows[entry];
    row.name = name;
    players.tallyAt(entry++, row.tally);
  }
}

std::vector<TallyRow> buildRows(PlayerTable& players) {
  std::vector<TallyRow> rows(players.distinctNames());
  buildRows(players, rows);
  return rows;
}

namespace {

// A row's place in the order: its total, then its name's first eight bytes
// read as a big-endian number (zero past the name's end), which orders most
// names without a look at the name itself; the row's number comes along.
struct RowKey {
  uint32_t total;
  uint32_t row;
  uint64_t head;
};

uint64_t nameHead(const char* name) {
  uint64_t head = 0;
  for (int k = 0; k < 8 && name[k]; ++k) head |= uint64_t(uint8_t(name[k])) << (56 - 8 * k);
  return head;
}

}  // namespace

// The keys and as many again for the sort's passes.
size_t sortScratchBytes(size_t count) { return 2 * count * sizeof(RowKey); }

void sortRows(std::span<TallyRow> rows) {
  std::vector<RowKey> scratch(2 * rows.size());
  sortRows(rows, scratch.data());
}

namespace {

// Byte k (0 the lowest) of a key's place: the head's eight bytes, then the
// total's four inverted, so that larger totals come first.
unsigned placeByte(const RowKey& key, unsigned k) {
  return k < 8 ? unsigned(key.head >> (8 * k)) & 0xFF : unsigned(~key.total >> (8 * (k - 8))) & 0xFF;
}

// Sorts the keys by total (larger first), then head, a byte at a time from
// the lowest, each pass keeping the order of the one before among equal
// bytes; a byte that all keys share costs no pass. Returns where the sorted
// keys are: `keys` or `other`.
RowKey* sortByTotalAndHead(RowKey* keys, RowKey* other, size_t count) {
  for (unsigned k = 0; k < 12; ++k) {
    size_t counts[256] = {};
    for (size_t i = 0; i < count; ++i) ++counts[placeByte(keys[i], k)];
    if (counts[placeByte(keys[0], k)] == count) continue;
    size_t at = 0;
    for (size_t& c : counts) {
      const size_t n = c;
      c = at;
      at += n;
    }
    for (size_t i = 0; i < count; ++i) other[counts[placeByte(keys[i], k)]++] = keys[i];
    std::swap(keys, other);
  }
  return keys;
}

}  // namespace

void sortRows(std::span<TallyRow> rows, void* scratch) {
  if (rows.empty()) return;
  RowKey* const first = static_cast<RowKey*>(scratch);
  for (uint32_t r = 0; r < rows.size(); ++r)
    first[r] = RowKey{totalGames(rows[r].tally), r, nameHead(rows[r].name)};
  // A radix sort on total and head orders nearly all rows; those that share
  // both (names alike in their first eight bytes, with as many games) are
  // put in the order of their whole names. Names differ, so no two rows tie
  // and the order is that of one comparison of total, then name.
  const std::span<RowKey> keys(sortByTotalAndHead(first, first + rows.size(), rows.size()),
                               rows.size());
  for (size_t i = 0; i < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && keys[j].total == keys[i].total && keys[j].head == keys[i].head) ++j;
    if (j - i > 1)
      std::sort(keys.begin() + i, keys.begin() + j, [&](const RowKey& a, const RowKey& b) {
        return std::strcmp(rows[a.row].name, rows[b.row].name) < 0;  // unsigned bytes
      });
    i = j;
  }
  // The rows are put in that order in place, each moved once along the
  // cycles of the permutation: a sorted copy would be fresh memory, which
  // costs more to touch than the moves.
  for (uint32_t i = 0; i < keys.size(); ++i) {
    if (keys[i].row == i) continue;
    const TallyRow first = rows[i];
    for (uint32_t j = i;;) {
      const uint32_t from = keys[j].row;
      keys[j].row = j;
      if (from == i) {
        rows[j] = first;
        break;
      }
      rows[j] = rows[from];
      j = from;
    }
  }
}

uint32_t rowsToPrint(int32_t limit, uint32_t distinctNames) {
  if (limit != -1 && distinctNames >= uint32_t(limit)) return uint32_t(limit);
  return distinctNames;
}

namespace {

// Appends `value` right-aligned in at least five places, as "%5u" does.
char* putCount(char* out, uint32_t value) {
  char digits[10];
  const size_t n = size_t(gamebase::appendDecimal(digits, value) - digits);
  for (size_t pad = n; pad < 5; ++pad) *out++ = ' ';
  std::memcpy(out, digits, n);
  return out + n;
}

// Appends the score with two decimals, as "%.2f" does. A score lies in
// [0, 1]; a hundredfold value that is not within a hair of half-way between
// two hundredths rounds the same whichever error the multiplication made,
// and the rare others (such as 0.125) are left to the C library, which
// rounds the exact binary value.
char* putScore(char* out, double score) {
  const double hundredths = score * 100.0;
  const double below = std::floor(hundredths);
  const double fraction = hundredths - below;
  if (score < 0.0 || score > 1.0 || std::fabs(fraction - 0.5) < 1e-6) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.2f", score);
    std::memcpy(out, text, size_t(n));
    return out + n;
  }
  const unsigned value = unsigned(below) + (fraction > 0.5 ? 1u : 0u);
  *out++ = char('0' + value / 100);
  *out++ = '.';
  *out++ = char('0' + value / 10 % 10);
  *out++ = char('0' + value % 10);
  return out;
}

}  // namespace

void printReport(FILE* out, std::span<const TallyRow> rows, uint32_t count) {
  std::fprintf(out, "Total    Win    Draw   Lose    %%       Name\n");
  std::fprintf(out, "===================================================\n");
  if (count > rows.size()) count = uint32_t(rows.size());
  // The rows are formatted into a buffer of their own and handed to the
  // stream a large piece at a time: formatting by hand is several times
  // faster than the stream's general formatting for a table of many rows.
  constexpr size_t kBufferBytes = size_t(1) << 16;
  constexpr size_t kRowRoom = 128;  // everything of a row but its name
  std::vector<char> buffer(kBufferBytes);
  char* const begin = buffer.data();
  char* const end = begin + buffer.size();
  char* at = begin;
  auto put = [&](const char* bytes, size_t n) {
    while (n > 0) {
      if (at == end) {
        std::fwrite(begin, 1, size_t(at - begin), out);
        at = begin;
      }
      const size_t piece = std::min(n, size_t(end - at));
      std::memcpy(at, bytes, piece);
      at += piece;
      bytes += piece;
      n -= piece;
    }
  };
  for (uint32_t r = 0; r < count; ++r) {
    const PlayerTally& t = rows[r].tally;
    char row[kRowRoom];
    char* p = putCount(row, totalGames(t));
    *p++ = ',';
    *p++ = ' ';
    p = putCount(p, t.wins);
    *p++ = ',';
    *p++ = ' ';
    p = putCount(p, t.draws);
    *p++ = ',';
    *p++ = ' ';
    p = putCount(p, t.losses);
    std::memcpy(p, ",   ", 4);
    p = putScore(p + 4, double(scoreOf(t)));
    std::memcpy(p, ",   \"", 5);
    put(row, size_t(p + 5 - row));
    put(rows[r].name, std::strlen(rows[r].name));
    put("\"\n", 2);
  }
  if (at != begin) std::fwrite(begin, 1, size_t(at - begin), out);
}

}  // namespace tallier
