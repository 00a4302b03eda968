#include "duplicates.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <string>
#include <vector>

#include "console_batch.h"
#include "large_array.h"
#include "parallel.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
uint32_t reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

// Writes "%lu (%u) vs %lu (%u) Delete %lu\n" for a pair; formatted by hand,
// since a large database reports many thousands of pairs.
void writePair(std::string& report, const SignatureEntry& keeper, const SignatureEntry& candidate,
               uint32_t doomed) {
  char line[96];
  char* p = appendDecimal(line, keeper.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = appendDecimal(p, reportedScore(keeper.score));
  p = std::copy_n(") vs ", 5, p);
  p = appendDecimal(p, candidate.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = appendDecimal(p, reportedScore(candidate.score));
  p = std::copy_n(") Delete ", 9, p);
  p = appendDecimal(p, doomed);
  *p++ = '\n';
  report.append(line, size_t(p - line));
}

constexpr const char* kSeparator = "-------------------------------\n";

// The pairs of the runs of one main line that start in [from, to), where
// `to` is the start of a run or `count`: the numbers of the games to delete
// are appended to `doomed` and, unless `report` is null, the report lines to
// `report`. Each run is compared with its current keeper only, which starts
// as the run's first entry; a run with pairs is followed by a separator
// unless the run after it is the index's last entry.
void findInRange(DuplicateLevel level, const SignatureEntry* entries, size_t count, size_t from,
                 size_t to, std::vector<uint32_t>& doomed, std::string* report) {
  size_t p = from;
  while (p < to) {
    const uint32_t line = entries[p].mainLineCrc;
    size_t end = p + 1;
    while (end < count && entries[end].mainLineCrc == line) ++end;
    const SignatureEntry* keeper = &entries[p];
    bool reported = false;
    for (size_t q = p + 1; q < end; ++q) {
      const SignatureEntry* candidate = &entries[q];
      if (!isSameGame(level, *keeper, *candidate)) continue;
      const bool keeperGoes = chooseCopyToDelete(level, *keeper, *candidate) == DeletedCopy::Keeper;
      const uint32_t number = keeperGoes ? keeper->gameNumber : candidate->gameNumber;
      reported = true;
      if (report) writePair(*report, *keeper, *candidate, number);
      doomed.push_back(number);
      if (keeperGoes) keeper = candidate;
    }
    if (reported && report && end + 1 < count) *report += kSeparator;
    p = end;
  }
}

// Pieces of the index handed to one thread at a time.
constexpr size_t kPieceEntries = size_t(1) << 13;

}  // namespace

bool isSameGame(DuplicateLevel level, const SignatureEntry& keeper, const SignatureEntry& candidate) {
  if (keeper.mainLineCrc != candidate.mainLineCrc) return false;
  switch (level) {
    case DuplicateLevel::Conservative:
      return keeper.fullCrc == candidate.fullCrc && keeper.year == candidate.year;
    case DuplicateLevel::Liberal:
      return keeper.year == candidate.year &&
             (keeper.fullCrc == candidate.fullCrc || isBare(keeper) || isBare(candidate));
    case DuplicateLevel::Radical:
      return true;
  }
  return false;
}

DeletedCopy chooseCopyToDelete(DuplicateLevel level, const SignatureEntry& keeper,
                               const SignatureEntry& candidate) {
  if (level == DuplicateLevel::Liberal && keeper.fullCrc != candidate.fullCrc)
    return isBare(keeper) ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  if (level == DuplicateLevel::Radical)
    return candidate.score > keeper.score ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  // Conservative, and liberal with equal blocks: the weaker copy goes, and
  // of two equal ones the later game.
  if (keeper.score != candidate.score)
    return keeper.score < candidate.score ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  return keeper.gameNumber > candidate.gameNumber ? DeletedCopy::Keeper : DeletedCopy::Candidate;
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report) {
  return findDuplicates(level, entries, count, deleteList, report, 1);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, unsigned threads) {
  if (count == 0) return 0;
  // Piece k covers the runs that start in [k, k + 1) * kPieceEntries; its
  // bounds are moved forward to the start of a run.
  const uint64_t pieces = (uint64_t(count) + kPieceEntries - 1) / kPieceEntries;
  auto runStart = [&](uint64_t k) -> size_t {
    size_t p = size_t(std::min<uint64_t>(k * kPieceEntries, count));
    while (p > 0 && p < count && entries[p].mainLineCrc == entries[p - 1].mainLineCrc) ++p;
    return p;
  };
  struct Piece {
    std::vector<uint32_t> doomed;
    std::string text;
  };
  uint32_t found = 0;
  gamebase::runInOrder<Piece>(
      threads, pieces,
      [&](uint64_t k, Piece& piece) {
        piece.doomed.clear();
        piece.text.clear();
        findInRange(level, entries, count, runStart(k), runStart(k + 1), piece.doomed,
                    report ? &piece.text : nullptr);
      },
      [&](uint64_t, Piece& piece) {
        if (report && !piece.text.empty()) std::fwrite(piece.text.data(), 1, piece.text.size(), report);
        std::copy(piece.doomed.begin(), piece.doomed.end(), deleteList + found);
        found += uint32_t(piece.doomed.size());
      });
  // The running count, one line per game found.
  printNumberedLines(threads, found, "", [](uint32_t k) { return k + 1; }, "  \r");
  return found;
}

void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, unsigned threads) {
  // Each number is listed once: a game is deleted at most once. A bit per
  // game, set in parallel and read back in order, sorts them in linear time.
  gamebase::LargeArray<uint64_t> bits;
  const size_t words = size_t(largest) / 64 + 1;
  if (threads <= 1 || count < 4096 || !bits.allocate(words)) {
    std::sort(numbers, numbers + count);
    return;
  }
  bool outOfRange = false;
  std::vector<uint8_t> tooLarge(threads, 0);
  gamebase::runOnThreads(threads, [&](unsigned t) {
    const size_t from = size_t(count) * t / threads, to = size_t(count) * (t + 1) / threads;
    for (size_t i = from; i < to; ++i) {
      if (numbers[i] > largest) {
        tooLarge[t] = 1;
        continue;
      }
      std::atomic_ref<uint64_t>(bits[numbers[i] / 64]).fetch_or(uint64_t(1) << (numbers[i] % 64),
                                                                std::memory_order_relaxed);
    }
  });
  for (uint8_t flag : tooLarge) outOfRange |= flag != 0;
  std::vector<size_t> before(threads + 1, 0);
  gamebase::runOnThreads(threads, [&](unsigned t) {
    const size_t from = words * t / threads, to = words * (t + 1) / threads;
    size_t n = 0;
    for (size_t w = from; w < to; ++w) n += size_t(std::popcount(bits[w]));
    before[t + 1] = n;
  });
  for (unsigned t = 0; t < threads; ++t) before[t + 1] += before[t];
  if (outOfRange || before[threads] != count) {
    std::sort(numbers, numbers + count);
    return;
  }
  gamebase::runOnThreads(threads, [&](unsigned t) {
    const size_t from = words * t / threads, to = words * (t + 1) / threads;
    uint32_t* out = numbers + before[t];
    for (size_t w = from; w < to; ++w)
      for (uint64_t m = bits[w]; m != 0; m &= m - 1)
        *out++ = uint32_t(w * 64 + unsigned(std::countr_zero(m)));
  });
}

}  // namespace twinhunt
