#include "duplicates.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console_batch.h"
#include "decimal.h"
#include "large_array.h"
#include "side_output.h"
#include "thread_wait.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
uint32_t reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

// The two passes over a range of the index: the first only measures what
// the range yields, the second writes it at its place.
struct MeasuringSink {
  size_t textBytes = 0, numberCount = 0;
  void addText(const char*, size_t n) { textBytes += n; }
  void addNumber(uint32_t) { ++numberCount; }
};
struct WritingSink {
  char* text;
  uint32_t* numbers;
  void addText(const char* p, size_t n) { text = std::copy_n(p, n, text); }
  void addNumber(uint32_t v) { *numbers++ = v; }
};

// Writes "%lu (%u) vs %lu (%u) Delete %lu\n" for a pair; formatted by hand,
// since a large database reports many thousands of pairs. Measuring needs
// only the lengths of the numbers.
void writePair(WritingSink& report, const SignatureEntry& keeper,
               const SignatureEntry& candidate, uint32_t doomed) {
  char* p = report.text;
  p = writeDecimal(p, keeper.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = writeDecimal(p, reportedScore(keeper.score));
  p = std::copy_n(") vs ", 5, p);
  p = writeDecimal(p, candidate.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = writeDecimal(p, reportedScore(candidate.score));
  p = std::copy_n(") Delete ", 9, p);
  p = writeDecimal(p, doomed);
  *p++ = '\n';
  report.text = p;
}
void writePair(MeasuringSink& report, const SignatureEntry& keeper,
               const SignatureEntry& candidate, uint32_t doomed) {
  report.textBytes += 2 + 5 + 2 + 9 + 1 + decimalLength(keeper.gameNumber) +
                      decimalLength(reportedScore(keeper.score)) +
                      decimalLength(candidate.gameNumber) +
                      decimalLength(reportedScore(candidate.score)) + decimalLength(doomed);
}

constexpr std::string_view kSeparator = "-------------------------------\n";

// The pairs of the runs of one main line that start in [from, to), where
// `to` is the start of a run or `count`: the numbers of the games to delete
// and, when `withReport`, the report lines are added to `sink`. Each run is compared with its current keeper only, which starts
// as the run's first entry; a run with pairs is followed by a separator
// unless the run after it is the index's last entry.
template <class Sink>
void findInRange(DuplicateLevel level, const SignatureEntry* entries, size_t count, size_t from,
                 size_t to, Sink& sink, bool withReport) {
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

// The report goes to its file in pieces of at least this many bytes.
constexpr size_t kWritePiece = size_t(1) << 20;

// Fewer game numbers than this are sorted by one thread.
constexpr uint32_t kParallelNumbers = 1u << 20;

// Ranges of the index per thread: enough for the threads to share the work
// evenly; and at most this many entries in a range, so that a large index
// gives ranges small enough to be written a few dozen at a time.
constexpr unsigned kRangesPerThread = 8;
constexpr uint32_t kRangeEntries = 1u << 16;

// The report is formatted into a buffer of at most this size (unless one
// range alone needs more) and handed on a buffer at a time: its memory does
// not grow with the number of duplicates.
constexpr size_t kReportBuffer = size_t(64) << 20;

// From this many duplicates on, the running count goes to standard error on
// a thread of its own while the report is written, a roomful of this size at
// a time: the two files fill side by side, where the count had waited for
// the report.
constexpr uint32_t kCountAside = 1u << 18;
constexpr size_t kCountRoom = size_t(4) << 20;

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

namespace {
uint32_t findAndReport(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                       uint32_t* deleteList, FILE*& report, const std::function<FILE*()>* openReport,
                       gamebase::WorkerPool& pool);
}  // namespace

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report) {
  gamebase::WorkerPool pool(1, false);
  return findDuplicates(level, entries, count, deleteList, report, pool);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, unsigned threads) {
  gamebase::WorkerPool pool(threads, false);
  return findDuplicates(level, entries, count, deleteList, report, pool);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report, gamebase::WorkerPool& pool) {
  return findAndReport(level, entries, count, deleteList, report, nullptr, pool);
}

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, const std::function<FILE*()>& openReport, FILE*& report,
                        gamebase::WorkerPool& pool) {
  report = nullptr;
  return findAndReport(level, entries, count, deleteList, report, &openReport, pool);
}

namespace {

uint32_t findAndReport(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                       uint32_t* deleteList, FILE*& report, const std::function<FILE*()>* openReport,
                       gamebase::WorkerPool& pool) {
  if (count == 0) {
    if (openReport) report = (*openReport)();
    return 0;
  }
  // The index is cut into ranges, each moved forward to the start of a run.
  // A first pass measures the text and the numbers each range yields, so
  // that a second can write them straight to their places: the report in a
  // buffer, a group of ranges at a time, and the numbers in the list. That
  // costs the comparisons twice, which is cheap, but no thread ever waits
  // for another to hand on its part.
  const uint32_t ranges = uint32_t(std::min<uint64_t>(
      count, std::max<uint64_t>(uint64_t(pool.size()) * kRangesPerThread, count / kRangeEntries)));
  std::vector<size_t> bounds(ranges + 1);
  for (uint32_t j = 0; j <= ranges; ++j) {
    size_t p = size_t(uint64_t(count) * j / ranges);
    while (p > 0 && p < count && entries[p].mainLineCrc == entries[p - 1].mainLineCrc) ++p;
    bounds[j] = p;
  }
  const bool withReport = report != nullptr || openReport != nullptr;
  std::vector<MeasuringSink> measured(ranges);
  {
    // The report is opened on this thread while the others start
    // measuring: opening it (emptying an earlier one that cannot be written
    // over) takes the system a while.
    std::atomic<uint32_t> next{0};
    pool.run([&](unsigned t) {
      if (t == 0 && openReport) report = (*openReport)();
      for (uint32_t j; (j = next.fetch_add(1)) < ranges;) {
        MeasuringSink sink;
        findInRange(level, entries, count, bounds[j], bounds[j + 1], sink, withReport);
        measured[j] = sink;
      }
    });
  }
  if (withReport && !report) return 0;
  std::vector<size_t> textAt(ranges + 1, 0), numberAt(ranges + 1, 0);
  for (uint32_t j = 0; j < ranges; ++j) {
    textAt[j + 1] = textAt[j] + measured[j].textBytes;
    numberAt[j + 1] = numberAt[j] + measured[j].numberCount;
  }
  const uint32_t found = uint32_t(numberAt[ranges]);
  const size_t textBytes = textAt[ranges];
  // The ranges are written a group at a time, each group's text at most
  // the buffer's size.
  size_t bufferBytes = std::min(textBytes, kReportBuffer);
  for (uint32_t j = 0; j < ranges; ++j) bufferBytes = std::max(bufferBytes, measured[j].textBytes);
  gamebase::LargeBlock block;
  char* text = nullptr;
  if (block.allocateUninitialized(bufferBytes)) text = static_cast<char*>(block.data());
  gamebase::LargeBlock countRoom;
  std::thread counting;
  // Only where the report's bytes cannot land among the count's.
  const bool countAside = pool.size() > 1 && found >= kCountAside &&
                          (!withReport || gamebase::isSeparateRegularFile(report, stderr));
  if (countAside && countRoom.allocateUninitialized(kCountRoom)) {
    counting = std::thread([found, &countRoom] {
      printCount(found, "  \r", std::span<char>(static_cast<char*>(countRoom.data()), kCountRoom));
    });
  }
  if (withReport && textBytes > 0 && !text) {
    // Without room for the report, one range after the other.
    std::string piece;
    for (uint32_t j = 0; j < ranges; ++j) {
      piece.resize(measured[j].textBytes);
      WritingSink sink{piece.data(), deleteList + numberAt[j]};
      findInRange(level, entries, count, bounds[j], bounds[j + 1], sink, true);
      std::fwrite(piece.data(), 1, piece.size(), report);
    }
  } else {
    const bool handOn = withReport && textBytes > 0;
    for (uint32_t first = 0; first < ranges;) {
      uint32_t last = first + 1;
      while (last < ranges && textAt[last + 1] - textAt[first] <= bufferBytes) ++last;
      // The calling thread hands the group's text to the file while the
      // others write it: each time the ranges done in front of the others
      // hold a large piece more, and at the end.
      const size_t base = textAt[first];
      std::vector<std::atomic<uint8_t>> done(last - first);
      std::atomic<uint32_t> next{first};
      auto writeRange = [&](uint32_t j) {
        WritingSink sink{text + (textAt[j] - base), deleteList + numberAt[j]};
        findInRange(level, entries, count, bounds[j], bounds[j + 1], sink, withReport);
        done[j - first].store(1, std::memory_order_release);
      };
      pool.run([&](unsigned t) {
        if (t == 0 && handOn && pool.size() > 1) {
          // While too little is ready to hand on, this thread writes ranges
          // too, as long as some are left to take.
          size_t written = base;
          for (uint32_t j = first; j < last;) {
            while (j < last && done[j - first].load(std::memory_order_acquire)) ++j;
            if (textAt[j] - written >= kWritePiece || j == last) {
              std::fwrite(text + (written - base), 1, textAt[j] - written, report);
              written = textAt[j];
            } else if (next.load() < last) {
              if (const uint32_t k = next.fetch_add(1); k < last) writeRange(k);
            } else {
              gamebase::spinPause();
            }
          }
          return;
        }
        for (uint32_t j; (j = next.fetch_add(1)) < last;) writeRange(j);
      });
      if (handOn && pool.size() <= 1) std::fwrite(text, 1, textAt[last] - base, report);
      first = last;
    }
  }
  // The running count, one line per game found: printed on its own thread
  // by now, or else formatted in the report's buffer when it has the room.
  if (counting.joinable())
    counting.join();
  else
    printNumberedLines(pool, found, "", [](uint32_t k) { return k + 1; }, "  \r",
                       text ? std::span<char>(text, bufferBytes) : std::span<char>());
  return found;
}

}  // namespace

void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, unsigned threads) {
  gamebase::WorkerPool pool(threads, false);
  sortGameNumbers(numbers, count, largest, pool);
}

void sortGameNumbers(uint32_t* numbers, uint32_t count, uint32_t largest, gamebase::WorkerPool& pool,
                     std::span<char> scratch) {
  // Each number is listed once: a game is deleted at most once. A bit per
  // game, set and read back in order, sorts them in linear time.
  const unsigned threads = pool.size();
  const size_t words = size_t(largest) / 64 + 1;
  if (count < 4096) {
    std::sort(numbers, numbers + count);
    return;
  }
  gamebase::LargeArray<uint64_t> own;
  uint64_t* bits = nullptr;
  if (scratch.size() >= words * sizeof(uint64_t) &&
      reinterpret_cast<uintptr_t>(scratch.data()) % alignof(uint64_t) == 0) {
    bits = reinterpret_cast<uint64_t*>(scratch.data());
    std::fill(bits, bits + words, uint64_t(0));
  } else if (own.allocate(words)) {
    bits = own.data();
  } else {
    std::sort(numbers, numbers + count);
    return;
  }
  if (threads <= 1 || count < kParallelNumbers) {
    // Below a million numbers one thread reads the list faster than several
    // that each read all of it.
    for (uint32_t i = 0; i < count; ++i) {
      if (numbers[i] > largest) {
        std::sort(numbers, numbers + count);
        return;
      }
      bits[numbers[i] / 64] |= uint64_t(1) << (numbers[i] % 64);
    }
    size_t set = 0;
    for (size_t w = 0; w < words; ++w) set += size_t(std::popcount(bits[w]));
    if (set != count) {
      std::sort(numbers, numbers + count);
      return;
    }
    uint32_t* out = numbers;
    for (size_t w = 0; w < words; ++w)
      for (uint64_t m = bits[w]; m != 0; m &= m - 1)
        *out++ = uint32_t(w * 64 + unsigned(std::countr_zero(m)));
    return;
  }
  // Each thread reads the whole list and sets the bits of its own share of
  // the words, so that no two threads write one line. Set from shares of
  // the list instead, every bit took an atomic operation on a line the
  // others were writing too, which took nearly twice the processor time.
  // A number beyond the words falls in no share and leaves a bit too few.
  pool.run([&](unsigned t) {
    const size_t from = words * t / threads, to = words * (t + 1) / threads;
    const uint64_t low = uint64_t(from) * 64, span = uint64_t(to - from) * 64;
    uint64_t* const own = bits + from;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t offset = uint64_t(numbers[i]) - low;  // wraps below the share
      if (offset < span) own[offset / 64] |= uint64_t(1) << (offset % 64);
    }
  });
  std::vector<size_t> before(threads + 1, 0);
  pool.run([&](unsigned t) {
    const size_t from = words * t / threads, to = words * (t + 1) / threads;
    size_t n = 0;
    for (size_t w = from; w < to; ++w) n += size_t(std::popcount(bits[w]));
    before[t + 1] = n;
  });
  for (unsigned t = 0; t < threads; ++t) before[t + 1] += before[t];
  if (before[threads] != count) {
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
