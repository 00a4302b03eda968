#include "tally_report.h"

#include <algorithm>

#include "stable_sort.h"
#include "text_appender.h"

namespace tallier {

GameCounters countersOf(unsigned result) {
  switch (result) {
    case 2: return {kWins, kLosses};
    case 1: return {kDraws, kDraws};
    case 0: return {kLosses, kWins};
    default: return {kOthers, kOthers};
  }
}

uint32_t totalGames(const Tally& tally) {
  return tally.count[kWins] + tally.count[kLosses] + tally.count[kDraws] + tally.count[kOthers];
}

float scoreOf(const Tally& tally) {
  const uint32_t decided = tally.count[kWins] + tally.count[kDraws] + tally.count[kLosses];
  if (decided == 0) return 0.0f;
  return float((tally.count[kDraws] * 0.5 + tally.count[kWins]) / decided);
}

namespace {

// `bytes` bytes of the name from byte `from` on as a big-endian number, zero
// past its end: names hold no zero byte, so a name that begins another
// compares lower.
uint64_t nameWord(std::string_view name, size_t from, unsigned bytes) {
  uint64_t word = 0;
  for (unsigned k = 0; k < bytes; ++k)
    word = word << 8 | (from + k < name.size() ? uint8_t(name[from + k]) : 0u);
  return word;
}

// The rows lie in the order their names were met, and the names where the
// name table put them: both are asked for some rows ahead of their use, so
// that the loads overlap the work on the rows before.
constexpr uint32_t kAhead = 8;

}  // namespace

// A row's key: the total inverted (so that larger totals come first) in as
// many bytes as the largest total needs, and as many of the name's first bytes
// as the rest of the first word holds; then eight bytes of the name a word.
// Most rows are placed by the first word alone.
bool sortRows(gamebase::RunContext& context, std::span<const TallyRow> rows, uint32_t* order) {
  size_t longest = 0;
  uint32_t most = 0;
  for (uint32_t r = 0; r < rows.size(); ++r) {
    order[r] = r;
    longest = std::max(longest, rows[r].name.size());
    most = std::max(most, totalGames(rows[r].tally));
  }
  unsigned totalBytes = 1;
  while (totalBytes < 4 && (most >> (8 * totalBytes)) != 0) ++totalBytes;
  const uint64_t totalMask = (uint64_t(1) << (8 * totalBytes)) - 1;
  const unsigned headBytes = 8 - totalBytes;
  const unsigned levels = 1 + unsigned(longest > headBytes ? (longest - headBytes + 7) / 8 : 0);
  auto fill = [&](gamebase::SortEntry* entries, size_t count, unsigned level) {
    for (size_t k = 0; k < count; ++k) {
      if (k + 2 * kAhead < count) __builtin_prefetch(&rows[entries[k + 2 * kAhead].item]);
      if (k + kAhead < count) __builtin_prefetch(rows[entries[k + kAhead].item].name.data());
      const TallyRow& row = rows[entries[k].item];
      entries[k].key = level == 0 ? (totalMask - totalGames(row.tally)) << (8 * headBytes) |
                                        nameWord(row.name, 0, headBytes)
                                  : nameWord(row.name, headBytes + 8 * (level - 1), 8);
    }
  };
  return gamebase::sortStable(context, context.threads(), order, uint32_t(rows.size()), levels,
                              fill);
}

uint32_t rowsToPrint(int32_t limit, uint32_t names) {
  if (limit != -1 && names >= uint32_t(limit)) return uint32_t(limit);
  return names;
}

void appendRow(std::string& out, const TallyRow& row) {
  const Tally& t = row.tally;
  gamebase::TextAppender(out)
      .padded(totalGames(t), 5)
      .text(", ")
      .padded(t.count[kWins], 5)
      .text(", ")
      .padded(t.count[kDraws], 5)
      .text(", ")
      .padded(t.count[kLosses], 5)
      .text(",   ")
      .fixed(double(scoreOf(t)), 2)
      .text(",   \"")
      .text(row.name)
      .text("\"\n");
}

void printReport(FILE* out, std::span<const TallyRow> rows, const uint32_t* order, uint32_t count) {
  std::fputs("Total    Win    Draw   Lose    %       Name\n", out);
  std::fputs("===================================================\n", out);
  // The lines are handed to the stream in large pieces.
  constexpr size_t kPieceBytes = size_t(1) << 16;
  std::string text;
  text.reserve(kPieceBytes + 256);
  count = std::min<uint32_t>(count, uint32_t(rows.size()));
  for (uint32_t k = 0; k < count; ++k) {
    if (k + 2 * kAhead < count) __builtin_prefetch(&rows[order[k + 2 * kAhead]]);
    if (k + kAhead < count) __builtin_prefetch(rows[order[k + kAhead]].name.data());
    appendRow(text, rows[order[k]]);
    if (text.size() < kPieceBytes) continue;
    std::fwrite(text.data(), 1, text.size(), out);
    text.clear();
  }
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace tallier
