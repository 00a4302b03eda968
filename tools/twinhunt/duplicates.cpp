#include "duplicates.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "console_batch.h"
#include "large_array.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
uint32_t reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

// What one piece of the index yields: the report text and the numbers of
// the games to delete. Both go to fixed buffers taken with the others in one
// block on the calling thread, and only a piece that outgrows them moves to
// memory of its own.
struct PieceSink {
  char* text = nullptr;
  size_t textCapacity = 0, textUsed = 0;
  std::string textSpill;
  uint32_t* numbers = nullptr;
  size_t numberCapacity = 0, numberCount = 0;
  std::vector<uint32_t> numberSpill;

  void clear() {
    textUsed = numberCount = 0;
    textSpill.clear();
    numberSpill.clear();
  }
  void addText(const char* p, size_t n) {
    if (textSpill.empty() && textUsed + n <= textCapacity) {
      std::copy_n(p, n, text + textUsed);
      textUsed += n;
      return;
    }
    if (textSpill.empty()) textSpill.assign(text, textUsed);
    textSpill.append(p, n);
  }
  void addNumber(uint32_t v) {
    if (numberSpill.empty() && numberCount < numberCapacity) {
      numbers[numberCount++] = v;
      return;
    }
    if (numberSpill.empty()) numberSpill.assign(numbers, numbers + numberCount);
    numberSpill.push_back(v);
  }
  std::string_view textView() const {
    return textSpill.empty() ? std::string_view(text, textUsed) : std::string_view(textSpill);
  }
  const uint32_t* numberData() const { return numberSpill.empty() ? numbers : numberSpill.data(); }
  size_t numberSize() const { return numberSpill.empty() ? numberCount : numberSpill.size(); }
};

// Writes "%lu (%u) vs %lu (%u) Delete %lu\n" for a pair; formatted by hand,
// since a large database reports many thousands of pairs.
void writePair(PieceSink& report, const SignatureEntry& keeper, const SignatureEntry& candidate,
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
  report.addText(line, size_t(p - line));
}

constexpr std::string_view kSeparator = "-------------------------------\n";

// The pairs of the runs of one main line that start in [from, to), where
// `to` is the start of a run or `count`: the numbers of the games to delete
// and, when `withReport`, the report lines are added to `sink`. Each run is compared with its current keeper only, which starts
// as the run's first entry; a run with pairs is followed by a separator
// unless the run after it is the index's last entry.
void findInRange(DuplicateLevel level, const SignatureEntry* entries, size_t count, size_t from,
                 size_t to, PieceSink& sink, bool withReport) {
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
      if (withReport) writePair(sink, *keeper, *candidate, number);
      sink.addNumber(number);
      if (keeperGoes) keeper = candidate;
    }
    if (reported && withReport && end + 1 < count) sink.addText(kSeparator.data(), kSeparator.size());
    p = end;
  }
}

// Pieces of the index handed to one thread at a time, and the room their
// output has before it needs memory of its own: a report line is at most 65
// bytes, but only one entry in ten or so makes one.
constexpr size_t kPieceEntries = size_t(1) << 12;
constexpr size_t kPieceText = size_t(96) << 10;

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
  WorkerPool pool(1);
  return findDuplicates(level, entries, count, deleteList, report, pool);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, unsigned threads) {
  WorkerPool pool(threads);
  return findDuplicates(level, entries, count, deleteList, report, pool);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, WorkerPool& pool) {
  if (count == 0) return 0;
  // Piece k covers the runs that start in [k, k + 1) * kPieceEntries; its
  // bounds are moved forward to the start of a run.
  const uint32_t pieces = uint32_t((uint64_t(count) + kPieceEntries - 1) / kPieceEntries);
  auto runStart = [&](uint64_t k) -> size_t {
    size_t p = size_t(std::min<uint64_t>(k * kPieceEntries, count));
    while (p > 0 && p < count && entries[p].mainLineCrc == entries[p - 1].mainLineCrc) ++p;
    return p;
  };
  const unsigned slots = pool.size() > 1 ? 2 * pool.size() + 1 : 1;
  const size_t textRoom = report ? kPieceText : 0;
  const size_t slotBytes = textRoom + kPieceEntries * sizeof(uint32_t);
  gamebase::LargeBlock block;
  std::vector<PieceSink> sinks(slots);
  if (block.allocate(slots * slotBytes)) {
    for (unsigned s = 0; s < slots; ++s) {
      uint8_t* base = static_cast<uint8_t*>(block.data()) + s * slotBytes;
      sinks[s].numbers = reinterpret_cast<uint32_t*>(base);
      sinks[s].numberCapacity = kPieceEntries;
      sinks[s].text = reinterpret_cast<char*>(base + kPieceEntries * sizeof(uint32_t));
      sinks[s].textCapacity = textRoom;
    }
  }
  uint32_t found = 0;
  pool.runInOrder(
      pieces, slots,
      [&](uint32_t k, unsigned s) {
        sinks[s].clear();
        findInRange(level, entries, count, runStart(k), runStart(uint64_t(k) + 1), sinks[s],
                    report != nullptr);
      },
      [&](uint32_t, unsigned s) {
        const PieceSink& sink = sinks[s];
        const std::string_view text = sink.textView();
        if (report && !text.empty()) std::fwrite(text.data(), 1, text.size(), report);
        std::copy_n(sink.numberData(), sink.numberSize(), deleteList + found);
        found += uint32_t(sink.numberSize());
      });
  // The running count, one line per game found.
  printNumberedLines(pool, found, "", [](uint32_t k) { return k + 1; }, "  \r");
  return found;
}

void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, unsigned threads) {
  WorkerPool pool(threads);
  sortGameNumbers(numbers, count, largest, pool);
}

void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, WorkerPool& pool) {
  // Each number is listed once: a game is deleted at most once. A bit per
  // game, set in parallel and read back in order, sorts them in linear time.
  const unsigned threads = pool.size();
  gamebase::LargeArray<uint64_t> bits;
  const size_t words = size_t(largest) / 64 + 1;
  if (threads <= 1 || count < 4096 || !bits.allocate(words)) {
    std::sort(numbers, numbers + count);
    return;
  }
  std::vector<uint8_t> tooLarge(threads, 0);
  pool.run([&](unsigned t) {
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
  bool outOfRange = false;
  for (uint8_t flag : tooLarge) outOfRange |= flag != 0;
  std::vector<size_t> before(threads + 1, 0);
  pool.run([&](unsigned t) {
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
  pool.run([&](unsigned t) {
    const size_t from = words * t / threads, to = words * (t + 1) / threads;
    uint32_t* out = numbers + before[t];
    for (size_t w = from; w < to; ++w)
      for (uint64_t m = bits[w]; m != 0; m &= m - 1)
        *out++ = uint32_t(w * 64 + unsigned(std::countr_zero(m)));
  });
}

}  // namespace twinhunt
